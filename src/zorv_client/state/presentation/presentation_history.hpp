// The history of authoritative samples of one aircraft, and the sampling of
// it at a fractional server tick (interpolation and bounded extrapolation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/presentation/newest_ring.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::presentation {

using state::Duration;
using state::RemoteAircraftPresentationConfig;

inline constexpr std::size_t kHistoryCapacity = 32;
// Ticks a history may fall behind the newest server tick before it is
// hidden (dynamic level of detail) or counted stale.
inline constexpr std::uint32_t kStaleLimitTicks = 600;

// Who flies an aircraft and how it is drawn: the same in every record of it
// but for a change of pilot or profile.
struct AircraftStaticIdentity {
    std::string pilot_id;
    zorv_protocol::AircraftType aircraft_type = zorv_protocol::AircraftType::launch;
    std::string aircraft_profile_id;

    bool is_that_of(const zorv_protocol::AircraftSnapshot& record) const {
        return aircraft_type == record.aircraft_type && pilot_id == record.pilot_id &&
               aircraft_profile_id == record.aircraft_profile_id;
    }
    friend bool operator==(const AircraftStaticIdentity&, const AircraftStaticIdentity&) = default;
};

// An identity that the older samples of a history were received with.
struct EarlierStaticIdentity {
    AircraftStaticIdentity identity;
    std::uint32_t until_tick = 0;  // the tick of the first sample received with a later one
    friend bool operator==(const EarlierStaticIdentity&, const EarlierStaticIdentity&) = default;
};

// What one authoritative record of an aircraft says at the tick of the
// update that carried it, but for what names it (its id, pilot, type and
// profile: the history keeps those once). Sampling reads the moving fields
// and the life and status bits; a sampled result takes every field from
// here, the moving ones blended or moved on.
struct AircraftPresentationSample {
    std::uint32_t tick = 0;
    zorv_protocol::FixedVec3 position;
    zorv_protocol::AttitudeMdeg attitude;
    zorv_protocol::FixedVec3 linear_velocity;
    zorv_protocol::AngularVelocityMdegPerSec angular_velocity;
    zorv_protocol::AircraftOrientationBasis orientation;  // all zero when the record has none
    zorv_protocol::AircraftControlState controls;
    std::int32_t height_above_ground_mm = 0;
    std::uint32_t primary_fire_count = 0;
    std::uint32_t secondary_release_count = 0;
    std::int32_t fuel_remaining_milli = 0;
    std::int32_t engine_spool_power_milli = 0;
    std::uint32_t applied_input_seq = 0;  // 0 when the record has none
    std::uint16_t primary_ammo_remaining = 0;
    std::uint8_t ground_contact_probe_mask = 0;
    std::uint8_t bombs_remaining = 0;
    bool has_orientation : 1 = false;
    bool has_applied_input_seq : 1 = false;
    bool is_spawned : 1 = false;
    bool ignition_on : 1 = false;
    bool fatal : 1 = false;
    bool crashed : 1 = false;
    bool smoke_present : 1 = false;
    bool trigger_active : 1 = false;
    bool damage_present : 1 = false;

    static AircraftPresentationSample from_record(const zorv_protocol::AircraftSnapshot& record, std::uint32_t tick);
    // The record the sample was taken from, given its names.
    zorv_protocol::AircraftSnapshot record(const std::string& aircraft_id,
                                           const AircraftStaticIdentity& identity) const;

    zorv_protocol::AircraftStatusBits status() const {
        return {fatal, crashed, smoke_present, trigger_active, damage_present};
    }
    // The record's orientation when it has one, otherwise the basis of the
    // attitude.
    zorv_protocol::AircraftOrientationBasis orientation_basis() const;

    friend bool operator==(const AircraftPresentationSample&, const AircraftPresentationSample&) = default;
};

// Two samples differ semantically when is_spawned, fatal or crashed differ;
// motion is never blended across such a change.
bool differ_semantically(const AircraftPresentationSample& a, const AircraftPresentationSample& b);

// The level of detail of an aircraft, from its observed update interval.
enum class PresentationLodTier : std::uint8_t { near, medium, far };
std::string_view tier_name(PresentationLodTier tier);
PresentationLodTier tier_for_interval(std::optional<std::uint32_t> interval_ticks);

struct AircraftHistory {
    std::optional<double> presented_target_tick;
    NewestRing<AircraftPresentationSample, kHistoryCapacity> samples;  // ticks strictly increasing
    std::optional<std::uint32_t> presented_delay_ticks;
    std::optional<std::uint32_t> semantic_reset_tick;
    std::string aircraft_id;
    // The identity of the newest sample, and of every older one back to
    // the last of `earlier_identities` (oldest first, each up to the tick at
    // which the next took over). An aircraft keeps one identity for as long
    // as it flies; the earlier ones are there only while samples received
    // with them are kept.
    AircraftStaticIdentity identity;
    std::vector<EarlierStaticIdentity> earlier_identities;

    // Adds the record as the newest sample, at `tick`; true when it was
    // rejected (not newer than the newest).
    bool push(const zorv_protocol::AircraftSnapshot& record, std::uint32_t tick);
    // The k-th sample (the oldest being the 0th) as the whole record it was
    // received as, names included.
    zorv_protocol::AircraftSnapshot record_at(std::size_t k) const;
    const AircraftStaticIdentity& identity_at(std::size_t k) const;
    // Gives every sample the identity of `record`.
    void reconcile_identity(const zorv_protocol::AircraftSnapshot& record);
    std::optional<std::uint32_t> observed_interval_ticks() const;
    std::optional<zorv_protocol::AircraftSnapshot> sample_at_fractional_tick(std::uint32_t max_extrapolation_ticks,
                                                                           double tick) const;

    friend bool operator==(const AircraftHistory&, const AircraftHistory&) = default;
};

// The record moved on by its velocities for `ticks` ticks (none when not
// positive), without its orientation basis.
zorv_protocol::AircraftSnapshot sample_with_extrapolation(zorv_protocol::AircraftSnapshot record, double ticks);

zorv_protocol::AircraftOrientationBasis interpolate_orientation_basis(const zorv_protocol::AircraftOrientationBasis& a,
                                                                      const zorv_protocol::AircraftOrientationBasis& b,
                                                                      double fraction);

// One frame's presentation step of one remote aircraft.
std::optional<zorv_protocol::AircraftSnapshot> present_remote_history(AircraftHistory& history,
                                                                      std::uint32_t latest_tick,
                                                                      std::uint32_t render_tick, Duration frame_time,
                                                                      const RemoteAircraftPresentationConfig& config);

// (delay_ms x 60 + 500) / 1000.
constexpr std::uint32_t delay_ms_to_ticks(std::uint32_t delay_ms) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(delay_ms) * 60 + 500) / 1000);
}

// The longest extrapolation in whole ticks, rounded up: 50 ms gives 3.
std::uint32_t max_extrapolation_ticks(Duration max_extrapolation);

// The delay an aircraft of this observed interval is presented at: the base
// delay for the near tier, at least 1.5 intervals (at most 18 ticks) for the
// medium tier, at least 2 intervals (at most 45 ticks) for the far tier.
std::uint32_t desired_delay_ticks(std::optional<std::uint32_t> interval_ticks, std::uint32_t base_delay_ticks);

}  // namespace zorv_client::presentation
