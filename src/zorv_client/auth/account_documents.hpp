// The reply documents of the account service, each described once for the
// strict reader: a JSON object with no undeclared, repeated or missing
// required key (an optional key may be absent or null), or an array of all
// field values in the order below. Times are the service's texts, passed on
// unread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorv_json/describe.hpp"

namespace zorv_client::auth {

namespace json = zorv_protocol::json;

// The signed-in session: the bearer token, the token that renews it and the
// service's identifier of this device session.
struct AuthenticatedClientSession {
    // These three strings are filled by position in the client_session() methods below. Reordering
    // them here would still compile there and would silently swap the tokens.
    std::string access_token;
    std::string refresh_token;
    std::string client_session_id;
    friend bool operator==(const AuthenticatedClientSession&, const AuthenticatedClientSession&) = default;
};

enum class CallsignTrustState : std::uint8_t { provisional, permanent, neutral };
// The overload is chosen by the parameter's type alone; the parameter has no name because it
// carries no value that is used.
constexpr auto describe(json::Type<CallsignTrustState>) {
    // The quoted words are the texts in the document and are tied to the enumerators one by one.
    // An enumerator may be renamed freely, but changing a word changes the format, and a new
    // enumerator needs a word of its own here.
    return json::words("CallsignTrustState", json::word<CallsignTrustState::provisional>("provisional"),
                       json::word<CallsignTrustState::permanent>("permanent"),
                       json::word<CallsignTrustState::neutral>("neutral"));
}

// What stands between the account and play.
enum class AccountGate : std::uint8_t { ready, email_unconfirmed, callsign_claim_required };
constexpr auto describe(json::Type<AccountGate>) {
    return json::words("AccountGate", json::word<AccountGate::ready>("ready"),
                       json::word<AccountGate::email_unconfirmed>("email_unconfirmed"),
                       json::word<AccountGate::callsign_claim_required>("callsign_claim_required"));
}

// Each public setting comes as two flags, the opt-in and the effective one. Both are stored as
// sent and nothing here derives one from the other, so code that needs to know what applies must
// not look at the opt-in alone.
struct NativeTrust {
    bool email_verified = false;
    CallsignTrustState callsign_state = CallsignTrustState::provisional;
    // Empty both when the key is absent and when it is null; after reading, the two cases can't be
    // told apart.
    std::optional<std::string> callsign_lease_expires_at;
    bool public_presence_opt_in = false;
    bool public_presence_effective = false;
    bool public_leaderboard_opt_in = false;
    bool public_leaderboard_effective = false;
    friend bool operator==(const NativeTrust&, const NativeTrust&) = default;
};
constexpr auto describe(json::Type<NativeTrust>) {
    using T = NativeTrust;
    // The order of the fields is part of the format, because a document sent as an array is
    // matched by position. Swapping two of the bool fields would still compile and still read such
    // an array, but with the values exchanged.
    return json::closed(json::record("NativeTrust", json::field("email_verified", &T::email_verified),
                                     json::field("callsign_state", &T::callsign_state),
                                     json::field("callsign_lease_expires_at", &T::callsign_lease_expires_at),
                                     json::field("public_presence_opt_in", &T::public_presence_opt_in),
                                     json::field("public_presence_effective", &T::public_presence_effective),
                                     json::field("public_leaderboard_opt_in", &T::public_leaderboard_opt_in),
                                     json::field("public_leaderboard_effective", &T::public_leaderboard_effective)));
}

// An e-mail change that was asked for and is not complete.
struct PendingEmailChange {
    // The same two flags and expiry as in EmailChangePendingResponse, but nested in the account's
    // actions and therefore without a schema version or state.
    bool requires_current_approval = false;
    bool requires_new_confirmation = false;
    // Not optional, so a pending change that comes without its expiry is refused instead of being
    // read with an empty text.
    std::string expires_at;
    friend bool operator==(const PendingEmailChange&, const PendingEmailChange&) = default;
};
constexpr auto describe(json::Type<PendingEmailChange>) {
    using T = PendingEmailChange;
    return json::closed(json::record("PendingEmailChange",
                                     json::field("requires_current_approval", &T::requires_current_approval),
                                     json::field("requires_new_confirmation", &T::requires_new_confirmation),
                                     json::field("expires_at", &T::expires_at)));
}

// What the account must or may do next.
struct NativeAccountActions {
    // A default-built value says ready, which looks like an open gate. Only a value filled from a
    // reply tells how the account really stands.
    AccountGate account_gate = AccountGate::ready;
    std::optional<std::string> confirmation_resend_available_at;
    std::optional<std::string> callsign_change_available_at;
    // Empty means that no change is pending. When the object is there, it is read by its own
    // description, so its three keys are all required although the object as a whole is not.
    std::optional<PendingEmailChange> pending_email_change;
    friend bool operator==(const NativeAccountActions&, const NativeAccountActions&) = default;
};
constexpr auto describe(json::Type<NativeAccountActions>) {
    using T = NativeAccountActions;
    return json::closed(
        json::record("NativeAccountActions", json::field("account_gate", &T::account_gate),
                     json::field("confirmation_resend_available_at", &T::confirmation_resend_available_at),
                     json::field("callsign_change_available_at", &T::callsign_change_available_at),
                     json::field("pending_email_change", &T::pending_email_change)));
}

// The reply to login and signup.
struct NativeAuthenticatedAccount {
    // Zero is the value of an unfilled document. The description only stores the number; comparing
    // it with the supported version is left to the code that receives the document, as
    // NativeProfile::is_valid() does for the profile.
    std::uint8_t schema_version = 0;
    // Kept as text and not as an enum, so the description itself accepts any word here; whether it
    // is the expected one has to be checked after reading.
    std::string state;
    std::string account_id;
    std::string callsign;
    std::string access_token;
    std::string access_token_expires_at;
    std::string refresh_token;
    std::string refresh_token_expires_at;
    std::string client_session_id;
    NativeTrust trust;
    NativeAccountActions actions;
    // A field of the same name also sits in `actions`. The two are read separately and nothing
    // here makes them agree.
    std::optional<std::string> confirmation_resend_available_at;

