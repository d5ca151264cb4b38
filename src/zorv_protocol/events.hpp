// The events that the server decided in a tick (AuthoritativeEvent) and
// their payload records, which the combat and lifecycle signals carry too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_protocol {

// ------------------------------------------------------------ damage source

// Who dealt one application of damage: an aircraft, or the world.
struct DamageSource {
    // The id is required whenever the source is an aircraft. It sits inside this alternative, so a
    // world source has no id to fill in or ignore.
    struct Aircraft {
        std::string aircraft_id;
        friend bool operator==(const Aircraft&, const Aircraft&) = default;
    };
    // Carries no data, so two world sources compare equal. Being a type of its own keeps it apart
    // from an aircraft whose id is empty.
    struct World {
        friend bool operator==(const World&, const World&) = default;
    };
    // Aircraft comes first, so a default-built DamageSource is an aircraft with an empty id, not
    // the world. Swapping the two would change that default, also inside a default
    // DamageAppliedEvent.
    std::variant<Aircraft, World> value;
    // The variant compares which alternative is held before its contents, so an aircraft source
    // never equals the world.
    friend bool operator==(const DamageSource&, const DamageSource&) = default;
};
constexpr auto describe(json::Type<DamageSource::Aircraft>) {
    return json::struct_variant("DamageSource::Aircraft", json::field("aircraft_id", &DamageSource::Aircraft::aircraft_id));
}
constexpr auto describe(json::Type<DamageSource::World>) { return json::unit_variant("DamageSource::World"); }
// Pairs each alternative with its word by type. A new kind of source needs an alternative in the
// variant, a description of its own and a word here.
constexpr auto describe(json::Type<DamageSource>) {
    return json::tagged_union("DamageSource", &DamageSource::value, json::word<DamageSource::Aircraft>("aircraft"),
                              json::word<DamageSource::World>("world"));
}

// ------------------------------------------------------- structural strikes

enum class StructuralStrikeKind : std::uint8_t { terrain, static_object, aircraft };
// Each word is spelled out next to its enumerator, so renaming an enumerator in C++ need not
// change the text used in JSON.
constexpr auto describe(json::Type<StructuralStrikeKind>) {
    return json::words("StructuralStrikeKind", json::word<StructuralStrikeKind::terrain>("terrain"),
                       json::word<StructuralStrikeKind::static_object>("static_object"),
                       json::word<StructuralStrikeKind::aircraft>("aircraft"));
}
// The kind as status lines show it: "Terrain", "StaticObject", "Aircraft".
constexpr std::string_view display_name(StructuralStrikeKind kind) {
    // Indexed by the enumerator's value, so the names must stay in the enum's order: static_object
    // is 1 and gives "StaticObject". A new kind needs a name at the matching place and a larger
    // array size.
    constexpr std::array<std::string_view, 3> names{"Terrain", "StaticObject", "Aircraft"};
    // The index is not range-checked, so the kind must be one of the three enumerators. The
    // returned view points at a string literal and stays valid after the local array is gone.
    return names[static_cast<std::size_t>(kind)];
}

// The eight sections of an aircraft's structure, in the order of the
// simulation's damage sections.
enum class StructuralSection : std::uint8_t {
    // Values run from 0 here to 7 for elevator. Inserting or moving a section renumbers those
    // after it and breaks the match with the simulation's order.
    front,
    catastrophic_front,
    lower_front,
    forward_guns,
    right_wing,
    left_wing,
    rudder,
    elevator,
};
// These are the words used for the entries of a strike's `sections` list; a section added to the
// enum needs one here as well.
constexpr auto describe(json::Type<StructuralSection>) {
    return json::words("StructuralSection", json::word<StructuralSection::front>("front"),
                       json::word<StructuralSection::catastrophic_front>("catastrophic_front"),
                       json::word<StructuralSection::lower_front>("lower_front"),
                       json::word<StructuralSection::forward_guns>("forward_guns"),
                       json::word<StructuralSection::right_wing>("right_wing"),
                       json::word<StructuralSection::left_wing>("left_wing"),
                       json::word<StructuralSection::rudder>("rudder"),
                       json::word<StructuralSection::elevator>("elevator"));
}

// An aircraft's structure struck the terrain, a static object or another
// aircraft. The optional ids are not tied to the kind.
struct StructuralStrikeEvent {
    std::string aircraft_id;
    StructuralStrikeKind kind = StructuralStrikeKind::terrain;
    // Because order and repeats are kept, equality depends on them: {front, rudder} differs from
    // {rudder, front}, and {front, front} from {front}. Code that wants the set of struck sections
    // has to remove repeats itself.
    std::vector<StructuralSection> sections;  // server's order, repeats kept
    bool fatal = false;
    // Absent and empty are different values: no id does not compare equal to an id that is "". The
    // same holds for object_id.
    std::optional<std::string> other_aircraft_id;
    std::optional<std::string> object_id;
    // Without a value the point is unknown, which is not the same as a strike at the origin.
    std::optional<FixedVec3> impact_point;
    friend bool operator==(const StructuralStrikeEvent&, const StructuralStrikeEvent&) = default;
};
constexpr auto describe(json::Type<StructuralStrikeEvent>) {
    using S = StructuralStrikeEvent;
    using json::defaulted;
    using json::field;
    // The three optional fields stand last, so the array form can drop them from the end,
    // impact_point first. A required field added after them would take that away.
    return json::record("StructuralStrikeEvent", field("aircraft_id", &S::aircraft_id), field("kind", &S::kind),
                        field("sections", &S::sections), field("fatal", &S::fatal),
                        field("other_aircraft_id", &S::other_aircraft_id, defaulted),
                        field("object_id", &S::object_id, defaulted),
                        field("impact_point", &S::impact_point, defaulted));
}

