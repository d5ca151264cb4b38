/*
 * Checks a URL against the allowed schemes and hosts, then runs the launcher program on it and
 * turns each way of failing into a BrowserOpenError.
 */
#include "zorv_client/auth/system_browser.hpp"

#include "zorv_client/web/url.hpp"

namespace zorv_client::auth {

std::string BrowserOpenError::message() const { return "failed to open " + url + " in system browser: " + detail; }

std::expected<void, BrowserOpenError> open_system_browser(std::string_view url, const ProgramLauncher& launcher,
                                                          const SystemPrograms& programs) {
    auto fail = [&](std::string detail) { return std::unexpected(BrowserOpenError{std::string(url), std::move(detail)}); };
    auto parsed = web::parse_url(url);
    if (!parsed) return fail("not a URL: " + std::string(parsed.error().message()));
    std::string host = parsed->host_text().value_or("");
    bool loopback = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
    if (!(parsed->scheme() == "https" && !host.empty()) && !(parsed->scheme() == "http" && loopback))
        return fail("only https addresses are opened");
    // The launcher gets the parsed URL written out again, so what it opens is what was checked.
    auto status = launcher.launch(programs.open, parsed->serialize());
    if (!status) return fail(std::move(status.error()));
    // Three layers: an error means the launch itself failed, an empty status that a signal ended
    // the launcher, and otherwise zero is success.
    if (!*status) return fail("launcher exited with a signal");
    if (**status != 0) return fail("launcher exited with status " + std::to_string(**status));
    return {};
}

}  // namespace zorv_client::auth
