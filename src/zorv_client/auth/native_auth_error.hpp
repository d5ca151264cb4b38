// Errors of browser sign-in and of the code exchange.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorv_client::auth {

// Holds one failure of browser sign-in or of the code exchange as a variant, with or without a
// detail string. The number in each alias makes it a type of its own, so that is() can tell apart
// alternatives of the same shape. The numbers equal the positions in Variant, and message() picks
// its fixed text by that position, so a change of order must be made in the text table too.
class NativeAuthError {
public:
    template <int Id>
    struct Plain {
        friend bool operator==(const Plain&, const Plain&) = default;
    };
    template <int Id>
    struct WithDetail {
        std::string detail;
        friend bool operator==(const WithDetail&, const WithDetail&) = default;
    };
    using InvalidPkceMaterial = Plain<0>;
    using RandomGeneration = WithDetail<1>;
    using InvalidHandoffUrl = WithDetail<2>;
    using InvalidBaseUrl = WithDetail<3>;
    using InvalidCallbackUrl = WithDetail<4>;
    using MissingCode = Plain<5>;
    using MissingState = Plain<6>;
    using BrowserRejected = WithDetail<7>;
    using StateMismatch = Plain<8>;
    using Expired = Plain<9>;
    using ExchangeFailed = WithDetail<10>;
    using ExchangeResponseParse = WithDetail<11>;
    using ExchangeRejected = WithDetail<12>;
    using Variant = std::variant<InvalidPkceMaterial, RandomGeneration, InvalidHandoffUrl, InvalidBaseUrl,
                                 InvalidCallbackUrl, MissingCode, MissingState, BrowserRejected, StateMismatch, Expired,
                                 ExchangeFailed, ExchangeResponseParse, ExchangeRejected>;

    // Not explicit, so an alternative can be returned directly where a NativeAuthError is
    // expected. The constraint keeps the template from taking over copies of a NativeAuthError
    // itself.
    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    NativeAuthError(V&& alternative) : value(std::forward<V>(alternative)) {}

    // The fixed text of the variant, followed by its detail where it has
    // one: "native auth code exchange failed: {detail}".
    std::string message() const;

    template <class V>
    bool is() const {
        return std::holds_alternative<V>(value);
    }

    friend bool operator==(const NativeAuthError&, const NativeAuthError&) = default;

    Variant value;
};

}  // namespace zorv_client::auth
