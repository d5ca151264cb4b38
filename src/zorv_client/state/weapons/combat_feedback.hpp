// Combat feedback: the sound cues queued for the audio front end, the two
// cockpit damage readouts, the ground-contact memory of each aircraft and
// the key under which a structural contact is remembered for one tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_protocol/events.hpp"

namespace zorv_client::state {

// The numbers are those the audio front end plays by.
enum class CombatFeedbackCueKind : std::uint32_t {
    GroundContact = 0,
    BombLoaded = 1,
    BombExplosion = 2,        // value: distance in mm
    StructuralCollision = 3,  // value: distance in mm, 0 for the own aircraft
    Hit = 4,
    KillScored = 5,
    OwnAircraftKilled = 6,
    OwnAircraftCrashed = 7,
    AircraftCrashed = 8,  // value: distance in mm
    BombRelease = 9,      // value: distance in mm
    BombImpact = 10,
};

// One queued sound cue; `value` is a distance in millimetres for the kinds
// that carry one, else 0.
struct CombatFeedbackCue {
    CombatFeedbackCueKind kind = CombatFeedbackCueKind::GroundContact;
    std::uint32_t value = 0;
    friend bool operator==(const CombatFeedbackCue&, const CombatFeedbackCue&) = default;
};

enum class DamageFeedbackDirection : std::uint8_t { Incoming = 0, Outgoing = 1 };

// One cockpit damage readout ("DMG IN" or "HIT OUT"). It is shown while
// (tick - last_tick) - hold_ticks, both saturating at 0, is at most 180.
struct DamageFeedback {
    std::uint32_t damage_total = 0;
    std::uint32_t last_tick = 0;
    std::uint32_t hold_ticks = 0;
    DamageFeedbackDirection direction = DamageFeedbackDirection::Incoming;
    friend bool operator==(const DamageFeedback&, const DamageFeedback&) = default;
};

inline constexpr std::uint32_t kDamageFeedbackDisplayTicks = 180;
inline constexpr std::uint32_t kDamageFlashTicks = 12;

// Whether the readout is still shown at `tick`.
bool damage_feedback_visible(const DamageFeedback& feedback, std::uint32_t tick);

struct GroundContactAudioState {
    // A contact cue was queued and the aircraft has not climbed clear since.
    bool latched = false;
    // The aircraft's probe mask in the previous applied update.
    std::uint8_t previous_mask = 0;
    friend bool operator==(const GroundContactAudioState&, const GroundContactAudioState&) = default;
};

// The key under which a structural contact is remembered from one tick to
// the next: none for terrain, "static:<aircraft>:<object or unknown>" for a
// static object, "aircraft:<a>:<b>" with the two ids in ascending byte order
// for a collision of two aircraft (none without the other id).
std::optional<std::string> structural_collision_contact_key(const zorv_protocol::StructuralStrikeEvent& strike);

}  // namespace zorv_client::state
