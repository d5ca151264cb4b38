// The website's base URL from which the account pages are built.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zorv_client/auth/native_auth_error.hpp"
#include "zorv_client/auth/native_auth_pkce.hpp"

namespace zorv_client::auth {

// The pages where a browser sign-in can start.
enum class WebsiteAccountPage : std::uint8_t { Signup, Login, ForgotPassword };

// "/account/signup/", "/account/login/", "/account/forgot-password/"
std::string_view website_account_page_path(WebsiteAccountPage page);

// Where the website sends the browser back after a sign-in.
inline constexpr std::string_view native_auth_redirect_uri = "zorv://auth/callback";

class WebsiteAccountLinks {
public:
    // Keeps `base_url` without surrounding white space and without any
    // trailing '/'; an empty result becomes the built-in website base URL.
    explicit WebsiteAccountLinks(std::string_view base_url);

    const std::string& base_url() const { return base_url_; }

    // The page's URL with the attempt's query pairs appended, form-encoded,
    // after any query the base already has: nativeAuth, redirectUri, state,
    // nonce, codeChallenge, codeChallengeMethod, clientVersion,
    // protocolVersion.
    std::expected<std::string, NativeAuthError> native_auth_url(WebsiteAccountPage page,
                                                                const NativeAuthPkceSession& session,
                                                                std::string_view client_version,
                                                                std::string_view protocol_version) const;

    friend bool operator==(const WebsiteAccountLinks&, const WebsiteAccountLinks&) = default;

private:
    std::string base_url_;
};

}  // namespace zorv_client::auth
