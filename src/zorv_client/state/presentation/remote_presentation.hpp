// Remote events (smoke, crashes, projectile verdicts, structural strikes)
// that wait until the remote presentation reaches the tick at which the
// server reported them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_protocol/events.hpp"
#include "zorv_protocol/signals.hpp"

namespace zorv_client::state {

struct PendingRemotePresentationEvent {
    struct Smoke {
        std::string aircraft_id;
        std::uint32_t tick = 0;
        std::uint8_t smoke_kind = 0;
        std::int32_t height_above_ground_mm = 0;
        friend bool operator==(const Smoke&, const Smoke&) = default;
    };
    struct Crash {
        std::string aircraft_id;
        std::uint32_t tick = 0;
        friend bool operator==(const Crash&, const Crash&) = default;
    };
    struct ProjectileResolved {
        zorv_protocol::ProjectileResolvedSignal signal;
        std::uint32_t tick = 0;
        friend bool operator==(const ProjectileResolved&, const ProjectileResolved&) = default;
    };
    struct StructuralStrike {
        zorv_protocol::StructuralStrikeEvent strike;
        std::uint32_t tick = 0;
        friend bool operator==(const StructuralStrike&, const StructuralStrike&) = default;
    };
    std::variant<Smoke, Crash, ProjectileResolved, StructuralStrike> value;

    // The aircraft the event belongs to, and the tick at which it is presented.
    std::string_view aircraft_id() const;
    std::uint32_t tick() const;

    friend bool operator==(const PendingRemotePresentationEvent&, const PendingRemotePresentationEvent&) = default;
};

// Whether the remote presentation queues the event: not when it names an
// aircraft, object or other aircraft by an id that does not fit (firing it
// would find nothing the state holds). A queued strike keeps at most
// kMaxQueuedStrikeSections of its sections.
bool bound_remote_event(PendingRemotePresentationEvent& event);

// The events the server's records make for the remote presentation, or none
// where bound_remote_event would not queue them: made of what is queued
// only, so that no text or list of a record (an id, a strike's sections, as
// long as a frame may make them) is copied past what is kept.
std::optional<PendingRemotePresentationEvent> remote_crash_event(std::string_view aircraft_id, std::uint32_t tick);
std::optional<PendingRemotePresentationEvent> remote_verdict_event(const zorv_protocol::ProjectileResolvedSignal& signal,
                                                                   std::uint32_t tick);
std::optional<PendingRemotePresentationEvent> remote_strike_event(const zorv_protocol::StructuralStrikeEvent& strike,
                                                                  std::uint32_t tick);

}  // namespace zorv_client::state
