/*
 * Trades a verified callback for a signed-in session with a single POST. The base address is
 * checked and reduced to scheme, host and port, the request is encoded, and only then is anything
 * sent. The reply passes through status, body, JSON and `state` checks in that order before the
 * three session values are taken from it. The first step that fails ends the exchange with its own
 * NativeAuthError.
 */
#include "zorv_client/auth/native_auth_exchange.hpp"

#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/url.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_client::auth {

namespace {

// The wire names come from describe(): the request uses camel case such as "codeVerifier", while
// the reply below uses "access_token" and the like.
struct ExchangeBody {
    std::string code;
    std::string state;
    std::string code_verifier;
    std::string client_version;
    std::string protocol_version;
};
constexpr auto describe(json::Type<ExchangeBody>) {
    using T = ExchangeBody;
    return json::record("ExchangeBody", json::field("code", &T::code), json::field("state", &T::state),
                        json::field("codeVerifier", &T::code_verifier),
                        json::field("clientVersion", &T::client_version),
                        json::field("protocolVersion", &T::protocol_version));
}

// The reply; keys of other names are skipped.
struct NativeAuthExchangeResponseDocument {
    std::string state;
    // Optional because a refusal need not carry session values; they are demanded only once
    // `state` is "authenticated".
    std::optional<std::string> code;
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::string> client_session_id;
};
constexpr auto describe(json::Type<NativeAuthExchangeResponseDocument>) {
    using T = NativeAuthExchangeResponseDocument;
    return json::record("NativeAuthExchangeResponseDocument", json::field("state", &T::state),
                        json::field("code", &T::code), json::field("access_token", &T::access_token),
                        json::field("refresh_token", &T::refresh_token),
                        json::field("client_session_id", &T::client_session_id));
}

constexpr std::string_view exchange_path = "/api/account/native/exchange";

bool exchange_host_is_loopback(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

}  // namespace

std::expected<std::string, NativeAuthError> required_exchange_field(const std::optional<std::string>& value,
                                                                    std::string_view name) {
    // Trimming serves only the blank test: "  " counts as missing, but " abc " is returned with
    // its spaces.
    if (!value || trim_whitespace(*value).empty()) {
        return std::unexpected(
            NativeAuthError::ExchangeResponseParse{"authenticated exchange response missing " + std::string(name)});
    }
    if (has_control_char(*value)) {
        return std::unexpected(NativeAuthError::ExchangeResponseParse{
            "authenticated exchange response has control characters in " + std::string(name)});
    }
    return *value;
}

std::expected<AuthenticatedClientSession, NativeAuthError> exchange_native_auth_code(
    std::string_view auth_base_url, const NativeAuthExchangeRequest& request,
    const NativeAuthExchangeSettings& settings) {
    using Fail = std::unexpected<NativeAuthError>;
    auto base = web::parse_url(auth_base_url);
    if (!base) return Fail(NativeAuthError::InvalidBaseUrl{std::string(base.error().message())});
    // A missing host becomes an empty string, which is no loopback name and so fails the rule for
    // http.
    std::string host = base->host_text().value_or("");
    if (!(base->scheme() == "https" || (base->scheme() == "http" && exchange_host_is_loopback(host)))) {
        return Fail(NativeAuthError::InvalidBaseUrl{"auth base URL must be https, except localhost for local testing"});
    }
    // User and password of the base are not carried over: they would go out
    // as an Authorization header.
    std::string target = base->scheme() + "://" + host;
    if (base->port()) target += ":" + std::to_string(*base->port());
    // The path and query of the base are dropped as well: a base with host localhost, port 8080
    // and path "/app" leads to "/api/account/native/exchange" on localhost:8080, not to a path
    // below "/app".
    auto url = web::parse_url(target + std::string(exchange_path));
    if (!url) return Fail(NativeAuthError::InvalidBaseUrl{std::string(url.error().message())});

    std::string body;
    // Filled by position, and all five members are strings: a changed order would still compile
    // but send values under the wrong keys.
    ExchangeBody fields{request.code, request.state, request.code_verifier, request.client_version,
                        request.protocol_version};
    if (auto written = json::write(fields, body); !written) {
        return Fail(NativeAuthError::ExchangeFailed{"request could not be encoded: " + written.error()});
    }

    web::HttpRequest http_request;
    http_request.method = web::HttpMethod::post;
    http_request.url = url->serialize();
    // libcurl would add "Accept" and, for larger bodies, "Expect" headers of
    // its own; the exchange sends neither.
    http_request.headers = {{"Content-Type", "application/json"}, {"Accept", ""}, {"Expect", ""}};
    http_request.body = std::move(body);
    // Both limits come from the settings, by default 8000 ms and 65536 bytes.
    auto reply = settings.http.send(http_request, web::HttpRequestLimits{settings.time_limit, settings.reply_limit});
    if (!reply) return Fail(NativeAuthError::ExchangeFailed{reply.error().message()});
    // Tested before the body, so an error answer is reported by its status even when its body
    // could not be read.
    if (reply->status >= 400) {
        return Fail(NativeAuthError::ExchangeFailed{web::HttpError(web::HttpError::Status{reply->status}).message()});
    }
    // The body has a result of its own: a status may have arrived although reading the body
    // failed.
    if (!reply->body) return Fail(NativeAuthError::ExchangeFailed{reply->body.error().message()});

    auto document = json::read_text<NativeAuthExchangeResponseDocument>(*reply->body);
    if (!document) return Fail(NativeAuthError::ExchangeResponseParse{document.error().message()});
    // Comes before the token checks, so a refusal without tokens is reported as ExchangeRejected
    // with the service's code and not as a missing field.
    if (document->state != "authenticated") {
        return Fail(NativeAuthError::ExchangeRejected{document->code.value_or("authorization_exchange_rejected")});
    }
    // The three values are checked in turn, and the first bad one names the error: with both
    // tokens absent the message speaks of "access_token". No session is built unless all three
    // pass.
    auto access = required_exchange_field(document->access_token, "access_token");
    if (!access) return Fail(std::move(access.error()));
    auto refresh = required_exchange_field(document->refresh_token, "refresh_token");
    if (!refresh) return Fail(std::move(refresh.error()));
    auto session_id = required_exchange_field(document->client_session_id, "client_session_id");
    if (!session_id) return Fail(std::move(session_id.error()));
    return AuthenticatedClientSession{std::move(*access), std::move(*refresh), std::move(*session_id)};
}

}  // namespace zorv_client::auth
