// The signal blocks of the update lane: what a snapshot states about the
// roster, the aircraft and the scores, and what happened in one tick as
// identity, lifecycle and combat signals, feed lines and score rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_protocol/events.hpp"
#include "zorv_protocol/feed.hpp"
#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_protocol {

// ---------------------------------------------------------- combat signals

enum class CombatWeaponKind : std::uint8_t { primary, secondary };
constexpr auto describe(json::Type<CombatWeaponKind>) {
    return json::words("CombatWeaponKind", json::word<CombatWeaponKind::primary>("primary"),
                       json::word<CombatWeaponKind::secondary>("secondary"));
}
// The weapon as combat lines show it: "Primary", "Secondary".
constexpr std::string_view display_name(CombatWeaponKind weapon) {
    // `primary` is 0 and `secondary` 1, and the names follow that order. A third weapon needs a
    // third name here, or the index would run past the end.
    constexpr std::array<std::string_view, 2> names{"Primary", "Secondary"};
    return names[static_cast<std::size_t>(weapon)];
}

enum class ProjectileOutcomeKind : std::uint8_t { aircraft_impact, static_impact, terrain_impact, expired, denied };
constexpr auto describe(json::Type<ProjectileOutcomeKind>) {
    return json::words("ProjectileOutcomeKind", json::word<ProjectileOutcomeKind::aircraft_impact>("aircraft_impact"),
                       json::word<ProjectileOutcomeKind::static_impact>("static_impact"),
                       json::word<ProjectileOutcomeKind::terrain_impact>("terrain_impact"),
                       json::word<ProjectileOutcomeKind::expired>("expired"),
                       json::word<ProjectileOutcomeKind::denied>("denied"));
}

struct WeaponFiredSignal {
    std::string aircraft_id;
    CombatWeaponKind weapon = CombatWeaponKind::primary;
    friend bool operator==(const WeaponFiredSignal&, const WeaponFiredSignal&) = default;
};
constexpr auto describe(json::Type<WeaponFiredSignal>) {
    return json::record("WeaponFiredSignal", json::field("aircraft_id", &WeaponFiredSignal::aircraft_id),
                        json::field("weapon", &WeaponFiredSignal::weapon));
}

// How a projectile ended. The client finds its own predicted projectile by
// aircraft, weapon and `client_shot_id`.
struct ProjectileResolvedSignal {
    std::string aircraft_id;
    CombatWeaponKind weapon = CombatWeaponKind::primary;
    // None and 0 differ: none means that the signal names no shot, so test the optional before
    // looking for a prediction.
    std::optional<std::uint32_t> client_shot_id;
    ProjectileOutcomeKind outcome = ProjectileOutcomeKind::aircraft_impact;
    // Nothing here ties the point to `outcome`, so test it even for the impact outcomes, and don't
    // take none for the origin.
    std::optional<FixedVec3> impact_point;
    friend bool operator==(const ProjectileResolvedSignal&, const ProjectileResolvedSignal&) = default;
};
constexpr auto describe(json::Type<ProjectileResolvedSignal>) {
    using P = ProjectileResolvedSignal;
    return json::record("ProjectileResolvedSignal", json::field("aircraft_id", &P::aircraft_id),
                        json::field("weapon", &P::weapon),
                        json::field("client_shot_id", &P::client_shot_id, json::defaulted),
                        json::field("outcome", &P::outcome),
                        json::field("impact_point", &P::impact_point, json::defaulted));
}

struct StaticTargetHitSignal {
    std::string aircraft_id;
    std::string target_id;
    // Plain text and not an enum, so a kind of target without a name in the client is still read
    // and kept.
    std::string target_kind;
    std::optional<std::string> field_id;
    std::optional<std::string> service_slot_id;
    // Optional so that none stays apart from index 0.
    std::optional<std::uint16_t> service_slot_index;
    std::optional<std::uint16_t> packed_target_key;
    FixedVec3 impact_point;
    friend bool operator==(const StaticTargetHitSignal&, const StaticTargetHitSignal&) = default;
};
constexpr auto describe(json::Type<StaticTargetHitSignal>) {
    using S = StaticTargetHitSignal;
    using json::defaulted;
    using json::field;
    // The four defaulted fields stand before the required `impact_point`, so the array form can't
    // leave them off its end and needs an entry for each.
    return json::record("StaticTargetHitSignal", field("aircraft_id", &S::aircraft_id),
                        field("target_id", &S::target_id), field("target_kind", &S::target_kind),
                        field("field_id", &S::field_id, defaulted),
                        field("service_slot_id", &S::service_slot_id, defaulted),
                        field("service_slot_index", &S::service_slot_index, defaulted),
                        field("packed_target_key", &S::packed_target_key, defaulted),
                        field("impact_point", &S::impact_point));
}

// The static hit and the structural strike, the two largest signals by far,
// are boxed so that they do not size every other signal: a tick update may
// hold hundreds of thousands of signals.
struct CombatSignal {
    // A variant takes the room of its largest alternative in every element, so a new large signal
    // should be boxed too. Code that asks for a boxed one must name
    // json::Boxed<StaticTargetHitSignal>, not the bare record. A signal built without a value
    // holds the first alternative, WeaponFiredSignal.
    std::variant<WeaponFiredSignal, ProjectileResolvedSignal, json::Boxed<StaticTargetHitSignal>,
                 json::Boxed<StructuralStrikeEvent>, DamageAppliedEvent, KillConfirmedEvent, AssistCreditedEvent>
        value;
    friend bool operator==(const CombatSignal&, const CombatSignal&) = default;
};
constexpr auto describe(json::Type<CombatSignal>) {
    // Each word names its alternative by the type exactly as it stands in the variant, box
    // included, so boxing or unboxing a signal means changing both lists.
    return json::tagged_union("CombatSignal", &CombatSignal::value, json::word<WeaponFiredSignal>("weapon_fired"),
                              json::word<ProjectileResolvedSignal>("projectile_resolved"),
                              json::word<json::Boxed<StaticTargetHitSignal>>("static_target_hit"),
                              json::word<json::Boxed<StructuralStrikeEvent>>("structural_strike"),
                              json::word<DamageAppliedEvent>("damage_applied"),
                              json::word<KillConfirmedEvent>("kill_confirmed"),
                              json::word<AssistCreditedEvent>("assist_credited"));
}

