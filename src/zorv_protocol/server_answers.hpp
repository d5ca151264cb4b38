// The server's answers to the client's requests and to its sign-in:
// acknowledgements, rejections and the spawn records inside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_json/describe.hpp"
#include "zorv_protocol/reject_codes.hpp"

namespace zorv_protocol {

// The aircraft and place the server assigned to an accepted spawn.
struct SpawnAssignment {
    std::string aircraft_id;
    std::string field_id;
    std::string slot_id;
    std::optional<std::string> side_id;
    friend bool operator==(const SpawnAssignment&, const SpawnAssignment&) = default;
};
// `side_id` stands last and is the one defaulted field, so the array form may end after `slot_id`:
// three entries give an assignment without a side.
constexpr auto describe(json::Type<SpawnAssignment>) {
    return json::record("SpawnAssignment", json::field("aircraft_id", &SpawnAssignment::aircraft_id),
                        json::field("field_id", &SpawnAssignment::field_id),
                        json::field("slot_id", &SpawnAssignment::slot_id),
                        json::field("side_id", &SpawnAssignment::side_id, json::defaulted));
}

struct ServerAck {
    // Not marked defaulted below, so the array form must hold an entry for it, null for none. Test
    // it before matching the answer to a request.
    std::optional<std::string> correlation_id;
    std::string detail;
    // Present as a whole or not at all: when it is there, its aircraft, field and slot ids were
    // required to be there too.
    std::optional<SpawnAssignment> spawn_assignment;
    friend bool operator==(const ServerAck&, const ServerAck&) = default;
};
constexpr auto describe(json::Type<ServerAck>) {
    return json::record("ServerAck", json::field("correlation_id", &ServerAck::correlation_id),
                        json::field("detail", &ServerAck::detail),
                        json::field("spawn_assignment", &ServerAck::spawn_assignment, json::defaulted));
}

// The spawn-slot counts of one airfield, as in the world runtime snapshot.
struct SpawnFieldAvailability {
    std::string field_id;
    // The zeros only fill a value built in code. All five keys are required, so in a record that
    // was read a 0 is a count the server stated.
    std::uint32_t spawn_slot_capacity = 0;
    std::uint32_t available_spawn_slot_count = 0;
    std::uint32_t reserved_spawn_slot_count = 0;
    std::uint32_t occupied_spawn_slot_count = 0;
    friend bool operator==(const SpawnFieldAvailability&, const SpawnFieldAvailability&) = default;
};
constexpr auto describe(json::Type<SpawnFieldAvailability>) {
    using A = SpawnFieldAvailability;
    return json::record("SpawnFieldAvailability", json::field("field_id", &A::field_id),
                        json::field("spawn_slot_capacity", &A::spawn_slot_capacity),
                        json::field("available_spawn_slot_count", &A::available_spawn_slot_count),
                        json::field("reserved_spawn_slot_count", &A::reserved_spawn_slot_count),
                        json::field("occupied_spawn_slot_count", &A::occupied_spawn_slot_count));
}

// Why a spawn found no place on the requested airfield.
struct SpawnRejection {
    std::string field_id;
    std::optional<std::string> side_id;
    // The two flags are read independently. True here with false below is a valid pair: the
    // requested field is full, but not every field of the side is.
    bool selected_field_full = false;
    bool all_same_side_spawn_fields_full = false;
    // A rejection may come without the counts, so code that explains the refusal must manage with
    // the flags alone.
    std::optional<SpawnFieldAvailability> availability;
    friend bool operator==(const SpawnRejection&, const SpawnRejection&) = default;
};
constexpr auto describe(json::Type<SpawnRejection>) {
    return json::record("SpawnRejection", json::field("field_id", &SpawnRejection::field_id),
                        json::field("side_id", &SpawnRejection::side_id, json::defaulted),
                        json::field("selected_field_full", &SpawnRejection::selected_field_full),
                        json::field("all_same_side_spawn_fields_full",
                                    &SpawnRejection::all_same_side_spawn_fields_full),
                        json::field("availability", &SpawnRejection::availability, json::defaulted));
}

struct ServerReject {
    std::optional<std::string> correlation_id;
    // Any text is accepted, because ServerRejectCode::from_text never fails: a word not in
    // known_words, say "new_reason", becomes Kind::other and text() returns "new_reason"
    // unchanged. A reject built in code starts as Kind::other with the empty text.
    ServerRejectCode reason;
    std::optional<std::string> detail;
    std::optional<SpawnRejection> spawn_rejection;
    friend bool operator==(const ServerReject&, const ServerReject&) = default;
};
constexpr auto describe(json::Type<ServerReject>) {
    return json::record("ServerReject", json::field("correlation_id", &ServerReject::correlation_id),
                        json::field("reason", &ServerReject::reason),
                        json::field("detail", &ServerReject::detail, json::defaulted),
                        json::field("spawn_rejection", &ServerReject::spawn_rejection, json::defaulted));
}

// An avatar whose address is none is still an avatar: it differs from no
// avatar at all.
struct AccountAvatarSnapshot {
    std::optional<std::string> image_url;
    friend bool operator==(const AccountAvatarSnapshot&, const AccountAvatarSnapshot&) = default;
};
constexpr auto describe(json::Type<AccountAvatarSnapshot>) {
    return json::record("AccountAvatarSnapshot",
                        json::field("image_url", &AccountAvatarSnapshot::image_url, json::defaulted));
}

// The sign-in on this connection was accepted. `local_resume_token` is a
// secret: keep it out of logs.
struct ServerAuthenticationAck {
    std::optional<std::string> correlation_id;
    std::uint64_t account_id = 0;
    std::string handle_display;
    std::string handle_normalized;
    std::string client_version;
    // Held as the server's text and not parsed, so comparing two of these compares characters, not
    // moments.
    std::string authenticated_at;
    std::optional<std::string> local_resume_token;
    // There are two levels of none: without an avatar this optional is empty, while an avatar
    // without an address is a filled optional whose `image_url` is none. Test both before using
    // the address.
    std::optional<AccountAvatarSnapshot> avatar;
    friend bool operator==(const ServerAuthenticationAck&, const ServerAuthenticationAck&) = default;
};
constexpr auto describe(json::Type<ServerAuthenticationAck>) {
    using A = ServerAuthenticationAck;
    // The six fields before `local_resume_token` are required. The two defaulted ones stand last,
    // so the array form may leave them off.
    return json::record("ServerAuthenticationAck", json::field("correlation_id", &A::correlation_id),
                        json::field("account_id", &A::account_id), json::field("handle_display", &A::handle_display),
                        json::field("handle_normalized", &A::handle_normalized),
                        json::field("client_version", &A::client_version),
                        json::field("authenticated_at", &A::authenticated_at),
                        json::field("local_resume_token", &A::local_resume_token, json::defaulted),
                        json::field("avatar", &A::avatar, json::defaulted));
}

struct ServerAuthenticationReject {
    std::optional<std::string> correlation_id;
    // The same type as ServerReject::reason, but under the key "code"; once the member is picked,
    // both kinds of refusal can be handled by the same code.
    ServerRejectCode code;
    std::optional<std::string> detail;
    friend bool operator==(const ServerAuthenticationReject&, const ServerAuthenticationReject&) = default;
};
constexpr auto describe(json::Type<ServerAuthenticationReject>) {
    using R = ServerAuthenticationReject;
    return json::record("ServerAuthenticationReject", json::field("correlation_id", &R::correlation_id),
                        json::field("code", &R::code), json::field("detail", &R::detail, json::defaulted));
}

}  // namespace zorv_protocol
