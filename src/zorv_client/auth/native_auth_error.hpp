// Errors of browser sign-in. So far only the callback parser's variants.
#pragma once

#include <string>
#include <variant>

namespace zorv_client::auth {

class NativeAuthError {
public:
    struct InvalidCallbackUrl {
        std::string detail;
        friend bool operator==(const InvalidCallbackUrl&, const InvalidCallbackUrl&) = default;
    };
    struct MissingCode {
        friend bool operator==(const MissingCode&, const MissingCode&) = default;
    };
    struct MissingState {
        friend bool operator==(const MissingState&, const MissingState&) = default;
    };
    struct BrowserRejected {
        std::string detail;
        friend bool operator==(const BrowserRejected&, const BrowserRejected&) = default;
    };
    using Variant = std::variant<InvalidCallbackUrl, MissingCode, MissingState, BrowserRejected>;

    NativeAuthError(Variant value) : value(std::move(value)) {}

    // "invalid native auth callback URL: {}", "native auth callback is
    // missing code", "native auth callback is missing state", "native auth
    // browser authorization rejected: {}".
    std::string message() const;

    friend bool operator==(const NativeAuthError&, const NativeAuthError&) = default;

    Variant value;
};

}  // namespace zorv_client::auth