// ------------------------------------------------ identity and lifecycle

// A roster change; every alternative carries the member's whole record.
struct IdentitySignal {
    // The values are the indices of the variant below: 0 joined, 1 updated, 2 left. A new change
    // needs an enumerator, an alternative at the same position and a word in describe.
    enum class Change : std::uint8_t { member_joined, member_updated, member_left };
    // One type three times, so the index alone tells the changes apart. Assigning a bare record or
    // calling std::get by type does not compile; choose by index instead, as in
    // value.emplace<2>(record), which makes a `member_left`.
    std::variant<SessionMemberSnapshot, SessionMemberSnapshot, SessionMemberSnapshot> value;

    Change change() const { return static_cast<Change>(value.index()); }
    const SessionMemberSnapshot& member() const {
        // The lambda's explicit return type matters: without it the lambda would return a copy,
        // and member() a reference to a dead temporary. As it is, the reference points into
        // `value` and lasts until the signal is changed or destroyed.
        return std::visit([](const SessionMemberSnapshot& m) -> const SessionMemberSnapshot& { return m; }, value);
    }
    friend bool operator==(const IdentitySignal&, const IdentitySignal&) = default;
};
constexpr auto describe(json::Type<IdentitySignal>) {
    // The words are tied to Change enumerators because the type would fit all three alternatives
    // alike: "member_left" is 2, the third one.
    return json::tagged_union("IdentitySignal", &IdentitySignal::value,
                              json::word<IdentitySignal::Change::member_joined>("member_joined"),
                              json::word<IdentitySignal::Change::member_updated>("member_updated"),
                              json::word<IdentitySignal::Change::member_left>("member_left"));
}

struct LifecycleSignal {
    // Four different types, so here, unlike in IdentitySignal, the type itself tells what
    // happened.
    std::variant<AircraftSpawnedEvent, AircraftDespawnedEvent, FatalityRecordedEvent, AircraftCrashedEvent> value;
    friend bool operator==(const LifecycleSignal&, const LifecycleSignal&) = default;
};
constexpr auto describe(json::Type<LifecycleSignal>) {
    return json::tagged_union("LifecycleSignal", &LifecycleSignal::value,
                              json::word<AircraftSpawnedEvent>("aircraft_spawned"),
                              json::word<AircraftDespawnedEvent>("aircraft_despawned"),
                              json::word<FatalityRecordedEvent>("fatality_recorded"),
                              json::word<AircraftCrashedEvent>("aircraft_crashed"));
}

// ------------------------------------------------------------ signal blocks

// The signal block of a full snapshot: the current situation.
struct SessionSignalSnapshot {
    // Whole member records, where the same key of SessionSignalUpdate holds changes. The two
    // blocks share key names, but of the shared lists only `member_stats` has the same row type in
    // both.
    std::vector<SessionMemberSnapshot> identity;
    std::vector<AircraftLifecycleSnapshot> lifecycle;
    std::vector<AircraftCombatSnapshot> combat;
    std::vector<SessionMemberStatsSnapshot> member_stats;
    friend bool operator==(const SessionSignalSnapshot&, const SessionSignalSnapshot&) = default;
};
constexpr auto describe(json::Type<SessionSignalSnapshot>) {
    using S = SessionSignalSnapshot;
    // The first three lists are required even when empty. A missing `member_stats` gives an empty
    // list, so it can't be told from one sent empty.
    return json::record("SessionSignalSnapshot", json::field("identity", &S::identity),
                        json::field("lifecycle", &S::lifecycle), json::field("combat", &S::combat),
                        json::field("member_stats", &S::member_stats, json::defaulted));
}

// The signal block of one tick: what happened in it.
struct SessionSignalUpdate {
    // The lists are separate, so an entry's position says nothing about its order against another
    // list's: not, for instance, whether a spawn came before a shot in the same tick.
    std::vector<IdentitySignal> identity;
    std::vector<LifecycleSignal> lifecycle;
    std::vector<CombatSignal> combat;
    std::vector<FeedMessage> feed;
    std::vector<SessionMemberStatsSnapshot> member_stats;
    friend bool operator==(const SessionSignalUpdate&, const SessionSignalUpdate&) = default;
};
constexpr auto describe(json::Type<SessionSignalUpdate>) {
    using S = SessionSignalUpdate;
    // `feed` and `member_stats` stand last and are defaulted, so a tick with neither may leave
    // both off.
    return json::record("SessionSignalUpdate", json::field("identity", &S::identity),
                        json::field("lifecycle", &S::lifecycle), json::field("combat", &S::combat),
                        json::field("feed", &S::feed, json::defaulted),
                        json::field("member_stats", &S::member_stats, json::defaulted));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in signals_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::SessionSignalSnapshot)
ZORV_JSON_EXTERN(zorv_protocol::SessionSignalUpdate)
