// The account management views of the account gate: the menu and its
// sub-views and forms (identity, privacy, e-mail, password, device
// sessions, deletion proof) as one form value, the lines each view shows,
// and what keys, typing and the rows' actions do, with their blocking
// account requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/gates/account_lines.hpp"
#include "zorv_client/gates/gate_services.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::gates {

enum class NativeAccountView : std::uint8_t {
    Ready = 0,
    Menu = 1,
    Identity = 2,
    Privacy = 3,
    Email = 4,
    ConfirmEmail = 5,
    ChangeCallsign = 6,
    ChangePassword = 7,
    ChangeEmail = 8,
    ApproveEmailChange = 9,
    Devices = 10,
    RevokeSession = 11,
    DeleteAccount = 12,
    DeletionProof = 13,
};

// The heading of a management view ("MANAGE ACCOUNT", ...); empty for Ready.
std::string_view native_account_view_heading(NativeAccountView view);

// A privacy switch as read or chosen.
inline constexpr std::uint8_t switch_off = 0;
inline constexpr std::uint8_t switch_on = 1;
inline constexpr std::uint8_t switch_unavailable = 2;

struct NativeAccountManagementForm {
    // New callsign, new password, new e-mail, a code or link; on the revoke
    // view the revocation target.
    std::string value_text;
    // The current password.
    std::string password_text;
    std::vector<auth::NativeDeviceSession> sessions;
    std::optional<std::string> deletion_proof;
    std::uint64_t selected_row = 0;
    bool confirm_armed = false;
    bool controller_hints = false;
    std::uint8_t saved_presence = switch_off;
    std::uint8_t saved_leaderboard = switch_off;
    std::uint8_t chosen_presence = switch_off;
    std::uint8_t chosen_leaderboard = switch_off;
    NativeAccountView view = NativeAccountView::Ready;

    // Goes to a view: row 0, both fields empty, nothing armed, no proof.
    void navigate(NativeAccountView next);
    // Where Escape, CANCEL and BACK lead from the current view.
    NativeAccountView back_view() const;

    friend bool operator==(const NativeAccountManagementForm&, const NativeAccountManagementForm&) = default;
};

// The view's lines: title, heading, its rows and texts, the status and the
// key hint. Not for the ready view.
std::vector<NativeGateLine> native_account_management_lines(const NativeAccountManagementForm& form,
                                                            const std::optional<auth::NativeProfile>& profile,
                                                            std::string_view status,
                                                            const layout::LayoutContext& layout);

// Appends the action row (Danger on the revoke and deletion views) and
// CANCEL, selected by the rows after the view's inputs.
void add_form_actions(std::vector<NativeGateLine>& lines, std::uint64_t selected_row, NativeAccountView view,
                      std::string_view action_label);

// What a management view is given and may change.
struct AccountManagementContext {
    const auth::NativeAccountApi& api;
    // The working session; a callsign change renews its access token.
    auth::AuthenticatedClientSession& session;
    std::optional<auth::NativeProfile>& profile;
    std::string& status;
    const GateServices& services;
    // Where "/account/help/" is appended (trailing "/" removed).
    std::string_view website_base_url;
};

enum class GateCommand : std::uint8_t { None, Next, Previous, Activate, Back };

// What a management step did to the gate.
enum class ManagementOutcome : std::uint8_t {
    // Stay in the gate.
    Stay,
    // An account change revoked this session: the gate ends signed out.
    SignedOut,
};

// A command from a key press, or from a controller button (only the menu
// takes those).
ManagementOutcome handle_management_command(NativeAccountManagementForm& form, AccountManagementContext& context,
                                            GateCommand command, bool from_controller);
// Typed text and Backspace on the selected input row.
void handle_management_text(NativeAccountManagementForm& form, std::string_view typed);
void handle_management_backspace(NativeAccountManagementForm& form);

}  // namespace zorv_client::gates
