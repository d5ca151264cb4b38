// How the login screen receives a browser sign-in's answer: each frame it
// looks for a callback URL (the ZORV_CLIENT_AUTH_CALLBACK_URL variable, else
// the hand-off file that a second client process wrote; a dropped
// "zorv://" item arrives the same way) and hands it to
// start_gate_callback_exchange, which checks it against the pending attempt
// and starts the code exchange on a worker.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_client/auth/native_auth_exchange.hpp"
#include "zorv_client/auth/signin_workers.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/gates/gate_state.hpp"

namespace zorv_client::gates {

class CallbackInbox {
public:
    explicit CallbackInbox(const Environment& env);

    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };
    struct Found {
        std::string url;
        friend bool operator==(const Found&, const Found&) = default;
    };
    // "FAILED TO READ NATIVE AUTH CALLBACK FILE {path}: {error}". Reported
    // once: the file is removed (when the running client may delete it) and
    // not reported again while it stays unreadable.
    struct Unreadable {
        std::string message;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    using Polled = std::variant<Nothing, Found, Unreadable>;

    // The callback URL of this frame: the variable's trimmed value when it is
    // set and not blank (the file is then not read), else the trimmed text of
    // the hand-off file when it exists and is not blank.
    Polled poll();

    // Whether the running client deletes the hand-off file: not while
    // ZORV_CLIENT_AUTH_CALLBACK_URL is set to valid Unicode, blank or not.
    bool may_delete_handoff_file() const { return !override_set_; }
    // Deletes the hand-off file when allowed; errors are ignored.
    void remove_handoff_file();

private:
    bool override_set_ = false;
    std::optional<std::string> override_url_;
    std::optional<std::filesystem::path> path_;
    bool unreadable_reported_ = false;
};

// What the login screen remembers about callbacks between frames.
struct CallbackExchangeTracker {
    std::optional<std::string> last_callback;
    bool exchange_started = false;
};

// Starts the code exchange of a checked callback with a copy of the attempt.
using ExchangeStarter = std::function<void(std::string callback_url, auth::NativeAuthPkceSession attempt)>;

enum class CallbackHandling : std::uint8_t {
    // Already handled, an exchange is running, or no attempt wants it.
    Ignored,
    // The wait's error now says why the callback cannot be used.
    WaitErrorShown,
    ExchangeStarted,
    // A late answer to a cancelled attempt: its hand-off file was removed.
    HandoffDiscarded,
};

// With a pending wait: a callback already handled or arriving while an
// exchange runs is ignored; one that fails to parse, or a browser rejection,
// sets the wait's error; one of another attempt sets "This browser response
// belongs to a different sign-in attempt."; otherwise it is remembered and
// its exchange started. Without a wait: a callback of a cancelled attempt
// has its hand-off file removed; anything else is ignored.
CallbackHandling handle_gate_callback(GateState& form, CallbackExchangeTracker& tracker, std::string_view callback_url,
                                      CallbackInbox& inbox, const ExchangeStarter& start_exchange);

struct GateCallbackConfig {
    // The website's sign-in service.
    std::string auth_base_url;
    auth::NativeAuthExchangeSettings exchange;
};

// handle_gate_callback with the exchange on a worker that reports to
// `sender`.
CallbackHandling start_gate_callback_exchange(const GateCallbackConfig& config, GateState& form,
                                              CallbackExchangeTracker& tracker, const auth::GateWorkerSender& sender,
                                              std::string_view callback_url, CallbackInbox& inbox);

// Starts a browser wait for a new attempt: a hand-off file left from before
// (an earlier run's or attempt's) is removed first, the last callback is
// forgotten and no exchange counts as started.
void start_browser_wait(GateState& form, CallbackExchangeTracker& tracker, CallbackInbox& inbox,
                        auth::LoginGateHandoff handoff, std::chrono::steady_clock::time_point now);

}  // namespace zorv_client::gates
