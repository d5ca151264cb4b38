#include "zorv_client/auth/native_auth_error.hpp"

namespace zorv_client::auth {

std::string NativeAuthError::message() const {
    struct Visitor {
        std::string operator()(const InvalidCallbackUrl& e) const { return "invalid native auth callback URL: " + e.detail; }
        std::string operator()(const MissingCode&) const { return "native auth callback is missing code"; }
        std::string operator()(const MissingState&) const { return "native auth callback is missing state"; }
        std::string operator()(const BrowserRejected& e) const {
            return "native auth browser authorization rejected: " + e.detail;
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace zorv_client::auth
