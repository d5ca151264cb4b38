/*
 * Builds each reply document by joining raw string literals around the few values that vary. The
 * functions keep no state and see nothing of a request, so the same arguments give the same text.
 * Smaller objects nest in larger ones: trust() and actions() go into profile() and the sign-in
 * replies, and profile() goes whole into the replies to a profile or callsign change. The header's
 * shared constants and callers' words pass through quoted(); the other values stand in the
 * literals as finished JSON.
 */
#include "account_replies.hpp"

namespace zorv_tools::account_replies {

namespace {

// A JSON string: quote, backslash and control bytes escaped.
std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test below
        // 0x20 and index hex out of range; the unsigned copy prevents that.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string trust() {
    return R"({"email_verified":true,"callsign_state":"permanent","callsign_lease_expires_at":null,)"
           R"("public_presence_opt_in":true,"public_presence_effective":true,)"
           R"("public_leaderboard_opt_in":false,"public_leaderboard_effective":false})";
}

std::string actions() {
    return R"({"account_gate":"ready","confirmation_resend_available_at":null,)"
           R"("callsign_change_available_at":"2030-01-01T00:00:00Z","pending_email_change":null})";
}

// Embedded with its own schema_version in profile_updated() and callsign_changed(), so a change
// here alters those replies too.
std::string profile() {
    return R"({"schema_version":1,"email":"pilot@example.test","callsign":"Red_Baron",)"
           R"("avatar_preset_id":"falcon","trust":)" +
           trust() + R"(,"actions":)" + actions() + "}";
}

// confirmation_resend_available_at occurs twice, first inside actions and then at the top level,
// so a text search for the key finds the nested one first.
std::string authenticated() {
    return R"({"schema_version":1,"state":"authenticated","account_id":"42","callsign":"Red_Baron",)"
           R"("access_token":)" +
           quoted(access_token) + R"(,"access_token_expires_at":"2030-01-01T00:15:00Z","refresh_token":)" +
           quoted(refresh_token) + R"(,"refresh_token_expires_at":"2030-02-01T00:00:00Z","client_session_id":"7",)"
           R"("trust":)" +
           trust() + R"(,"actions":)" + actions() + R"(,"confirmation_resend_available_at":null})";
}

// Carries the same tokens and session id as authenticated(), so a test that must see tokens change
// has to script its own reply.
std::string refreshed() {
    return R"({"schema_version":1,"state":"refreshed","access_token":)" + quoted(access_token) +
           R"(,"access_token_expires_at":"2030-01-01T00:15:00Z","refresh_token":)" + quoted(refresh_token) +
           R"(,"refresh_token_expires_at":"2030-02-01T00:00:00Z","client_session_id":"7","trust":)" + trust() +
           R"(,"actions":)" + actions() + "}";
}

std::string logout() { return R"({"schema_version":1,"revoked":true})"; }

std::string confirmation() {
    return R"({"schema_version":1,"state":"confirmation_complete","trust":)" + trust() + "}";
}

std::string callsign_availability() {
    return R"({"schema_version":1,"state":"callsign_availability","callsign":"Red_Baron","available":false,)"
           R"("suggestions":["Red_Baron1","Red-Baron","RedBaron_7"]})";
}

std::string action(std::string_view word) { return R"({"schema_version":1,"state":)" + quoted(word) + "}"; }

std::string profile_updated() {
    return R"({"schema_version":1,"state":"profile_updated","profile":)" + profile() + "}";
}

// Brings an access token but no refresh token, unlike the sign-in replies.
std::string callsign_changed() {
    return R"({"schema_version":1,"state":"callsign_changed","profile":)" + profile() + R"(,"access_token":)" +
           quoted(access_token) + R"(,"access_token_expires_at":"2030-01-01T00:15:00Z"})";
}

std::string email_change_pending() {
    return R"({"schema_version":1,"state":"email_change_pending","requires_current_approval":true,)"
           R"("requires_new_confirmation":true,"expires_at":"2030-01-02T00:00:00Z"})";
}

// The two entries differ on purpose-relevant points: one is current with a label, the other is not
// current, has a null label and writes its handle in upper-case hex.
std::string sessions() {
    return R"({"schema_version":1,"sessions":[{"handle":)" + quoted(session_handle) +
           R"(,"label":"ZORV macos","client_version":"v0.3.2","created_at":"2030-01-01T00:00:00Z",)"
           R"("last_used_at":"2030-01-01T01:00:00Z","current":true},)"
           R"({"handle":"9C4B2D1E-0A3F-4B5C-8D7E-6F5A4B3C2D1E","label":null,"client_version":"v0.3.1",)"
           R"("created_at":"2029-12-01T00:00:00Z","last_used_at":"2029-12-24T00:00:00Z","current":false}]})";
}

std::string deletion_proof() {
    return R"({"schema_version":1,"state":"deletion_proof_created","proof":"proof-0123456789abcdefghij",)"
           R"("expires_at":"2030-01-01T01:00:00Z"})";
}

// Unlike the account service's documents, this one has no schema_version and no expiry times.
std::string exchange_authenticated() {
    return R"({"state":"authenticated","code":null,"access_token":)" + quoted(access_token) +
           R"(,"refresh_token":)" + quoted(refresh_token) + R"(,"client_session_id":"7"})";
}

std::string error_document(std::string_view code, std::string_view message) {
    return R"({"schema_version":1,"state":"rejected","code":)" + quoted(code) + R"(,"message":)" + quoted(message) +
           "}";
}

}  // namespace zorv_tools::account_replies
