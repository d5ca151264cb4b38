/*
 * Maps a failed account request onto the state of the login screen. It ends the busy phase, picks
 * a status from the kind of error and then a text from that status; a required update and a
 * disabled account return early with the error's own text.
 */
#include "zorv_client/auth/native_account_ui_state.hpp"

namespace zorv_client::auth {

void NativeAccountUiState::request_failed(NativeAccountUiState& state, const NativeAccountError& error, bool signup) {
    // Cleared before the early returns, so that each path ends the busy phase.
    state.busy = false;
    if (error.is<NativeAccountError::UpdateRequired>()) {
        state.status = NativeAccountUiStatus::ClientUpdateRequired;
        state.message = error.message();
        return;
    }
    if (const auto* rejected = std::get_if<NativeAccountError::Rejected>(&error.value);
        rejected != nullptr && rejected->code == "account_disabled") {
        state.status = NativeAccountUiStatus::AccountDisabled;
        state.message = error.message();
        return;
    }
    // In both cases the service may already have acted on the request. InvalidResponse with
    // `signup` true therefore gives SignupOutcomeUnknown, whose text warns against submitting
    // again.
    if (error.is<NativeAccountError::ServiceUnavailable>() || error.is<NativeAccountError::InvalidResponse>()) {
        state.status = signup ? NativeAccountUiStatus::SignupOutcomeUnknown
                              : NativeAccountUiStatus::AccountServiceUnavailable;
    }
    switch (state.status) {
        case NativeAccountUiStatus::SignupOutcomeUnknown:
            state.message =
                "Signup outcome unknown. Try normal sign in with the same email; do not submit signup again yet.";
            break;
        case NativeAccountUiStatus::AccountServiceUnavailable:
            state.message =
                "Account service is unavailable. Your stored sign-in remains intact; retry when status recovers.";
            break;
        default:
            state.message = error.message();
            break;
    }
}

}  // namespace zorv_client::auth