    // Copies the three strings by position, so their order must follow the members of
    // AuthenticatedClientSession. The expiry times, trust and actions don't go along: take them
    // from this document before it is dropped.
    AuthenticatedClientSession client_session() const { return {access_token, refresh_token, client_session_id}; }
    friend bool operator==(const NativeAuthenticatedAccount&, const NativeAuthenticatedAccount&) = default;
};
constexpr auto describe(json::Type<NativeAuthenticatedAccount>) {
    using T = NativeAuthenticatedAccount;
    return json::closed(json::record(
        "NativeAuthenticatedAccount", json::field("schema_version", &T::schema_version),
        json::field("state", &T::state), json::field("account_id", &T::account_id),
        json::field("callsign", &T::callsign), json::field("access_token", &T::access_token),
        json::field("access_token_expires_at", &T::access_token_expires_at),
        json::field("refresh_token", &T::refresh_token),
        json::field("refresh_token_expires_at", &T::refresh_token_expires_at),
        json::field("client_session_id", &T::client_session_id), json::field("trust", &T::trust),
        json::field("actions", &T::actions),
        json::field("confirmation_resend_available_at", &T::confirmation_resend_available_at)));
}

// The reply to refresh.
struct NativeRefreshedAccount {
    // The login reply without account_id, callsign and the outer confirmation_resend_available_at.
    // Whoever needs the account's id or callsign after a refresh must have kept them from before.
    std::uint8_t schema_version = 0;
    std::string state;
    std::string access_token;
    std::string access_token_expires_at;
    std::string refresh_token;
    std::string refresh_token_expires_at;
    std::string client_session_id;
    NativeTrust trust;
    NativeAccountActions actions;

    // The reply has its own refresh token and session identifier beside the access token, so the
    // session is built whole from this one document and not merged with older values.
    AuthenticatedClientSession client_session() const { return {access_token, refresh_token, client_session_id}; }
    friend bool operator==(const NativeRefreshedAccount&, const NativeRefreshedAccount&) = default;
};
constexpr auto describe(json::Type<NativeRefreshedAccount>) {
    using T = NativeRefreshedAccount;
    return json::closed(json::record(
        "NativeRefreshedAccount", json::field("schema_version", &T::schema_version), json::field("state", &T::state),
        json::field("access_token", &T::access_token),
        json::field("access_token_expires_at", &T::access_token_expires_at),
        json::field("refresh_token", &T::refresh_token),
        json::field("refresh_token_expires_at", &T::refresh_token_expires_at),
        json::field("client_session_id", &T::client_session_id), json::field("trust", &T::trust),
        json::field("actions", &T::actions)));
}

// The reply to confirm.
struct ConfirmationResponse {
    std::uint8_t schema_version = 0;
    std::string state;
    // A confirm reply is complete without trust, so test this before reading it; an empty value
    // says nothing about the account's trust.
    std::optional<NativeTrust> trust;
    friend bool operator==(const ConfirmationResponse&, const ConfirmationResponse&) = default;
};
constexpr auto describe(json::Type<ConfirmationResponse>) {
    using T = ConfirmationResponse;
    return json::closed(json::record("ConfirmationResponse", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state), json::field("trust", &T::trust)));
}

