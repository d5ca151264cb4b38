// Sign-in, sign-up, renewal, sign-out, e-mail confirmation, password reset
// and the callsign check.
#include "zorv_client/auth/account_pipeline.hpp"

namespace zorv_client::auth {

namespace {

// Body sent by login(), which fills it by position. Member order here must match that initializer:
// two swapped strings would still compile and put the password under the wrong key.
struct LoginBody {
    std::string email;
    std::string password;
    std::string client_version;
    std::string protocol_version;
    // Stays none when create() was given no label or a blank one; the key is then left out of the
    // JSON.
    std::optional<std::string> device_label;
};
constexpr auto describe(json::Type<LoginBody>) {
    using T = LoginBody;
    // Ties JSON keys to members. The keys are literals, so renaming a member leaves the wire
    // format alone, while editing a literal changes what the service receives.
    return json::record("LoginBody", json::field("email", &T::email), json::field("password", &T::password),
                        json::field("client_version", &T::client_version),
                        json::field("protocol_version", &T::protocol_version),
                        json::field("device_label", &T::device_label, json::omitted_when_none));
}

// Filled by position in signup(), which mixes the caller's choices with the client's own versions
// and label. The two flags are neighbours of the same type, so swapping them would compile and
// send the wrong choice.
struct SignupBody {
    std::string email;
    std::string password;
    std::string requested_callsign;
    std::string avatar_preset_id;
    bool public_presence_opt_in = false;
    bool public_leaderboard_opt_in = false;
    std::string client_version;
    std::string protocol_version;
    std::optional<std::string> device_label;
};
constexpr auto describe(json::Type<SignupBody>) {
    using T = SignupBody;
    return json::record("SignupBody", json::field("email", &T::email), json::field("password", &T::password),
                        json::field("requested_callsign", &T::requested_callsign),
                        json::field("avatar_preset_id", &T::avatar_preset_id),
                        json::field("public_presence_opt_in", &T::public_presence_opt_in),
                        json::field("public_leaderboard_opt_in", &T::public_leaderboard_opt_in),
                        json::field("client_version", &T::client_version),
                        json::field("protocol_version", &T::protocol_version),
                        json::field("device_label", &T::device_label, json::omitted_when_none));
}

struct RefreshBody {
    std::string refresh_token;
    std::string client_version;
    std::string protocol_version;
};
constexpr auto describe(json::Type<RefreshBody>) {
    using T = RefreshBody;
    return json::record("RefreshBody", json::field("refresh_token", &T::refresh_token),
                        json::field("client_version", &T::client_version),
                        json::field("protocol_version", &T::protocol_version));
}
struct CallsignBody {
    std::string callsign;
    std::string client_version;
    std::string protocol_version;
};
constexpr auto describe(json::Type<CallsignBody>) {
    using T = CallsignBody;
    return json::record("CallsignBody", json::field("callsign", &T::callsign),
                        json::field("client_version", &T::client_version),
                        json::field("protocol_version", &T::protocol_version));
}

// Unlike the login, sign-up, renewal and callsign bodies, this one and the three below carry no
// client or protocol version.
struct LogoutBody {
    std::string refresh_token;
};
constexpr auto describe(json::Type<LogoutBody>) {
    return json::record("LogoutBody", json::field("refresh_token", &LogoutBody::refresh_token));
}

struct ConfirmBody {
    std::string confirmation_code;
};
constexpr auto describe(json::Type<ConfirmBody>) {
    return json::record("ConfirmBody", json::field("confirmation_code", &ConfirmBody::confirmation_code));
}

// Shared by the confirmation resend and the password reset request, which differ only in path and
// expected state word.
struct EmailBody {
    std::string email;
};
constexpr auto describe(json::Type<EmailBody>) { return json::record("EmailBody", json::field("email", &EmailBody::email)); }

struct ResetPasswordBody {
    std::string reset_code;
    std::string next_password;
};
constexpr auto describe(json::Type<ResetPasswordBody>) {
    using T = ResetPasswordBody;
    return json::record("ResetPasswordBody", json::field("reset_code", &T::reset_code),
                        json::field("next_password", &T::next_password));
}

// Each path starts with '/' because send() appends it to the base address without that address's
// final slash, and refuses a path that lacks one.
constexpr std::string_view login_path = "/api/account/native/login";
constexpr std::string_view signup_path = "/api/account/native/signup";
constexpr std::string_view refresh_path = "/api/account/native/refresh";
constexpr std::string_view logout_path = "/api/account/native/logout";
constexpr std::string_view confirm_path = "/api/account/native/confirm";
constexpr std::string_view resend_path = "/api/account/native/resend-confirmation";
constexpr std::string_view reset_request_path = "/api/account/native/request-password-reset";
constexpr std::string_view reset_path = "/api/account/native/reset-password";
constexpr std::string_view callsign_path = "/api/account/native/callsign-availability";

bool is_callsign_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Both bounds are inclusive. With 3 and 16, "ab" fails on length, "ab_1" passes and "a b" fails on
// its space. The size counts bytes, which equals characters once the loop has admitted only ASCII.
bool is_callsign_text(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) return false;
    for (char c : text) {
        if (!is_callsign_char(c)) return false;
    }
    return true;
}

// Encodes the body and wraps it in a Call without sending anything. An encoding error, such as a
// body over the request limit, comes back in place of the Call. The access token starts as none;
// confirm() is the one operation here that fills it in.
template <class Body>
AccountResult<NativeAccountApi::Call> post(std::string_view path, const Body& body,
                                           std::chrono::milliseconds time_limit) {
    auto encoded = encode_body(body);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    return NativeAccountApi::Call{web::HttpMethod::post, path, std::move(*encoded), std::nullopt, time_limit};
}

// Takes the result of post() whole, so the operations can nest the two calls: a failed encoding
// returns here, before the network is touched; otherwise request_document() sends the call and
// decodes the reply as T.
template <class T>
AccountResult<T> run(const NativeAccountApi& api, AccountResult<NativeAccountApi::Call> call) {
    if (!call) return std::unexpected(std::move(call.error()));
    return request_document<T>(api, *call);
}

}  // namespace