// ------------------------------------------------------------ event records
//
// Every optional field of an event record may also be left off the end of
// the array form.

struct ControlInputAppliedEvent {
    std::string player_id;
    // None means that no account was given; it is distinct from an account id of 0. The other
    // optional account ids in these events follow the same rule.
    std::optional<std::uint64_t> account_id;
    std::string aircraft_id;
    // The newest control input of the player applied to the aircraft; none
    // when the event acknowledges no input.
    std::optional<std::uint32_t> input_seq;
    friend bool operator==(const ControlInputAppliedEvent&, const ControlInputAppliedEvent&) = default;
};
constexpr auto describe(json::Type<ControlInputAppliedEvent>) {
    using E = ControlInputAppliedEvent;
    // account_id is optional but stands before the required aircraft_id, while input_seq is last.
    // Keep this order when editing, because the array form knows a field by its place, not its
    // name.
    return json::record("ControlInputAppliedEvent", json::field("player_id", &E::player_id),
                        json::field("account_id", &E::account_id, json::defaulted),
                        json::field("aircraft_id", &E::aircraft_id),
                        json::field("input_seq", &E::input_seq, json::defaulted));
}

// Names both the new aircraft and its pilot. The pilot's id is required, while the account behind
// it may be absent.
struct AircraftSpawnedEvent {
    std::string aircraft_id;
    std::string pilot_id;
    std::optional<std::uint64_t> pilot_account_id;
    friend bool operator==(const AircraftSpawnedEvent&, const AircraftSpawnedEvent&) = default;
};
constexpr auto describe(json::Type<AircraftSpawnedEvent>) {
    using E = AircraftSpawnedEvent;
    // pilot_account_id is last and defaulted, so a spawn may end after pilot_id in the array form.
    return json::record("AircraftSpawnedEvent", json::field("aircraft_id", &E::aircraft_id),
                        json::field("pilot_id", &E::pilot_id),
                        json::field("pilot_account_id", &E::pilot_account_id, json::defaulted));
}

// An aircraft left the session, or crashed: two distinct events with the
// same fields, told apart by `Name`, which names the record.
template <class Name>
struct AircraftExitEvent {
    // Name is not stored in the record. It only makes the two instantiations different types, so
    // the event variant can hold both and a visitor can tell a crash from a despawn by type alone.
    std::string aircraft_id;
    std::optional<std::uint64_t> pilot_account_id;
    std::string reason;
    friend bool operator==(const AircraftExitEvent&, const AircraftExitEvent&) = default;
};
// One template describes both events, so a field added here appears in both. Name must offer a
// static constexpr `name`, which becomes the record's name.
template <class Name>
constexpr auto describe(json::Type<AircraftExitEvent<Name>>) {
    using E = AircraftExitEvent<Name>;
    return json::record(Name::name, json::field("aircraft_id", &E::aircraft_id),
                        json::field("pilot_account_id", &E::pilot_account_id, json::defaulted),
                        json::field("reason", &E::reason));
}
namespace detail {
// A tag for the type system and a holder of the record's name; no event contains an instance of
// it.
struct AircraftDespawnedName {
    static constexpr std::string_view name = "AircraftDespawnedEvent";
};
struct AircraftCrashedName {
    static constexpr std::string_view name = "AircraftCrashedEvent";
};
}  // namespace detail
using AircraftDespawnedEvent = AircraftExitEvent<detail::AircraftDespawnedName>;
using AircraftCrashedEvent = AircraftExitEvent<detail::AircraftCrashedName>;

struct DamageAppliedEvent {
    // The account is kept beside the source, not inside it, so the type itself does not rule out a
    // world source together with a source_account_id.
    DamageSource source;
    std::optional<std::uint64_t> source_account_id;
    std::string target_aircraft_id;
    std::optional<std::uint64_t> target_account_id;
    // Unsigned, so a negative amount cannot be represented; an event left at its defaults deals 0.
    std::uint32_t amount = 0;
    friend bool operator==(const DamageAppliedEvent&, const DamageAppliedEvent&) = default;
};
constexpr auto describe(json::Type<DamageAppliedEvent>) {
    using E = DamageAppliedEvent;
    // `source` is described by its own tagged union and nests as one field here, so a new source
    // kind needs no change to this record.
    return json::record("DamageAppliedEvent", json::field("source", &E::source),
                        json::field("source_account_id", &E::source_account_id, json::defaulted),
                        json::field("target_aircraft_id", &E::target_aircraft_id),
                        json::field("target_account_id", &E::target_account_id, json::defaulted),
                        json::field("amount", &E::amount));
}

