/*
 * Finds the callback URL of a browser sign-in and decides what the login screen does with it. A
 * poll yields a URL, nothing or a read error; the URL is then parsed and its state compared with
 * the pending attempt, and a match starts the exchange through a function the caller supplies. The
 * tracker carries the last accepted URL and the running flag between calls, so start_browser_wait
 * must reset it before a new attempt can be answered.
 */
#include "zorv_client/gates/gate_callback.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/auth/callback_file.hpp"
#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_client/auth/private_file.hpp"
#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/url.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::gates {

namespace {

constexpr std::string_view other_attempt = "This browser response belongs to a different sign-in attempt.";
// A browser's rejection text comes from the hand-off URL, of any length: it
// is cut like the account service's rejection messages before it is shown.
constexpr std::size_t shown_rejection_chars = 160;

// The whole file as UTF-8 text, or the reason it cannot be read. Only a
// regular file is read (a pipe or device at the path would block the
// screen), and only up to the size limit.
std::expected<std::string, std::string> read_callback_file(const std::filesystem::path& path) {
    // O_NONBLOCK lets the open return at once on a pipe without a writer; otherwise it would hang
    // here, before fstat can turn the pipe away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(auth::system_error_text(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(auth::system_error_text(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(auth::system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
    const auto too_large = [] {
        return std::unexpected("file is larger than " + std::to_string(auth::callback_file_size_limit) + " bytes");
    };
    // This turns away a large file before any byte is read. The loop checks again because the file
    // can grow after fstat.
    if (static_cast<std::uintmax_t>(info.st_size) > auth::callback_file_size_limit) return too_large();
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(auth::system_error_text(errno));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The check follows the append, so text holds at most one buffer (4096 bytes) more than
        // the limit.
        if (text.size() > auth::callback_file_size_limit) return too_large();
    }
    if (!zorv_protocol::json::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
    return text;
}

// The "state" of a browser rejection, when it names one.
std::optional<std::string> rejection_state(std::string_view callback_url) {
    auto url = web::parse_url(callback_url);
    if (!url) return std::nullopt;
    return auth::query_param(*url, "state");
}

// The reason the wait shows for a callback it cannot use.
std::string shown_callback_error(auth::NativeAuthError error) {
    // Other kinds of error keep their message. The cut comes before message(), so whatever that
    // takes from the detail is already short.
    if (auto* rejected = std::get_if<auth::NativeAuthError::BrowserRejected>(&error.value))
        rejected->detail = auth::take_printable_chars(rejected->detail, shown_rejection_chars);
    return error.message();
}

}  // namespace

CallbackInbox::CallbackInbox(const Environment& env) : path_(auth::native_auth_callback_file_path(env)) {
    if (auto value = env.text("ZORV_CLIENT_AUTH_CALLBACK_URL")) {
        // Set even for a blank value: poll then goes on to the file, but the file is not deleted.
        override_set_ = true;
        std::string_view trimmed = trim_whitespace(*value);
        if (!trimmed.empty()) override_url_ = std::string(trimmed);
    }
}

CallbackInbox::Polled CallbackInbox::poll() {
    if (override_url_) return Found{*override_url_};
    if (!path_) return Nothing{};
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present and its failed
    // read is reported.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*path_, ec))) {
        // With the file gone, the next unreadable one is news again and gets its own report.
        unreadable_reported_ = false;
        return Nothing{};
    }
    auto text = read_callback_file(*path_);
    if (!text) {
        if (unreadable_reported_) return Nothing{};
        unreadable_reported_ = true;
        std::string message = "FAILED TO READ NATIVE AUTH CALLBACK FILE " + zorv_assets::display_text(*path_) + ": " +
                              text.error();
        // If the file stays, because the variable is set or unlink failed, unreadable_reported_
        // keeps the following polls quiet.
        remove_handoff_file();
        return Unreadable{std::move(message)};
    }
    unreadable_reported_ = false;
    std::string_view trimmed = trim_whitespace(*text);
    // A blank file is no error and is left in place, so one seen before its writer filled it is
    // picked up by a later poll.
    if (trimmed.empty()) return Nothing{};
    return Found{std::string(trimmed)};
}

