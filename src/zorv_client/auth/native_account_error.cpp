/*
 * Turns an account error into its display text and its code word. Both accessors go through one
 * function that visits the variant, so the message and code of an alternative are chosen side by
 * side.
 */
#include "zorv_client/auth/native_account_error.hpp"

namespace zorv_client::auth {

namespace {

// These are views into literals or into the strings held by the error itself, so a Texts must not
// outlive the error it was made from.
struct Texts {
    std::string_view message;
    std::string_view code;
};

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Each alternative needs a lambda here, and all must return Texts; std::visit does not compile
// when an alternative has no match.
Texts texts_of(const NativeAccountError::Variant& value) {
    using E = NativeAccountError;
    return std::visit(
        Overloaded{
            [](const E::InvalidServiceAddress&) {
                return Texts{"account service address is invalid", "invalid_account_api_base_url"};
            },
            [](const E::InvalidClientVersion&) {
                return Texts{"installed client version is invalid", "invalid_client_version"};
            },
            [](const E::UnsupportedProtocol&) {
                return Texts{"client protocol is unsupported", "protocol_version_unsupported"};
            },
            [](const E::InvalidRequest& e) { return Texts{e.detail, "invalid_request"}; },
            [](const E::InvalidResponse&) {
                return Texts{"account service returned an invalid response", "invalid_account_api_response"};
            },
            [](const E::CredentialStorageUnavailable&) {
                return Texts{"secure credential storage is unavailable", "credential_storage_unavailable"};
            },
            [](const E::ServiceUnavailable&) {
                return Texts{"account service is temporarily unavailable", "temporarily_unavailable"};
            },
            [](const E::UpdateRequired&) { return Texts{"client update required", "client_update_required"}; },
            [](const E::Rejected& e) { return Texts{e.message, e.code}; },
        },
        value);
}

}  // namespace

// Copies the text, so the result stays valid after the error is gone.
std::string NativeAccountError::message() const { return std::string(texts_of(value).message); }

// For a rejection the view points into this error's own string and is valid only as long as that
// string is.
std::string_view NativeAccountError::code() const { return texts_of(value).code; }

}  // namespace zorv_client::auth