// Each side is an aircraft id that is required and an account id that may be absent, so code that
// credits an account must handle none on either side.
struct KillConfirmedEvent {
    std::string attacker_aircraft_id;
    std::optional<std::uint64_t> attacker_account_id;
    std::string victim_aircraft_id;
    std::optional<std::uint64_t> victim_account_id;
    friend bool operator==(const KillConfirmedEvent&, const KillConfirmedEvent&) = default;
};
constexpr auto describe(json::Type<KillConfirmedEvent>) {
    using E = KillConfirmedEvent;
    return json::record("KillConfirmedEvent", json::field("attacker_aircraft_id", &E::attacker_aircraft_id),
                        json::field("attacker_account_id", &E::attacker_account_id, json::defaulted),
                        json::field("victim_aircraft_id", &E::victim_aircraft_id),
                        json::field("victim_account_id", &E::victim_account_id, json::defaulted));
}

// Has the same shape as KillConfirmedEvent but is a separate type, so an assist cannot be passed
// where a kill is expected.
struct AssistCreditedEvent {
    std::string assistant_aircraft_id;
    std::optional<std::uint64_t> assistant_account_id;
    std::string victim_aircraft_id;
    std::optional<std::uint64_t> victim_account_id;
    friend bool operator==(const AssistCreditedEvent&, const AssistCreditedEvent&) = default;
};
constexpr auto describe(json::Type<AssistCreditedEvent>) {
    using E = AssistCreditedEvent;
    return json::record("AssistCreditedEvent", json::field("assistant_aircraft_id", &E::assistant_aircraft_id),
                        json::field("assistant_account_id", &E::assistant_account_id, json::defaulted),
                        json::field("victim_aircraft_id", &E::victim_aircraft_id),
                        json::field("victim_account_id", &E::victim_account_id, json::defaulted));
}

// Identifies the player and not an aircraft, unlike the kill and crash events. The cause is free
// text, so any string is held as it is.
struct FatalityRecordedEvent {
    std::string player_id;
    std::optional<std::uint64_t> account_id;
    std::string cause;
    friend bool operator==(const FatalityRecordedEvent&, const FatalityRecordedEvent&) = default;
};
constexpr auto describe(json::Type<FatalityRecordedEvent>) {
    using E = FatalityRecordedEvent;
    return json::record("FatalityRecordedEvent", json::field("player_id", &E::player_id),
                        json::field("account_id", &E::account_id, json::defaulted),
                        json::field("cause", &E::cause));
}

// Concerns the whole session: it names no player, aircraft or account, and both fields are
// required.
struct SessionResetEvent {
    std::string session_id;
    std::string reason;
    friend bool operator==(const SessionResetEvent&, const SessionResetEvent&) = default;
};
constexpr auto describe(json::Type<SessionResetEvent>) {
    return json::record("SessionResetEvent", json::field("session_id", &SessionResetEvent::session_id),
                        json::field("reason", &SessionResetEvent::reason));
}

// ------------------------------------------------------------------- event

// One event of a tick, in the `events` of a tick update and the `e` of a
// movement update. The structural strike, the largest event by far, is
// boxed so that it does not size every other event: a tick update may hold
// hundreds of thousands of events.
struct AuthoritativeEvent {
    // The first alternative is the default, so an AuthoritativeEvent built without a value is a
    // ControlInputAppliedEvent with empty ids. A visitor meets the strike as
    // json::Boxed<StructuralStrikeEvent>, not as the bare record.
    std::variant<ControlInputAppliedEvent, AircraftSpawnedEvent, AircraftDespawnedEvent,
                 json::Boxed<StructuralStrikeEvent>, DamageAppliedEvent, KillConfirmedEvent, AssistCreditedEvent,
                 FatalityRecordedEvent, AircraftCrashedEvent, SessionResetEvent>
        value;
    friend bool operator==(const AuthoritativeEvent&, const AuthoritativeEvent&) = default;
};
constexpr auto describe(json::Type<AuthoritativeEvent>) {
    // The words follow the order of the variant's alternatives. The strike's word must name the
    // boxed type, since that is what the variant holds. A new event needs both an alternative
    // above and a word here.
    return json::tagged_union("AuthoritativeEvent", &AuthoritativeEvent::value,
                              json::word<ControlInputAppliedEvent>("control_input_applied"),
                              json::word<AircraftSpawnedEvent>("aircraft_spawned"),
                              json::word<AircraftDespawnedEvent>("aircraft_despawned"),
                              json::word<json::Boxed<StructuralStrikeEvent>>("structural_strike"),
                              json::word<DamageAppliedEvent>("damage_applied"),
                              json::word<KillConfirmedEvent>("kill_confirmed"),
                              json::word<AssistCreditedEvent>("assist_credited"),
                              json::word<FatalityRecordedEvent>("fatality_recorded"),
                              json::word<AircraftCrashedEvent>("aircraft_crashed"),
                              json::word<SessionResetEvent>("session_reset"));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in events_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::AuthoritativeEvent)