AccountResult<NativeAuthenticatedAccount> NativeAccountApi::login(std::string_view email,
                                                                  std::string_view password) const {
    LoginBody body{std::string(email), std::string(password), client_version_, protocol_version_, device_label_};
    auto reply = run<NativeAuthenticatedAccount>(*this, post(login_path, body, limits_.standard));
    // Transport, rejection and decoding errors pass through unchanged; only a decoded document
    // goes on to the content check.
    if (!reply) return reply;
    return validate_authenticated(std::move(*reply));
}

AccountResult<NativeAuthenticatedAccount> NativeAccountApi::signup(const NativeSignup& signup) const {
    SignupBody body{signup.email,
                    signup.password,
                    signup.requested_callsign,
                    signup.avatar_preset_id,
                    signup.public_presence_opt_in,
                    signup.public_leaderboard_opt_in,
                    client_version_,
                    protocol_version_,
                    device_label_};
    auto reply = run<NativeAuthenticatedAccount>(*this, post(signup_path, body, limits_.standard));
    if (!reply) return reply;
    return validate_authenticated(std::move(*reply));
}

AccountResult<NativeRefreshedAccount> NativeAccountApi::refresh(std::string_view refresh_token) const {
    RefreshBody body{std::string(refresh_token), client_version_, protocol_version_};
    auto reply = run<NativeRefreshedAccount>(*this, post(refresh_path, body, limits_.standard));
    // An error skips this block and is returned below as it is. In a decoded reply both tokens
    // need at least 32 bytes without control characters, so a 31-byte token turns the whole reply
    // into InvalidResponse.
    if (reply && (reply->schema_version != 1 || reply->state != "refreshed" ||
                  !is_usable_reply_token(reply->access_token, 32) || !is_usable_reply_token(reply->refresh_token, 32) ||
                  !is_usable_reply_token(reply->client_session_id))) {
        return std::unexpected(invalid_response());
    }
    return reply;
}

AccountResult<void> NativeAccountApi::logout(std::string_view refresh_token) const {
    auto reply = run<LogoutResponse>(*this, post(logout_path, LogoutBody{std::string(refresh_token)}, limits_.standard));
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Decoding alone is not enough: a reply with revoked false is an error too, so success means
    // that the service reported the revocation.
    if (reply->schema_version != 1 || !reply->revoked) return std::unexpected(invalid_response());
    return {};
}

AccountResult<ConfirmationResponse> NativeAccountApi::confirm(std::string_view confirmation_code,
                                                              std::optional<std::string_view> access_token) const {
    // Kept in a variable, unlike in the other operations, because post() leaves the access token
    // empty and it has to be added before run() sends the call.
    auto call = post(confirm_path, ConfirmBody{std::string(confirmation_code)}, limits_.standard);
    // After a failed encoding there is no Call to write to; run() returns the stored error.
    if (call) call->access_token = access_token;
    auto reply = run<ConfirmationResponse>(*this, std::move(call));
    if (reply && (reply->schema_version != 1 || reply->state != "confirmation_complete"))
        return std::unexpected(invalid_response());
    return reply;
}

// Does no timing of its own: it posts the address to the given path under the standard limit. The
// reply is only decoded here; the callers compare its state word through checked_action().
AccountResult<ActionResponse> NativeAccountApi::request_with_timeout(std::string_view path,
                                                                     std::string_view email) const {
    return run<ActionResponse>(*this, post(path, EmailBody{std::string(email)}, limits_.standard));
}

AccountResult<void> NativeAccountApi::resend_confirmation(std::string_view email) const {
    return checked_action(request_with_timeout(resend_path, email), "confirmation_resend_submitted");
}

AccountResult<void> NativeAccountApi::request_password_reset(std::string_view email) const {
    return checked_action(request_with_timeout(reset_request_path, email), "reset_requested");
}

AccountResult<void> NativeAccountApi::reset_password(std::string_view reset_code,
                                                     std::string_view next_password) const {
    ResetPasswordBody body{std::string(reset_code), std::string(next_password)};
    return checked_action(run<ActionResponse>(*this, post(reset_path, body, limits_.standard)), "password_changed");
}

// The callsign is sent as given, without a local check, and under the callsign_check time limit
// instead of the standard one.
AccountResult<CallsignAvailability> NativeAccountApi::callsign_availability(std::string_view callsign) const {
    CallsignBody body{std::string(callsign), client_version_, protocol_version_};
    auto reply = run<CallsignAvailability>(*this, post(callsign_path, body, limits_.callsign_check));
    if (!reply) return reply;
    bool valid = reply->schema_version == 1 && reply->state == "callsign_availability" &&
                 is_callsign_text(reply->callsign, 1, 16) && reply->suggestions.size() <= 3;
    // The flag can only fall from true to false here, so one bad suggestion refuses the whole
    // reply. Suggestions need at least 3 characters, while the reply's own callsign may have 1, so
    // an answer about a two-character name still passes.
    for (const auto& suggestion : reply->suggestions) valid = valid && is_callsign_text(suggestion, 3, 16);
    if (!valid) return std::unexpected(invalid_response());
    return reply;
}

}  // namespace zorv_client::auth
