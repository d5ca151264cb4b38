// The reason code of the server's refusals: one of the known words, or any
// other text kept exactly as the server sent it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

class ServerRejectCode {
public:
    // The known codes in wire order; `other` is the catch-all.
    enum class Kind : std::uint8_t {
        auth_required,
        access_token_missing,
        access_token_expired,
        access_token_revoked,
        access_token_invalid,
        email_unconfirmed,
        account_disabled,
        client_update_required,
        protocol_version_unsupported,
        auth_service_unavailable,
        callsign_invalid,
        callsign_unavailable,
        resume_token_invalid,
        username_password_reserved,
        session_closed,
        join_denied,
        account_already_online,
        arena_full,
        making_room,
        bot_target_stale,
        bot_target_mismatch,
        field_full,
        other,
    };

    static constexpr std::array<std::string_view, 22> known_words = {
        "auth_required",
        "access_token_missing",
        "access_token_expired",
        "access_token_revoked",
        "access_token_invalid",
        "email_unconfirmed",
        "account_disabled",
        "client_update_required",
        "protocol_version_unsupported",
        "auth_service_unavailable",
        "callsign_invalid",
        "callsign_unavailable",
        "resume_token_invalid",
        "username_password_reserved",
        "session_closed",
        "join_denied",
        "account_already_online",
        "arena_full",
        "making_room",
        "bot_target_stale",
        "bot_target_mismatch",
        "field_full",
    };

    // The catch-all holding the empty text.
    ServerRejectCode() = default;
    // A known code; `Kind::other` gives the catch-all with the empty text.
    ServerRejectCode(Kind kind) : kind_(kind) {}

    // The known code whose word equals `text` exactly, otherwise the
    // catch-all keeping `text` unchanged. Never fails.
    static ServerRejectCode from_text(std::string_view text);

    Kind kind() const { return kind_; }
    // The word of a known code, or the kept text of the catch-all.
    std::string_view text() const;
    // True when `pattern` occurs in `text()` (always for the empty pattern).
    bool contains(std::string_view pattern) const;

    friend bool operator==(const ServerRejectCode&, const ServerRejectCode&) = default;

private:
    Kind kind_ = Kind::other;
    std::string other_;  // only for Kind::other
};

constexpr auto describe(json::Type<ServerRejectCode>) {
    return json::text_value<ServerRejectCode>(
        "ServerRejectCode", &ServerRejectCode::from_text,
        +[](const ServerRejectCode& code) { return code.text(); });
}

}  // namespace zorv_protocol
