/*
 * Builds the browser address that starts a sign-in. The constructor settles the base text once;
 * native_auth_url then joins a page path to it, parses the result and adds the session's values to
 * the query. The base is not parsed before that, so a malformed one shows up there as
 * InvalidHandoffUrl.
 */
#include "zorv_client/auth/website_account_links.hpp"

#include <utility>
#include <vector>

#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/url.hpp"

namespace zorv_client::auth {

std::string_view website_account_page_path(WebsiteAccountPage page) {
    switch (page) {
        case WebsiteAccountPage::Signup: return "/account/signup/";
        case WebsiteAccountPage::Login: return "/account/login/";
        case WebsiteAccountPage::ForgotPassword: return "/account/forgot-password/";
    }
    // Reached only by an enum value outside the three named pages, for example one made by a cast.
    return "/account/login/";
}

WebsiteAccountLinks::WebsiteAccountLinks(std::string_view base_url) {
    std::string_view trimmed = trim_whitespace(base_url);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    base_url_ = trimmed.empty() ? deployment::default_website_base_url() : std::string(trimmed);
}

std::expected<std::string, NativeAuthError> WebsiteAccountLinks::native_auth_url(
    WebsiteAccountPage page, const NativeAuthPkceSession& session, std::string_view client_version,
    std::string_view protocol_version) const {
    auto url = web::parse_url(base_url_ + std::string(website_account_page_path(page)));
    if (!url) return std::unexpected(NativeAuthError::InvalidHandoffUrl{std::string(url.error().message())});
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"nativeAuth", "pkce"},
        {"redirectUri", std::string(native_auth_redirect_uri)},
        {"state", session.state},
        {"nonce", session.nonce},
        {"codeChallenge", session.code_challenge},
        {"codeChallengeMethod", "S256"},
        {"clientVersion", std::string(client_version)},
        {"protocolVersion", std::string(protocol_version)},
    };
    std::string text = url->serialize();
    const auto& fragment = url->fragment();
    // The query must stand before the fragment, so the fragment and its '#' are cut off and put
    // back at the end. A fragment "top" removes four characters.
    if (fragment) text.resize(text.size() - fragment->size() - 1);
    const auto& query = url->query();
    // Without a query a '?' is needed. An empty query has already left its '?' in the text, and a
    // filled one needs '&' before the next pair.
    if (!query) text += '?';
    else if (!query->empty()) text += '&';
    text += web::serialize_form_urlencoded(pairs);
    if (fragment) text += "#" + *fragment;
    return text;
}

}  // namespace zorv_client::auth