void CallbackInbox::remove_handoff_file() {
    if (!may_delete_handoff_file() || !path_) return;
    ::unlink(path_->c_str());
}

CallbackHandling handle_gate_callback(GateState& form, CallbackExchangeTracker& tracker, std::string_view callback_url,
                                      CallbackInbox& inbox, const ExchangeStarter& start_exchange) {
    auto parsed = auth::NativeAuthCallback::parse(callback_url);
    if (form.browser_wait) {
        BrowserWait& wait = *form.browser_wait;
        // Polls can return the same URL again after it was accepted; this keeps it from starting a
        // second exchange. A refused URL is not remembered and is judged anew each time.
        if (tracker.exchange_started || tracker.last_callback == callback_url) return CallbackHandling::Ignored;
        if (!parsed) {
            // A rejection that names another attempt is not this attempt's answer.
            if (parsed.error().is<auth::NativeAuthError::BrowserRejected>()) {
                // A rejection without a state, or with this attempt's state, falls through and is
                // shown as this attempt's answer.
                auto state = rejection_state(callback_url);
                if (state && *state != wait.attempt.state) {
                    wait.open_error = std::string(other_attempt);
                    return CallbackHandling::WaitErrorShown;
                }
            }
            wait.open_error = shown_callback_error(std::move(parsed.error()));
            return CallbackHandling::WaitErrorShown;
        }
        if (parsed->state != wait.attempt.state) {
            wait.open_error = std::string(other_attempt);
            return CallbackHandling::WaitErrorShown;
        }
        // The tracker is marked before the exchange starts, so a callback delivered from then on
        // is ignored.
        tracker.last_callback = std::string(callback_url);
        tracker.exchange_started = true;
        start_exchange(std::string(callback_url), wait.attempt);
        return CallbackHandling::ExchangeStarted;
    }

    // Without a wait only the state matters, to recognise a cancelled attempt. A URL that yields
    // none is ignored.
    std::optional<std::string> state;
    if (parsed) {
        state = parsed->state;
    } else if (parsed.error().is<auth::NativeAuthError::BrowserRejected>()) {
        state = rejection_state(callback_url);
    }
    if (!state) return CallbackHandling::Ignored;
    for (const auto& abandoned : form.abandoned_states) {
        if (abandoned == *state) {
            inbox.remove_handoff_file();
            return CallbackHandling::HandoffDiscarded;
        }
    }
    return CallbackHandling::Ignored;
}

CallbackHandling start_gate_callback_exchange(const GateCallbackConfig& config, GateState& form,
                                              CallbackExchangeTracker& tracker, const auth::GateWorkerSender& sender,
                                              std::string_view callback_url, CallbackInbox& inbox) {
    // Capturing by reference works because handle_gate_callback calls the function, if at all,
    // before it returns.
    return handle_gate_callback(form, tracker, callback_url, inbox,
                                [&](std::string url, auth::NativeAuthPkceSession attempt) {
                                    auth::spawn_callback_exchange_worker(sender, config.auth_base_url, std::move(url),
                                                                         std::move(attempt), config.exchange);
                                });
}

void start_browser_wait(GateState& form, CallbackExchangeTracker& tracker, CallbackInbox& inbox,
                        auth::LoginGateHandoff handoff, std::chrono::steady_clock::time_point now) {
    // A leftover file would be found by the next poll, and its old state would show the new wait a
    // "different sign-in attempt" error.
    inbox.remove_handoff_file();
    tracker = {};
    form.begin_browser_wait(std::move(handoff.attempt), std::move(handoff.url), now);
}

}  // namespace zorv_client::gates
