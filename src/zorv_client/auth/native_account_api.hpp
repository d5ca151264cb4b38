// The blocking client of the account service: JSON over HTTPS to the paths
// under "/api/account/native/" of one base URL. Every operation runs
// through one request pipeline (account_pipeline.hpp) and returns its
// checked reply document or one NativeAccountError. The value keeps no
// connection or cookie between requests; it may be copied and moved to a
// worker thread. Request bodies, which hold e-mail addresses, passwords and
// tokens, go nowhere but into the request.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/auth/native_account_error.hpp"
#include "zorv_client/web/https_client.hpp"

namespace zorv_client::auth {

template <class T>
using AccountResult = std::expected<T, NativeAccountError>;

// The whole-request time limits: connecting, sending and reading the reply.
struct AccountTimeLimits {
    std::chrono::milliseconds standard{8000};
    std::chrono::milliseconds callsign_check{3000};
};

// Replies are read up to this many bytes; a longer one is refused.
inline constexpr std::size_t account_reply_limit = 65536;
// Request bodies longer than this are never sent.
inline constexpr std::size_t account_request_limit = 16384;

// A profile change; absent members stay as they are.
struct NativeProfilePatch {
    std::optional<std::string> avatar_preset_id;
    std::optional<bool> public_presence_opt_in;
    std::optional<bool> public_leaderboard_opt_in;
};

struct NativeSignup {
    std::string email;
    std::string password;
    std::string requested_callsign;
    std::string avatar_preset_id;
    bool public_presence_opt_in = false;
    bool public_leaderboard_opt_in = false;
};

// "v" and the version when it is three dot-separated runs of ASCII digits
// after trimming white space and every leading "v" ("0.3.2" -> "v0.3.2");
// otherwise InvalidClientVersion.
AccountResult<std::string> normalized_client_version(std::string_view text);

// The text form of a session handle: 36 bytes, hexadecimal digits with
// hyphens at 8, 13, 18 and 23.
bool is_session_handle(std::string_view text);

// Passes a sign-in reply whose schema is 1, state "authenticated",
// account and session ids positive 64-bit decimal numbers and both tokens at
// least 32 bytes; otherwise InvalidResponse.
AccountResult<NativeAuthenticatedAccount> validate_authenticated(NativeAuthenticatedAccount account);

// Schema version 1 and `state` equal to `word`, byte for byte; otherwise
// InvalidResponse.
AccountResult<void> validate_action(const ActionResponse& response, std::string_view word);

class NativeAccountApi {
public:
    // Checks the base URL (https, or http to localhost, 127.0.0.1 or [::1];
    // no user, password or query; path and fragment dropped), normalises the
    // client version, requires this client's protocol version exactly ("10") and trims the device
    // label to at most 80 characters (none when empty).
    static AccountResult<NativeAccountApi> create(std::string_view base_url, std::string_view client_version,
                                                  std::string_view protocol_version,
                                                  std::optional<std::string_view> device_label);

    // The same client with other time limits (tests shorten them).
    NativeAccountApi with_time_limits(AccountTimeLimits limits) const;
    // The same client over another HTTP client (trust roots, resolver).
    NativeAccountApi with_http_client(web::HttpsClient http) const;

    // "scheme://host[:port]/"
    const std::string& base_url() const { return base_url_; }
    const std::string& client_version() const { return client_version_; }
    const std::string& protocol_version() const { return protocol_version_; }
    const std::optional<std::string>& device_label() const { return device_label_; }

    // Sign-in, sign-up and renewal.
    AccountResult<NativeAuthenticatedAccount> login(std::string_view email, std::string_view password) const;
    AccountResult<NativeAuthenticatedAccount> signup(const NativeSignup& signup) const;
    AccountResult<NativeRefreshedAccount> refresh(std::string_view refresh_token) const;
    AccountResult<void> logout(std::string_view refresh_token) const;
    AccountResult<ConfirmationResponse> confirm(std::string_view confirmation_code,
                                                std::optional<std::string_view> access_token) const;
    AccountResult<void> resend_confirmation(std::string_view email) const;
    AccountResult<void> request_password_reset(std::string_view email) const;
    AccountResult<void> reset_password(std::string_view reset_code, std::string_view next_password) const;
    AccountResult<CallsignAvailability> callsign_availability(std::string_view callsign) const;
    // POSTs {"email": ...} to `path` without a token; the action word is the
    // caller's to check.
    AccountResult<ActionResponse> request_with_timeout(std::string_view path, std::string_view email) const;

    // Profile, callsign, password and e-mail.
    AccountResult<NativeProfile> profile(std::string_view access_token) const;
    AccountResult<NativeProfile> update_profile(std::string_view access_token, const NativeProfilePatch& patch) const;
    AccountResult<CallsignChangedResponse> change_callsign(std::string_view access_token,
                                                           std::string_view current_password,
                                                           std::string_view next_callsign) const;
    AccountResult<void> change_password(std::string_view access_token, std::string_view current_password,
                                        std::string_view next_password) const;
    AccountResult<EmailChangePendingResponse> request_email_change(std::string_view access_token,
                                                                   std::string_view current_password,
                                                                   std::string_view next_email) const;
    // True when the change is complete ("email_changed"), false when one of
    // its two confirmations is still awaited ("approval_recorded").
    AccountResult<bool> confirm_email_change(std::string_view confirmation_code) const;

    // Device sessions and deletion proof.
    AccountResult<std::vector<NativeDeviceSession>> sessions(std::string_view access_token) const;
    // `target` is "all" or one session handle.
    AccountResult<void> revoke_sessions(std::string_view access_token, std::string_view current_password,
                                        std::string_view target) const;
    AccountResult<DeletionProofResponse> deletion_proof(std::string_view access_token,
                                                        std::string_view current_password) const;

    // One request through the pipeline: the path resolved against the base
    // URL, the headers, the token check, the time limit; a reply of status
    // 400 or more comes back as its decoded rejection.
    struct Call {
        web::HttpMethod method = web::HttpMethod::post;
        std::string_view path;
        // The encoded body (GET sends none).
        std::string body;
        std::optional<std::string_view> access_token;
        std::chrono::milliseconds time_limit{};
    };
    AccountResult<web::HttpReply> send(const Call& call) const;
    const AccountTimeLimits& time_limits() const { return limits_; }

private:
    NativeAccountApi() = default;

    std::string base_url_;
    std::string client_version_;
    std::string protocol_version_;
    std::optional<std::string> device_label_;
    AccountTimeLimits limits_;
    web::HttpsClient http_;
};

}  // namespace zorv_client::auth
