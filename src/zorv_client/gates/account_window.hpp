// The "ZORV Account" window that stands between the start-up checks and
// play: the resume screen while a stored refresh token is renewed, the
// login screen, and the account gate, in one window; and the start-up's
// sign-in step that decides whether the window is needed at all.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/common/child_process.hpp"
#include "zorv_client/gates/account_gate.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/gates/gate_memory.hpp"
#include "zorv_client/gates/gate_outcome.hpp"
#include "zorv_client/gates/gate_services.hpp"
#include "zorv_client/input/input_devices.hpp"
#include "zorv_client/platform/game_window.hpp"

namespace zorv_client::gates {

// The stage the account window starts in.
struct GateEntry {
    // A stored token is being renewed.
    struct Resume {
        ResumeGate gate;
    };
    struct SignedOut {};
    struct Authenticated {
        GateAuthOutcome outcome;
    };
    std::variant<Resume, SignedOut, Authenticated> value;
};

// Starts the renewal of `refresh_token` on a worker (with an account client
// for `config`, or the reason none could be built) and gives the resume
// entry with the remembered e-mail and callsign.
GateEntry spawn_startup_refresh(const AccountGateConfig& config, const gate_memory::GateMemory& memory,
                                std::string refresh_token, std::chrono::steady_clock::time_point now);

// What one poll of the resume screen's renewal found.
struct ResumePoll {
    // Signed in by the renewal.
    std::optional<GateAuthOutcome> outcome;
    // The login form to go on with when the renewal did not sign in.
    std::optional<GateState> login_form;
    bool nothing_yet() const { return !outcome && !login_form; }
};

// Takes the renewal's result if it has come: a session, or the form for a
// refused token ("Your session expired."), a failed renewal (reported as
// "native_refresh_token_startup=transient detail=...") or a worker that
// ended without a word.
ResumePoll poll_resume(const ResumeGate& gate, auth::RefreshTokenStore* token_store, const ReportLine& report);

// How the account window ended: signed in, or the player quit (none).
using AccountWindowResult = std::expected<std::optional<GateAuthOutcome>, GateClientError>;

// Opens the window (the display's largest 4:3 box up to 1280x960, hidden
// until a screen needs it, the active render target as logical size) and
// runs its stages from `entry` until the player signs in or quits.
AccountWindowResult run_account_gate_runtime(const AccountGateConfig& config, auth::RefreshTokenStore* token_store,
                                             GateEntry entry, const GateServices& services);

// The account gate's loop in the account window.
AccountGateResult run_native_account_gate_in_runtime(const AccountGateConfig& config, const GateAuthOutcome& outcome,
                                                     bool returning_after_sign_out, bool controller_hints,
                                                     platform::GameWindow& window, input::InputDevices& devices,
                                                     GateRuntimeState& runtime, auth::RefreshTokenStore* token_store,
                                                     const GateServices& services);

// ------------------------------------------------------------ start-up step

// Where the refresh token is kept: the keychain tool through its runner.
struct KeychainAccess {
    std::shared_ptr<const SecretCommandRunner> runner;
    std::string security_program = SystemPrograms().security;
};

struct SignInStepResult {
    // The player quit: the run ends at once.
    bool quit = false;
    // The access token the run goes on with.
    std::optional<std::string> access_token;
    // The run's signed-in session.
    std::optional<auth::AuthenticatedClientSession> session;
};

// The sign-in step of the start-up: a supplied access token is used as it
// is (the keychain is still read); otherwise the account window runs,
// resuming a stored refresh token when there is one. Reports the
// "client_auth_status ..." line unless the player quit.
std::expected<SignInStepResult, GateClientError> run_signin_step(const AccountGateConfig& config,
                                                                 std::optional<std::string> supplied_access_token,
                                                                 const KeychainAccess& keychain,
                                                                 const GateServices& services);

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

std::vector<GateBlock> resume_blocks(std::string_view callsign);

}  // namespace zorv_client::gate_ui
