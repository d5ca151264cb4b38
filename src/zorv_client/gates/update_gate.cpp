/*
 * Turns a release check or a bootstrap verdict into a blocker, filters the page that may be
 * opened, and moves the gate on with each window event. Both routes to a required update meet in
 * update_required_blocker, which stores a download URL only if it passed safe_website_handoff_url.
 * UpdateGate then holds the blocker as its one changing state: trying to open the page rewrites
 * the detail line, while a recheck replaces the whole blocker or ends the gate.
 */
#include "zorv_client/gates/update_gate.hpp"

#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/url.hpp"

namespace zorv_client::gates {

namespace {

using release_metadata::ReleaseHosts;

constexpr std::int32_t key_u = 'u';
constexpr std::int32_t key_r = 'r';

// Leaves download_url empty, so U or Return on a blocker made from a failed check reports that
// there is no URL instead of opening a page.
NativeUpdateGateBlocker unknown_versions_blocker() {
    NativeUpdateGateBlocker blocker;
    blocker.installed_version = "v" + std::string(deployment::client_version);
    blocker.latest_version = "UNKNOWN";
    blocker.required_version = "UNKNOWN";
    blocker.protocol_line = "PROTOCOL UNKNOWN";
    blocker.action_hint = "R           RECHECK RELEASE METADATA";
    return blocker;
}

// The missing-installer case is told apart by the wording of a validation message, so rewording
// that message changes which screen appears. "missing macos artifact" matches because both
// "missing " and " artifact" occur in it; an error of another kind never matches.
bool is_missing_installer(const release_metadata::ReleaseMetadataError& error) {
    auto* validation = std::get_if<release_metadata::ReleaseMetadataError::Validation>(&error.value);
    if (validation == nullptr) return false;
    const std::string& m = validation->message;
    return (m.find("missing ") != std::string::npos && m.find(" artifact") != std::string::npos) ||
           m.find("no supported platform") != std::string::npos;
}

}  // namespace

// The eight strings are matched by position, so a swapped pair would still compile and only show
// up on the screen. The download URL is not handed on.
NativePreGameGateState NativeUpdateGateBlocker::state() const {
    return {NativePreGameGateState::UpdateBlocked{title, installed_version, latest_version, required_version,
                                                  protocol_line, platform_line, action_hint, detail}};
}

bool safe_website_handoff_url(std::string_view url, const ReleaseHosts& hosts) {
    if (url.empty()) return false;
    std::string lowered = ascii_lowercase(url);
    bool https = lowered.starts_with("https://");
    bool local_http = lowered.starts_with("http://localhost:") || lowered.starts_with("http://127.0.0.1:");
    if (!https && !local_http) return false;
    // The search covers the whole lowered URL, path and query included, so a forbidden host named
    // only in a redirect parameter is refused too. An empty host setting would be found in every
    // URL and refuse them all.
    for (const std::string& forbidden : {hosts.github_host, hosts.object_storage_suffix, hosts.cdn_suffix,
                                         std::string("token="), std::string("signature="), std::string("x-amz-")}) {
        if (lowered.find(ascii_lowercase(forbidden)) != std::string::npos) return false;
    }
    // The text test alone lets "http://localhost:@evil.example/" through:
    // the host is what the parser finds, and credentials are never allowed.
    auto parsed = web::parse_url(url);
    if (!parsed || !parsed->username().empty() || !parsed->password().empty()) return false;
    auto host = parsed->host_text();
    if (!host || host->empty()) return false;
    // The parsed scheme must agree with the prefix found in the text, and the parsed host is
    // compared whole, not by prefix.
    if (https) return parsed->scheme() == "https";
    return parsed->scheme() == "http" && (*host == "localhost" || *host == "127.0.0.1");
}

std::optional<std::string> native_update_gate_download_url(std::optional<std::string_view> download_handoff_url,
                                                           const ReleaseHosts& hosts) {
    if (download_handoff_url && safe_website_handoff_url(*download_handoff_url, hosts)) {
        return std::string(*download_handoff_url);
    }
    // The built-in page passes through the same filter, so the result is empty when the configured
    // website host itself contains a forbidden piece.
    std::string builtin = "https://" + hosts.website_host + "/download/";
    if (safe_website_handoff_url(builtin, hosts)) return builtin;
    return std::nullopt;
}

NativeUpdateGateBlocker update_required_blocker(std::string installed_version, std::string latest_version,
                                                std::string required_version, std::uint16_t installed_protocol,
                                                std::uint16_t required_protocol,
                                                std::optional<std::string_view> download_handoff_url,
                                                const ReleaseHosts& hosts) {
    NativeUpdateGateBlocker blocker;
    blocker.installed_version = std::move(installed_version);
    blocker.latest_version = std::move(latest_version);
    blocker.required_version = std::move(required_version);
    // Installed protocol 3 and required protocol 4 give "PROTOCOL 3 REQUIRED 4".
    blocker.protocol_line =
        "PROTOCOL " + std::to_string(installed_protocol) + " REQUIRED " + std::to_string(required_protocol);
    blocker.platform_line = "MACOS AVAILABLE";
    blocker.detail = "LOGIN AND GAMEPLAY ARE LOCKED UNTIL UPDATED";
    blocker.download_url = native_update_gate_download_url(download_handoff_url, hosts);
    blocker.title = "UPDATE REQUIRED";
    blocker.action_hint = "U OR ENTER  OPEN UPDATE PAGE";
    return blocker;
}

std::optional<NativeUpdateGateBlocker> native_update_gate_blocker(
    const release_metadata::ReleaseResult<release_metadata::ReleaseGateStatus>& result,
    std::optional<std::string_view> download_handoff_url, const ReleaseHosts& hosts) {
    // Only a successful check without a required update lets the client through; a check that
    // fails blocks as well, with the reason on the screen.
    if (result) {
        auto required = release_metadata::update_required_of(*result);
        if (!required) return std::nullopt;
        return update_required_blocker(required->installed_version, required->latest_version,
                                       required->required_version, required->installed_protocol_version,
                                       required->required_protocol_version, download_handoff_url, hosts);
    }
    NativeUpdateGateBlocker blocker = unknown_versions_blocker();
    if (is_missing_installer(result.error())) {
        blocker.platform_line = "MACOS MISSING";
        blocker.detail = "DOWNLOAD DISABLED UNTIL PLATFORM METADATA IS AVAILABLE";
        blocker.title = "NO INSTALLER FOR THIS PLATFORM";
    } else {
        blocker.platform_line = "MACOS UNKNOWN";
        blocker.detail = result.error().message();
        blocker.title = "UPDATE CHECK UNAVAILABLE";
    }
    return blocker;
}

UpdateGate::Step UpdateGate::handle(const platform::WindowEvent& event) {
    // Quit and Escape are tested before the repeat test, so a held Escape still quits. A key event
    // that carries no key is ignored.
    if (std::holds_alternative<platform::QuitRequested>(event)) return Step::Quit;
    auto* down = std::get_if<platform::KeyDown>(&event);
    if (down == nullptr || !down->key) return Step::Continue;
    std::int32_t key = *down->key;
    if (key == platform::keys::escape) return Step::Quit;
    // A held key repeats: act on the press only, so the browser is not
    // opened (nor the release host asked) again and again.
    if (down->repeat) return Step::Continue;
    if (key == platform::keys::return_key || key == key_u) {
        if (!blocker_.download_url) {
            blocker_.detail = "NO SAFE DOWNLOAD URL AVAILABLE";
            return Step::Continue;
        }
        std::string url = *blocker_.download_url;
        auto opened = actions_.open_browser(url);
        // Opening the page does not pass the gate: the blocker stays, and only a later recheck can
        // return Passed. On failure the URL is put in the detail line so that the player can copy
        // it by hand.
        blocker_.detail = opened ? std::string("UPDATE PAGE OPENED IN BROWSER")
                                 : "BROWSER OPEN FAILED; COPY " + url + "; " + opened.error();
        return Step::Continue;
    }
    if (key == key_r) {
        // The current URL goes back in as the hand-off URL, so a blocker that still requires the
        // update keeps its page. It is passed as a view into blocker_, so blocker_ must stay
        // unchanged until the new blocker, which holds its own copy, is complete.
        auto next = native_update_gate_blocker(actions_.recheck(), blocker_.download_url, hosts_);
        if (!next) return Step::Passed;
        blocker_ = std::move(*next);
    }
    return Step::Continue;
}

std::optional<NativeUpdateGateBlocker> startup_update_blocker(
    const client_bootstrap::ClientBootstrapStatus& bootstrap,
    const std::optional<client_bootstrap::ClientBootstrapUpdateRequired>& verdict,
    const release_metadata::ReleaseMetadataSource& source, std::ostream& out,
    const release_metadata::ReleaseCheckContext& context) {
    // A verdict settles the matter before the release source is asked, and nothing is printed on
    // this path.
    if (verdict) {
        return update_required_blocker(verdict->installed_version, verdict->latest_version, verdict->required_version,
                                       verdict->installed_protocol_version, verdict->required_protocol_version,
                                       verdict->download_url, context.hosts);
    }
    auto result = release_metadata::check_release_metadata(source, deployment::client_version,
                                                           deployment::protocol_version, "macos", context);
    out << "release_metadata_source=" << escape_controls(source.label()) << '\n';
    // The hand-off URL comes from the bootstrap status here, whereas the verdict above brings its
    // own.
    auto blocker = native_update_gate_blocker(result, bootstrap.download_handoff_url, context.hosts);
    if (!blocker) out << "release_metadata_status=current\n";
    out.flush();
    return blocker;
}

}  // namespace zorv_client::gates
