// The frames of the update downlink: a full session snapshot, one tick in
// full form, or one tick in compact movement form. The body of each frame is
// the tagged frame itself, with no envelope.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/events.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/signals.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_protocol {

// The full state of the session at one tick. An absent `world` is the
// default world; an absent `signaling` the empty block.
struct SessionSnapshot {
    std::string session_id;
    std::uint32_t tick = 0;
    SnapshotMemberList members;
    AircraftSnapshotList aircraft;
    WorldRuntimeSnapshot world;
    SessionSignalSnapshot signaling;
    friend bool operator==(const SessionSnapshot&, const SessionSnapshot&) = default;
};
constexpr auto describe(json::Type<SessionSnapshot>) {
    using S = SessionSnapshot;
    return json::record("SessionSnapshot", json::field("session_id", &S::session_id), json::field("tick", &S::tick),
                        json::field("members", &S::members), json::field("aircraft", &S::aircraft),
                        json::field("world", &S::world, json::defaulted),
                        json::field("signaling", &S::signaling, json::defaulted));
}

// One server tick in full form. Its `events` are required.
struct SessionReplicatedUpdate {
    std::string session_id;
    std::uint32_t tick = 0;
    AircraftSnapshotList aircraft;
    std::vector<AuthoritativeEvent> events;
    WorldRuntimeSnapshot world;
    SessionSignalUpdate signaling;
    friend bool operator==(const SessionReplicatedUpdate&, const SessionReplicatedUpdate&) = default;
};
constexpr auto describe(json::Type<SessionReplicatedUpdate>) {
    using U = SessionReplicatedUpdate;
    return json::record("SessionReplicatedUpdate", json::field("session_id", &U::session_id),
                        json::field("tick", &U::tick), json::field("aircraft", &U::aircraft),
                        json::field("events", &U::events), json::field("world", &U::world, json::defaulted),
                        json::field("signaling", &U::signaling, json::defaulted));
}

// One server tick in compact form, under one-letter keys; its event list
// may be left out.
struct SessionMovementUpdate {
    std::string session_id;
    std::uint32_t tick = 0;
    std::vector<AircraftMovementSnapshot> aircraft;
    std::vector<AuthoritativeEvent> events;
    friend bool operator==(const SessionMovementUpdate&, const SessionMovementUpdate&) = default;
};
constexpr auto describe(json::Type<SessionMovementUpdate>) {
    using M = SessionMovementUpdate;
    return json::record("SessionMovementUpdate", json::field("s", &M::session_id), json::field("t", &M::tick),
                        json::field("a", &M::aircraft), json::field("e", &M::events, json::defaulted));
}

struct UpdateDownlinkFrame {
    std::variant<SessionSnapshot, SessionReplicatedUpdate, SessionMovementUpdate> value;
    friend bool operator==(const UpdateDownlinkFrame&, const UpdateDownlinkFrame&) = default;
};
constexpr auto describe(json::Type<UpdateDownlinkFrame>) {
    return json::tagged_union("UpdateDownlinkFrame", &UpdateDownlinkFrame::value,
                              json::word<SessionSnapshot>("snapshot"), json::word<SessionReplicatedUpdate>("tick"),
                              json::word<SessionMovementUpdate>("movement"));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in update_frames_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::SessionSnapshot)
ZORV_JSON_EXTERN(zorv_protocol::SessionReplicatedUpdate)
ZORV_JSON_EXTERN(zorv_protocol::SessionMovementUpdate)
ZORV_JSON_EXTERN(zorv_protocol::UpdateDownlinkFrame)
