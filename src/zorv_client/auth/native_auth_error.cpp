/*
 * Builds the display text of a sign-in error from a table of fixed texts and the detail of the
 * held alternative. The table is indexed by the variant's position: BrowserRejected is at index 7
 * and gives the eighth text, followed by its detail. A table with too few entries still compiles
 * and leaves empty texts at the end.
 */
#include "zorv_client/auth/native_auth_error.hpp"

#include <array>
#include <string_view>

namespace zorv_client::auth {

namespace {

// By variant index; the texts of variants with a detail end in ": ".
constexpr std::array<std::string_view, std::variant_size_v<NativeAuthError::Variant>> texts = {
    "invalid native auth PKCE material",
    "native auth random generation failed: ",
    "invalid native auth handoff URL: ",
    "invalid native auth base URL: ",
    "invalid native auth callback URL: ",
    "native auth callback is missing code",
    "native auth callback is missing state",
    "native auth browser authorization rejected: ",
    "native auth callback state mismatch",
    "native auth callback expired",
    "native auth code exchange failed: ",
    "native auth exchange response parse failed: ",
    "native auth exchange rejected: ",
};

// Chosen at compile time by whether the type has a `detail` member; the others add an empty
// string.
template <class T>
std::string detail_of(const T& alternative) {
    if constexpr (requires { alternative.detail; }) return alternative.detail;
    else return {};
}

}  // namespace

std::string NativeAuthError::message() const {
    std::string text(texts[value.index()]);
    text += std::visit([](const auto& alternative) { return detail_of(alternative); }, value);
    return text;
}

}  // namespace zorv_client::auth
