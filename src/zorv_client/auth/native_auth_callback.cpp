/*
 * Parses the sign-in callback URL, checks it against the sign-in attempt that is waiting for it
 * and decides whether a command-line argument is such a callback. Parsing looks only at the URL
 * itself; expiry and the match of the states need the session and are left to verify(), which
 * alone adds the code verifier.
 */
#include "zorv_client/auth/native_auth_callback.hpp"

#include <optional>

#include "zorv_client/web/url.hpp"

namespace zorv_client::auth {

bool is_safe_pkce_token(std::string_view text) {
    // Both bounds are inclusive: 16 and 256 bytes pass, 15 and 257 do not. An empty text is
    // refused here.
    if (text.size() < 16 || text.size() > 256) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> query_param(const web::Url& url, std::string_view name) {
    // Returns at the first match, so with "code=a&code=b" the later value is ignored.
    for (auto& [key, value] : web::parse_form_urlencoded(url.query().value_or(""))) {
        if (key == name) return std::move(value);
    }
    return std::nullopt;
}

bool is_native_auth_handoff_url(std::string_view text) {
    auto parsed = NativeAuthCallback::parse(text);
    // A rejection carries no usable code, so it arrives as a parse error and has to be let through
    // by its type.
    return parsed || parsed.error().is<NativeAuthError::BrowserRejected>();
}

std::expected<VerifiedNativeAuthCallback, NativeAuthError> NativeAuthCallback::verify(
    NativeAuthCallback callback, const NativeAuthPkceSession& session, WallTime now) {
    if (now > session.expires_at) return std::unexpected(NativeAuthError::Expired{});
    if (callback.state != session.state) return std::unexpected(NativeAuthError::StateMismatch{});
    // The verifier comes from the local session, never from the URL; it is copied because the
    // session is const.
    return VerifiedNativeAuthCallback{std::move(callback.code), std::move(callback.state), session.code_verifier};
}

std::expected<NativeAuthCallback, NativeAuthError> NativeAuthCallback::parse(std::string_view url_text) {
    using Fail = std::unexpected<NativeAuthError>;
    auto url = web::parse_url(url_text);
    if (!url) return Fail(NativeAuthError::InvalidCallbackUrl{std::string(url.error().message())});
    if (url->scheme() != "zorv" || url->host_text() != "auth" || url->path() != "/callback") {
        return Fail(NativeAuthError::InvalidCallbackUrl{"callback must target zorv://auth/callback"});
    }
    auto first = [&](std::string_view name) { return query_param(*url, name); };
    // Looked up before the code and state, so a rejection without them is reported as
    // BrowserRejected and not as MissingCode.
    if (auto error = first("error")) return Fail(NativeAuthError::BrowserRejected{*error});
    auto code = first("code");
    if (!code) return Fail(NativeAuthError::MissingCode{});
    auto state = first("state");
    if (!state) return Fail(NativeAuthError::MissingState{});
    if (!is_safe_pkce_token(*code) || !is_safe_pkce_token(*state)) {
        return Fail(
            NativeAuthError::InvalidCallbackUrl{"callback code/state contains invalid PKCE material"});
    }
    return NativeAuthCallback{std::move(*code), std::move(*state)};
}

}  // namespace zorv_client::auth
