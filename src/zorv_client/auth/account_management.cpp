// Profile, callsign, password and e-mail changes; device sessions and the
// deletion proof. Every one of them carries the session's access token
// except the e-mail change confirmation.
#include "zorv_client/auth/account_pipeline.hpp"

namespace zorv_client::auth {

namespace {

// An empty optional stands for a setting the patch does not mention, which is different from a
// flag that is set to false.
struct ProfilePatchBody {
    std::optional<std::string> avatar_preset_id;
    std::optional<bool> public_presence_opt_in;
    std::optional<bool> public_leaderboard_opt_in;
};
constexpr auto describe(json::Type<ProfilePatchBody>) {
    using T = ProfilePatchBody;
    // Empty fields are left out and not written as null. A patch with only public_presence_opt_in
    // set to false is sent as {"public_presence_opt_in":false}.
    return json::record("ProfilePatchBody",
                        json::field("avatar_preset_id", &T::avatar_preset_id, json::omitted_when_none),
                        json::field("public_presence_opt_in", &T::public_presence_opt_in, json::omitted_when_none),
                        json::field("public_leaderboard_opt_in", &T::public_leaderboard_opt_in,
                                    json::omitted_when_none));
}

// Like the other request bodies, this owns its strings, so the callers' views are copied into it.
// The descriptions of the bodies are not wrapped in json::closed, as those of the replies are.
struct ChangeCallsignBody {
    std::string current_password;
    std::string next_callsign;
};
constexpr auto describe(json::Type<ChangeCallsignBody>) {
    using T = ChangeCallsignBody;
    return json::record("ChangeCallsignBody", json::field("current_password", &T::current_password),
                        json::field("next_callsign", &T::next_callsign));
}

struct ChangePasswordBody {
    std::string current_password;
    std::string next_password;
};
constexpr auto describe(json::Type<ChangePasswordBody>) {
    using T = ChangePasswordBody;
    return json::record("ChangePasswordBody", json::field("current_password", &T::current_password),
                        json::field("next_password", &T::next_password));
}

struct EmailChangeBody {
    std::string current_password;
    std::string next_email;
};
constexpr auto describe(json::Type<EmailChangeBody>) {
    using T = EmailChangeBody;
    return json::record("EmailChangeBody", json::field("current_password", &T::current_password),
                        json::field("next_email", &T::next_email));
}

struct CodeBody {
    std::string confirmation_code;
};
constexpr auto describe(json::Type<CodeBody>) {
    return json::record("CodeBody", json::field("confirmation_code", &CodeBody::confirmation_code));
}

// `target` is either the word "all" or the handle of one session; revoke_sessions() makes sure of
// that before it fills this body.
struct RevokeBody {
    std::string current_password;
    std::string target;
};
constexpr auto describe(json::Type<RevokeBody>) {
    using T = RevokeBody;
    return json::record("RevokeBody", json::field("current_password", &T::current_password),
                        json::field("target", &T::target));
}

struct PasswordBody {
    std::string current_password;
};
constexpr auto describe(json::Type<PasswordBody>) {
    return json::record("PasswordBody", json::field("current_password", &PasswordBody::current_password));
}

constexpr std::string_view profile_path = "/api/account/native/profile";
constexpr std::string_view change_callsign_path = "/api/account/native/change-callsign";
constexpr std::string_view change_password_path = "/api/account/native/change-password";
constexpr std::string_view email_request_path = "/api/account/native/change-email/request";
constexpr std::string_view email_confirm_path = "/api/account/native/change-email/confirm";
constexpr std::string_view sessions_path = "/api/account/native/sessions";
constexpr std::string_view revoke_path = "/api/account/native/sessions/revoke";
constexpr std::string_view deletion_proof_path = "/api/account/native/deletion-proof";
// Inclusive: a reply with 50 sessions is accepted, one with 51 is refused as a whole and not cut
// short.
constexpr std::size_t max_sessions = 50;

// A request with a JSON body; the token, when given, is checked by send().
template <class T, class Body>
AccountResult<T> with_body(const NativeAccountApi& api, web::HttpMethod method, std::string_view path,
                           const Body& body, std::optional<std::string_view> access_token) {
    // A body that can't be encoded ends the call here with the encoder's error, before any request
    // is made.
    auto encoded = encode_body(body);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    // T names the reply document and can't be deduced, so each caller states it; Body follows from
    // the argument.
    return request_document<T>(
        api, NativeAccountApi::Call{method, path, std::move(*encoded), access_token, api.time_limits().standard});
}

// A GET with an empty body. The token is a plain view and not an optional, so this helper can't be
// used for a call without one.
template <class T>
AccountResult<T> without_body(const NativeAccountApi& api, std::string_view path, std::string_view access_token) {
    return request_document<T>(
        api, NativeAccountApi::Call{web::HttpMethod::get, path, {}, access_token, api.time_limits().standard});
}

}  // namespace

AccountResult<NativeProfile> NativeAccountApi::profile(std::string_view access_token) const {
    auto profile = without_body<NativeProfile>(*this, profile_path, access_token);
    // The document can be well formed and still be unusable, for example with an empty callsign.
    // Errors of the request itself skip this test and are returned unchanged.
    if (profile && !profile->is_valid()) return std::unexpected(invalid_response());
    return profile;
}

AccountResult<NativeProfile> NativeAccountApi::update_profile(std::string_view access_token,
                                                              const NativeProfilePatch& patch) const {
    // Tests whether the fields are set, not what they hold: a flag set to false is a change and
    // gets through. An empty patch is refused without a request.
    if (!patch.avatar_preset_id && !patch.public_presence_opt_in && !patch.public_leaderboard_opt_in)
        return std::unexpected(NativeAccountError::InvalidRequest{"profile patch is empty"});
    ProfilePatchBody body{patch.avatar_preset_id, patch.public_presence_opt_in, patch.public_leaderboard_opt_in};
    auto reply = with_body<ProfileUpdatedResponse>(*this, web::HttpMethod::patch, profile_path, body, access_token);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Both versions are checked, the reply's here and the nested profile's in is_valid().
    if (reply->schema_version != 1 || reply->state != "profile_updated" || !reply->profile.is_valid())
        return std::unexpected(invalid_response());
    return std::move(reply->profile);
}

AccountResult<CallsignChangedResponse> NativeAccountApi::change_callsign(std::string_view access_token,
                                                                         std::string_view current_password,
                                                                         std::string_view next_callsign) const {
    ChangeCallsignBody body{std::string(current_password), std::string(next_callsign)};
    auto reply =
        with_body<CallsignChangedResponse>(*this, web::HttpMethod::post, change_callsign_path, body, access_token);
    // The test runs only on a successful reply; an error falls through to the return below. The
    // caller gets the whole document and not just the profile, because the new access token is in
    // it and would otherwise be lost.
    if (reply && (reply->schema_version != 1 || reply->state != "callsign_changed" ||
                  !is_usable_reply_token(reply->access_token, 32) || !reply->profile.is_valid())) {
        return std::unexpected(invalid_response());
    }
    return reply;
}

AccountResult<void> NativeAccountApi::change_password(std::string_view access_token, std::string_view current_password,
                                                      std::string_view next_password) const {
    ChangePasswordBody body{std::string(current_password), std::string(next_password)};
    // The result is handed over whole, error or reply, together with the state word that this
    // action must answer with.
    return checked_action(
        with_body<ActionResponse>(*this, web::HttpMethod::post, change_password_path, body, access_token),
        "password_changed");
}

AccountResult<EmailChangePendingResponse> NativeAccountApi::request_email_change(std::string_view access_token,
                                                                                 std::string_view current_password,
                                                                                 std::string_view next_email) const {
    EmailChangeBody body{std::string(current_password), std::string(next_email)};
    auto reply =
        with_body<EmailChangePendingResponse>(*this, web::HttpMethod::post, email_request_path, body, access_token);
    // A reply that asks for no confirmation by the new address is refused.
    // requires_current_approval is not tested, so the caller has to look at it.
    if (reply && (reply->schema_version != 1 || reply->state != "email_change_pending" ||
                  !reply->requires_new_confirmation)) {
        return std::unexpected(invalid_response());
    }
    return reply;
}

AccountResult<bool> NativeAccountApi::confirm_email_change(std::string_view confirmation_code) const {
    auto reply = with_body<ActionResponse>(*this, web::HttpMethod::post, email_confirm_path,
                                           CodeBody{std::string(confirmation_code)}, std::nullopt);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Both outcomes are successes: true means the address has changed, false that an approval was
    // recorded and the change is not complete. Callers must tell this false from an error.
    if (reply->schema_version == 1 && reply->state == "email_changed") return true;
    if (reply->schema_version == 1 && reply->state == "approval_recorded") return false;
    return std::unexpected(invalid_response());
}

AccountResult<std::vector<NativeDeviceSession>> NativeAccountApi::sessions(std::string_view access_token) const {
    auto reply = without_body<SessionsResponse>(*this, sessions_path, access_token);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (reply->schema_version != 1 || reply->sessions.size() > max_sessions) return std::unexpected(invalid_response());
    for (const auto& session : reply->sessions) {
        // One malformed handle refuses the whole list. Every handle that is returned has thus
        // passed the same test that revoke_sessions() applies to its target.
        if (!is_session_handle(session.handle)) return std::unexpected(invalid_response());
    }
    return std::move(reply->sessions);
}

AccountResult<void> NativeAccountApi::revoke_sessions(std::string_view access_token, std::string_view current_password,
                                                      std::string_view target) const {
    // Checked before the password is copied into a body, so a bad target never leads to a request.
    if (target != "all" && !is_session_handle(target))
        return std::unexpected(NativeAccountError::InvalidRequest{"invalid session target"});
    RevokeBody body{std::string(current_password), std::string(target)};
    return checked_action(with_body<ActionResponse>(*this, web::HttpMethod::post, revoke_path, body, access_token),
                          "sessions_revoked");
}

AccountResult<DeletionProofResponse> NativeAccountApi::deletion_proof(std::string_view access_token,
                                                                      std::string_view current_password) const {
    auto reply = with_body<DeletionProofResponse>(*this, web::HttpMethod::post, deletion_proof_path,
                                                  PasswordBody{std::string(current_password)}, access_token);
    // Both limits are inclusive: 22 and 128 characters pass, 21 and 129 do not. As above, a failed
    // request skips the test and keeps its own error.
    if (reply && (reply->schema_version != 1 || reply->state != "deletion_proof_created" ||
                  reply->proof.size() < 22 || reply->proof.size() > 128)) {
        return std::unexpected(invalid_response());
    }
    return reply;
}

}  // namespace zorv_client::auth
