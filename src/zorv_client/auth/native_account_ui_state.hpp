// A failed account request as the login screen shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_client/auth/native_account_error.hpp"

namespace zorv_client::auth {

enum class NativeAccountUiStatus : std::uint8_t {
    Idle,
    Submitting,
    SubmittingSignup,
    // A sign-up ended without a usable answer: the account may exist.
    SignupOutcomeUnknown,
    // Any other request ended without a usable answer.
    AccountServiceUnavailable,
    ClientUpdateRequired,
    AccountDisabled,
};

struct NativeAccountUiState {
    std::optional<std::string> message;
    bool busy = false;
    NativeAccountUiStatus status = NativeAccountUiStatus::Idle;

    // Clears `busy` and sets the status and message for `error`; `signup`
    // tells a failed sign-up from the other requests.
    static void request_failed(NativeAccountUiState& state, const NativeAccountError& error, bool signup);
};

}  // namespace zorv_client::auth
