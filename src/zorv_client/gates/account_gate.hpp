// The account gate, the last screen before play, as a step machine: an
// optional hand-off card that launches into play after 1.2 s, else the
// ready screen (play, quit, sign out, resend or silence the e-mail
// reminder) with the account management views behind it. Tab on the ready
// screen opens the management menu, the key its own footer names for
// moving.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/gates/account_management.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/gates/gate_memory.hpp"
#include "zorv_client/gates/gate_outcome.hpp"
#include "zorv_client/gates/gate_services.hpp"
#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::gates {

inline constexpr std::chrono::milliseconds handoff_card_time{1200};

struct AccountGateExit {
    // Into play with the sign-in outcome.
    struct Play {
        GateAuthOutcome outcome;
        friend bool operator==(const Play&, const Play&) = default;
    };
    // The player signed out, or an account change revoked the session.
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    struct Quit {
        friend bool operator==(const Quit&, const Quit&) = default;
    };
    std::variant<Play, SignedOut, Quit> value;

    friend bool operator==(const AccountGateExit&, const AccountGateExit&) = default;
};

using AccountGateResult = std::expected<AccountGateExit, GateClientError>;

class AccountGate {
public:
    // Loads the gate memory and decides on the hand-off card; without the
    // card it builds the account client and reads the profile.
    static std::expected<AccountGate, GateClientError> enter(const AccountGateConfig& config, GateAuthOutcome outcome,
                                                             bool returning_after_sign_out, bool controller_hints,
                                                             auth::RefreshTokenStore* token_store,
                                                             const GateServices& services, FrameTime now);

    // Late renewals, and the card's deadline.
    std::optional<AccountGateResult> begin_frame(GateRuntimeState& runtime, FrameTime now);
    // One window event; `pressed` is the controller button the input
    // devices saw in it. Account requests block here.
    std::optional<AccountGateResult> handle_event(const platform::WindowEvent& event,
                                                  std::optional<platform::ControllerButton> pressed, FrameTime now);
    canvas::Result draw(canvas::Canvas& canvas, FrameTime now) const;

    bool showing_handoff_card() const { return card_deadline_.has_value(); }
    const NativeAccountManagementForm& form() const { return form_; }
    const std::string& status() const { return status_; }
    const std::optional<auth::NativeProfile>& profile() const { return profile_; }
    const auth::AuthenticatedClientSession& working_session() const { return session_; }
    bool reminder_dismissed() const { return reminder_dismissed_; }
    bool sign_out_armed() const { return sign_out_armed_; }

private:
    AccountGate(const AccountGateConfig& config, GateAuthOutcome outcome, auth::RefreshTokenStore* token_store,
                const GateServices& services, gate_memory::GateMemory memory);

    std::optional<GateClientError> open_ready(bool with_profile);
    std::optional<AccountGateResult> handle_ready_key(std::int32_t key, GateCommand command, FrameTime now);
    std::optional<AccountGateResult> handle_ready_command(GateCommand command);
    std::optional<AccountGateResult> handle_management(GateCommand command, bool from_controller);
    bool unconfirmed_callsign() const;
    void dismiss(FrameTime now);
    void resend();
    AccountGateResult sign_out();
    AccountGateExit play() const;

    AccountGateConfig config_;
    const GateServices* services_;
    auth::RefreshTokenStore* token_store_;
    gate_memory::GateMemory memory_;
    GateAuthOutcome outcome_;
    // Where the reminder, DISMISS and RESEND go.
    std::string reminder_email_;
    std::optional<std::chrono::steady_clock::time_point> card_deadline_;
    std::optional<auth::NativeAccountApi> api_;
    auth::AuthenticatedClientSession session_;
    NativeAccountManagementForm form_;
    std::optional<auth::NativeProfile> profile_;
    std::string status_;
    bool profile_fetched_at_entry_ = false;
    bool reminder_dismissed_ = false;
    bool sign_out_armed_ = false;
};

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

std::vector<GateBlock> ready_blocks(const std::optional<auth::NativeProfile>& profile, std::uint64_t selected_row,
                                    std::string_view status, const gates::GateAuthOutcome* outcome,
                                    bool details_unavailable, bool reminder_dismissed, bool controller_hints);

std::vector<GateBlock> handoff_blocks(std::string_view callsign);

}  // namespace zorv_client::gate_ui