// The reply to logout.
struct LogoutResponse {
    std::uint8_t schema_version = 0;
    // False until filled. The key is required, so after a successful read a false here was really
    // sent by the service.
    bool revoked = false;
    friend bool operator==(const LogoutResponse&, const LogoutResponse&) = default;
};
constexpr auto describe(json::Type<LogoutResponse>) {
    using T = LogoutResponse;
    // The object {"schema_version":1,"revoked":true} and the array [1,true] describe the same
    // reply.
    return json::closed(json::record("LogoutResponse", json::field("schema_version", &T::schema_version),
                                     json::field("revoked", &T::revoked)));
}

// The reply to callsign_availability.
struct CallsignAvailability {
    std::uint8_t schema_version = 0;
    std::string state;
    std::string callsign;
    // Independent of `suggestions` as far as reading goes: neither field is checked against the
    // other.
    bool available = false;
    // The list may be empty, but its key may not be missing, since the field is not optional.
    std::vector<std::string> suggestions;
    friend bool operator==(const CallsignAvailability&, const CallsignAvailability&) = default;
};
constexpr auto describe(json::Type<CallsignAvailability>) {
    using T = CallsignAvailability;
    return json::closed(json::record("CallsignAvailability", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state), json::field("callsign", &T::callsign),
                                     json::field("available", &T::available),
                                     json::field("suggestions", &T::suggestions)));
}

// The acknowledgement of an action: `state` is the action word.
struct ActionResponse {
    std::uint8_t schema_version = 0;
    // One shape serves several actions, so a reply to the wrong action would read without error.
    // The calls in NativeAccountApi therefore compare this word with their own, for example
    // "password_changed" or "sessions_revoked".
    std::string state;
    friend bool operator==(const ActionResponse&, const ActionResponse&) = default;
};
constexpr auto describe(json::Type<ActionResponse>) {
    using T = ActionResponse;
    return json::closed(json::record("ActionResponse", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state)));
}

// The signed-in player's profile.
struct NativeProfile {
    // The profile has its own version even when it is nested in another reply. Such a reply holds
    // two versions, and both need a check: the outer one by the caller, this one through
    // is_valid().
    std::uint8_t schema_version = 0;
    std::string email;
    std::string callsign;
    std::string avatar_preset_id;
    NativeTrust trust;
    NativeAccountActions actions;

    // Schema version 1 and e-mail, callsign and avatar all non-empty.
    bool is_valid() const;
    friend bool operator==(const NativeProfile&, const NativeProfile&) = default;
};
constexpr auto describe(json::Type<NativeProfile>) {
    using T = NativeProfile;
    return json::closed(json::record("NativeProfile", json::field("schema_version", &T::schema_version),
                                     json::field("email", &T::email), json::field("callsign", &T::callsign),
                                     json::field("avatar_preset_id", &T::avatar_preset_id),
                                     json::field("trust", &T::trust), json::field("actions", &T::actions)));
}

// The reply to a profile patch. It brings the whole profile and not only the changed settings, so
// update_profile() can return the new state without a second request.
struct ProfileUpdatedResponse {
    std::uint8_t schema_version = 0;
    std::string state;
    NativeProfile profile;
    friend bool operator==(const ProfileUpdatedResponse&, const ProfileUpdatedResponse&) = default;
};
constexpr auto describe(json::Type<ProfileUpdatedResponse>) {
    using T = ProfileUpdatedResponse;
    return json::closed(json::record("ProfileUpdatedResponse", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state), json::field("profile", &T::profile)));
}

