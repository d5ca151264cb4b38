// The exchange of a browser sign-in's one-time code for a signed-in session
// at the website's sign-in service ("/api/account/native/exchange" of the
// auth base URL). It has its own address rule and reply document; like the
// account requests it has a time limit and a reply cap, so that a hung
// exchange cannot hold up the sign-in screen's later callbacks.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_client/auth/native_auth_error.hpp"
#include "zorv_client/web/https_client.hpp"

namespace zorv_client::auth {

struct NativeAuthExchangeRequest {
    std::string code;
    std::string state;
    std::string code_verifier;
    std::string client_version;
    std::string protocol_version;

    NativeAuthExchangeRequest(const VerifiedNativeAuthCallback& verified, std::string client_version,
                              std::string protocol_version)
        : code(verified.code),
          state(verified.state),
          code_verifier(verified.code_verifier),
          client_version(std::move(client_version)),
          protocol_version(std::move(protocol_version)) {}
};

struct NativeAuthExchangeSettings {
    std::chrono::milliseconds time_limit{8000};
    std::size_t reply_limit = 65536;
    web::HttpsClient http = web::HttpsClient();
};

// POSTs the request as compact JSON with only a JSON Content-Type header.
// An answer of status 400 or above, a transport failure, a reply past the
// time limit or the cap: ExchangeFailed. A reply whose "state" is
// "authenticated" gives the session; any other state ExchangeRejected with
// the reply's "code" (or "authorization_exchange_rejected").
std::expected<AuthenticatedClientSession, NativeAuthError> exchange_native_auth_code(
    std::string_view auth_base_url, const NativeAuthExchangeRequest& request,
    const NativeAuthExchangeSettings& settings = {});

// The value when present and not blank (returned untrimmed); otherwise
// ExchangeResponseParse "authenticated exchange response missing {name}".
// A value with a control character (CR, LF, NUL, ...) would later break a
// request header: ExchangeResponseParse "authenticated exchange response
// has control characters in {name}".
std::expected<std::string, NativeAuthError> required_exchange_field(const std::optional<std::string>& value,
                                                                    std::string_view name);

}  // namespace zorv_client::auth