struct CallsignChangedResponse {
    std::uint8_t schema_version = 0;
    std::string state;
    NativeProfile profile;
    // A new access token for the running session.
    std::string access_token;
    // No refresh token or session identifier comes with the new access token, so this reply can't
    // replace a whole AuthenticatedClientSession; the other two values have to be kept.
    std::string access_token_expires_at;
    friend bool operator==(const CallsignChangedResponse&, const CallsignChangedResponse&) = default;
};
constexpr auto describe(json::Type<CallsignChangedResponse>) {
    using T = CallsignChangedResponse;
    return json::closed(json::record("CallsignChangedResponse", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state), json::field("profile", &T::profile),
                                     json::field("access_token", &T::access_token),
                                     json::field("access_token_expires_at", &T::access_token_expires_at)));
}

// The reply to an e-mail change request. request_email_change() refuses it when
// requires_new_confirmation is false, while requires_current_approval may have either value and
// tells the caller whether the current address has a part to play.
struct EmailChangePendingResponse {
    std::uint8_t schema_version = 0;
    std::string state;
    bool requires_current_approval = false;
    bool requires_new_confirmation = false;
    std::string expires_at;
    friend bool operator==(const EmailChangePendingResponse&, const EmailChangePendingResponse&) = default;
};
constexpr auto describe(json::Type<EmailChangePendingResponse>) {
    using T = EmailChangePendingResponse;
    return json::closed(json::record("EmailChangePendingResponse", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state),
                                     json::field("requires_current_approval", &T::requires_current_approval),
                                     json::field("requires_new_confirmation", &T::requires_new_confirmation),
                                     json::field("expires_at", &T::expires_at)));
}

// One device on which the account is signed in.
struct NativeDeviceSession {
    // 8-4-4-4-12 hexadecimal digits with hyphens.
    std::string handle;
    // Empty when the device has no label, so code that shows the list needs another text for it.
    std::optional<std::string> label;
    std::string client_version;
    std::string created_at;
    std::string last_used_at;
    // The sign-in that made the request.
    bool current = false;
    friend bool operator==(const NativeDeviceSession&, const NativeDeviceSession&) = default;
};
constexpr auto describe(json::Type<NativeDeviceSession>) {
    using T = NativeDeviceSession;
    return json::closed(json::record("NativeDeviceSession", json::field("handle", &T::handle),
                                     json::field("label", &T::label), json::field("client_version", &T::client_version),
                                     json::field("created_at", &T::created_at),
                                     json::field("last_used_at", &T::last_used_at), json::field("current", &T::current)));
}

// An empty list reads without error. The upper limit on the number of sessions and the form of
// each handle are not part of the description; NativeAccountApi::sessions() checks them after
// reading.
struct SessionsResponse {
    std::uint8_t schema_version = 0;
    std::vector<NativeDeviceSession> sessions;
    friend bool operator==(const SessionsResponse&, const SessionsResponse&) = default;
};
constexpr auto describe(json::Type<SessionsResponse>) {
    using T = SessionsResponse;
    return json::closed(json::record("SessionsResponse", json::field("schema_version", &T::schema_version),
                                     json::field("sessions", &T::sessions)));
}

// A verification code for a deletion request, with its expiry.
struct DeletionProofResponse {
    std::uint8_t schema_version = 0;
    std::string state;
    // The description takes a text of any length; deletion_proof() narrows it to 22 to 128
    // characters before the caller sees it.
    std::string proof;
    std::string expires_at;
    friend bool operator==(const DeletionProofResponse&, const DeletionProofResponse&) = default;
};
constexpr auto describe(json::Type<DeletionProofResponse>) {
    using T = DeletionProofResponse;
    return json::closed(json::record("DeletionProofResponse", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state), json::field("proof", &T::proof),
                                     json::field("expires_at", &T::expires_at)));
}

// The body of a rejected request.
struct ApiErrorDocument {
    // All four fields are required, so an error body that lacks the code or the message, or adds a
    // key, doesn't count as this document.
    std::uint8_t schema_version = 0;
    std::string state;
    std::string code;
    std::string message;
    friend bool operator==(const ApiErrorDocument&, const ApiErrorDocument&) = default;
};
constexpr auto describe(json::Type<ApiErrorDocument>) {
    using T = ApiErrorDocument;
    return json::closed(json::record("ApiErrorDocument", json::field("schema_version", &T::schema_version),
                                     json::field("state", &T::state), json::field("code", &T::code),
                                     json::field("message", &T::message)));
}

}  // namespace zorv_client::auth
