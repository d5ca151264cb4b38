/*
 * Keeps a short history of received records for each remote aircraft and produces the record to
 * draw at a chosen, often fractional, tick. Records enter through AircraftHistory::push as compact
 * samples in strictly rising tick order, with the identity held apart from them.
 * present_remote_history picks the tick to show, and the sampling code interpolates between two
 * samples or extrapolates past the newest. With dynamic_lod on, the presented delay and target
 * tick are kept in the history between calls, so the result depends on the earlier frames.
 */
#include "zorv_client/state/presentation/presentation_history.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "zorv_client/state/basics/duration_math.hpp"
#include "zorv_client/state/basics/pose_math.hpp"

namespace zorv_client::presentation {

using state::round_to_i32;
using state::saturate_i32;
using zorv_protocol::AircraftSnapshot;

namespace {

// A desired target farther than this from the presented one is taken at once.
constexpr double kSnapTicks = 30.0;
// The share of the tick error turned into extra speed, and the most that speed may differ: one
// tick behind runs 2% faster, and from 2.5 ticks on it is 5%.
constexpr double kCatchUpGain = 0.02;
constexpr double kCatchUpLimit = 0.05;
// One long frame moves the presented tick by at most 15 ticks, or 250 ms, before the catch-up
// factor.
constexpr double kLargestAdvanceTicks = 15.0;
constexpr std::uint32_t kExtrapolationSlackTicks = 2;
// Upper bounds on the delay in ticks, 300 ms and 750 ms at 60 ticks a second. They also bound a
// configured base delay that is larger.
constexpr std::uint32_t kMediumDelayCap = 18;
constexpr std::uint32_t kFarDelayCap = 45;

// a + trunc(s x (b - a)), saturating.
std::int32_t lerp_i32(std::int32_t a, std::int32_t b, double s) {
    // The difference is taken in 64 bits, as two 32-bit ends can lie further apart than 32 bits
    // hold. Truncation is towards zero: from 10 to 5 at 0.5 the step is -2, giving 8.
    const double step = std::trunc(s * static_cast<double>(static_cast<std::int64_t>(b) - a));
    return saturate_i32(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(step));
}

// a0 + trunc(s x d) with d the shortest signed turn from a0 to a1; not wrapped.
std::int32_t lerp_angle(std::int32_t a0, std::int32_t a1, double s) {
    // From 350,000 to 10,000 at 0.5 the turn is +20,000 and the result 360,000, not a swing back
    // through 180,000.
    const double step = std::trunc(s * static_cast<double>(state::wrapped_difference_mdeg(a1, a0)));
    return saturate_i32(static_cast<std::int64_t>(a0) + static_cast<std::int64_t>(step));
}

// The cubic Hermite value of one axis, clamped so that it overshoots by no
// more than the step itself.
std::int32_t hermite_axis(std::int32_t pa, std::int32_t pb, std::int32_t va, std::int32_t vb, double s, double dt) {
    // h00 and h01 weigh the end positions and h10 and h11 the end velocities. The velocities are
    // per second, so they are multiplied by dt to become movement over the span.
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h10 = s3 - 2.0 * s2 + s;
    const double h01 = 3.0 * s2 - 2.0 * s3;
    const double h11 = s3 - s2;
    const double a = static_cast<double>(pa);
    const double b = static_cast<double>(pb);
    const double value =
        h00 * a + h10 * (dt * static_cast<double>(va)) + h01 * b + h11 * (dt * static_cast<double>(vb));
    // Ends of 0 and 100 allow -100 to 200. Equal ends allow no movement at all, whatever the
    // velocities say.
    const double step = std::abs(b - a);
    const double lo = std::min(a, b) - step;
    const double hi = std::max(a, b) + step;
    return round_to_i32(std::clamp(value, lo, hi));
}

// p + trunc(rate x numerator / denominator), computed wide, saturating.
std::int32_t moved(std::int32_t p, std::int32_t rate, std::int64_t numerator, std::int64_t denominator) {
    // Multiplying before dividing keeps the fraction until the end: a rate of 100 over 2/60 gives
    // 200 / 60 = 3, where dividing first would give 0.
    return saturate_i32(static_cast<__int128>(p) + static_cast<__int128>(rate) * numerator / denominator);
}

// Gives `kept` the identity of `record`. Each update reconciles every
// history, and the identity kept is that of the record but for a change of
// pilot or profile: the ids are compared, not copied again. The ids
// compared are at most kMaxIdBytes long (the state keeps no longer ones);
// a changed one is copied whole, into a block of its own length.
void take_identity(AircraftStaticIdentity& kept, const AircraftSnapshot& record) {
    if (kept.pilot_id != record.pilot_id) kept.pilot_id = std::string(record.pilot_id);
    kept.aircraft_type = record.aircraft_type;
    if (kept.aircraft_profile_id != record.aircraft_profile_id)
        kept.aircraft_profile_id = std::string(record.aircraft_profile_id);
}

}  // namespace

// The identity fields are left out; the history holds them once for many samples and record() puts
// them back. Optional fields become a value and a flag, which record() turns back into optionals.
AircraftPresentationSample AircraftPresentationSample::from_record(const AircraftSnapshot& record,
                                                                   std::uint32_t tick) {
    AircraftPresentationSample s;
    s.tick = tick;
    s.position = record.position;
    s.attitude = record.attitude;
    s.linear_velocity = record.linear_velocity;
    s.angular_velocity = record.angular_velocity;
    if (record.orientation) {
        s.orientation = *record.orientation;
        s.has_orientation = true;
    }
    s.controls = record.controls;
    s.height_above_ground_mm = record.height_above_ground_mm;
    s.primary_fire_count = record.primary_fire_count;
    s.secondary_release_count = record.secondary_release_count;
    s.fuel_remaining_milli = record.fuel_remaining_milli;
    s.engine_spool_power_milli = record.engine_spool_power_milli;
    if (record.applied_input_seq) {
        s.applied_input_seq = *record.applied_input_seq;
        s.has_applied_input_seq = true;
    }
    s.primary_ammo_remaining = record.primary_ammo_remaining;
    s.ground_contact_probe_mask = record.ground_contact_probe_mask;
    s.bombs_remaining = record.bombs_remaining;
    s.is_spawned = record.is_spawned;
    s.ignition_on = record.ignition_on;
    s.fatal = record.status.fatal;
    s.crashed = record.status.crashed;
    s.smoke_present = record.status.smoke_present;
    s.trigger_active = record.status.trigger_active;
    s.damage_present = record.status.damage_present;
    return s;
}

AircraftSnapshot AircraftPresentationSample::record(const std::string& aircraft_id,
                                                    const AircraftStaticIdentity& identity) const {
    // Every field named: a field the record gains is a warning here until
    // the sample keeps it.
    return {.aircraft_id = aircraft_id,
            .pilot_id = identity.pilot_id,
            .aircraft_type = identity.aircraft_type,
            .aircraft_profile_id = identity.aircraft_profile_id,
            .is_spawned = is_spawned,
            .position = position,
            .orientation = has_orientation ? std::optional(orientation) : std::nullopt,
            .attitude = attitude,
            .linear_velocity = linear_velocity,
            .angular_velocity = angular_velocity,
            .controls = controls,
            .height_above_ground_mm = height_above_ground_mm,
            .ground_contact_probe_mask = ground_contact_probe_mask,
            .status = status(),
            .primary_fire_count = primary_fire_count,
            .primary_ammo_remaining = primary_ammo_remaining,
            .secondary_release_count = secondary_release_count,
            .fuel_remaining_milli = fuel_remaining_milli,
            .bombs_remaining = bombs_remaining,
            .ignition_on = ignition_on,
            .engine_spool_power_milli = engine_spool_power_milli,
            .applied_input_seq = has_applied_input_seq ? std::optional(applied_input_seq) : std::nullopt};
}

// The received basis is preferred; without one it is derived from the attitude.
zorv_protocol::AircraftOrientationBasis AircraftPresentationSample::orientation_basis() const {
    return has_orientation ? orientation : zorv_protocol::orientation_basis(attitude);
}

// These states cannot be blended. push marks the tick where one changes, and sampling holds the
// earlier sample across such a pair.
bool differ_semantically(const AircraftPresentationSample& a, const AircraftPresentationSample& b) {
    return a.is_spawned != b.is_spawned || a.fatal != b.fatal || a.crashed != b.crashed;
}

std::string_view tier_name(PresentationLodTier tier) {
    switch (tier) {
        case PresentationLodTier::near: return "near";
        case PresentationLodTier::medium: return "medium";
        case PresentationLodTier::far: return "far";
    }
    return "near";
}

// Up to 3 ticks is near, 4 to 8 medium and 9 or more far. An unknown interval counts as near, so a
// new history starts with the base delay.
PresentationLodTier tier_for_interval(std::optional<std::uint32_t> interval_ticks) {
    if (!interval_ticks || *interval_ticks <= 3) return PresentationLodTier::near;
    return *interval_ticks <= 8 ? PresentationLodTier::medium : PresentationLodTier::far;
}

std::uint32_t max_extrapolation_ticks(Duration max_extrapolation) {
    const std::int64_t ns = std::max<std::int64_t>(max_extrapolation.count(), 0);
    // Rounds up to whole ticks: 100 ms gives 6 and a single nanosecond gives 1. The product is
    // computed in 128 bits because 60 times a long duration can exceed 64.
    const __int128 ticks = (static_cast<__int128>(ns) * 60 + 999'999'999) / 1'000'000'000;
    return ticks > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(ticks);
}

std::uint32_t desired_delay_ticks(std::optional<std::uint32_t> interval_ticks, std::uint32_t base_delay_ticks) {
    const std::uint64_t i = interval_ticks.value_or(0);
    switch (tier_for_interval(interval_ticks)) {
        case PresentationLodTier::near: return base_delay_ticks;
        case PresentationLodTier::medium:
            // One and a half intervals, rounded up: an interval of 5 gives 15 - 7 = 8 ticks.
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(3 * i - 3 * i / 2, base_delay_ticks), kMediumDelayCap));
        case PresentationLodTier::far:
            // Two intervals, so that a late record still leaves a pair to interpolate: 9 gives 18,
            // while 30 gives 60 and is cut to 45.
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(2 * i, base_delay_ticks), kFarDelayCap));
    }
    return base_delay_ticks;
}

// Returns true when the record is dropped for being no newer than the newest sample, false when it
// is kept.
bool AircraftHistory::push(const AircraftSnapshot& record, std::uint32_t tick) {
    if (samples.empty()) {
        aircraft_id = record.aircraft_id;
        earlier_identities.clear();
        take_identity(identity, record);
        samples.push_back(AircraftPresentationSample::from_record(record, tick));
        return false;
    }
    // Duplicates and late records stop here, which keeps the ticks strictly rising; the search for
    // a pair in sampling relies on that.
    if (tick <= samples.back().tick) return true;
    const AircraftPresentationSample sample = AircraftPresentationSample::from_record(record, tick);
    if (differ_semantically(sample, samples.back())) semantic_reset_tick = tick;
    if (!identity.is_that_of(record)) {
        // The bound is exclusive. With a change at tick 120, the sample of 117 keeps the old
        // identity and that of 120 has the new one. The move empties `identity`, so it must be
        // assigned again right after.
        earlier_identities.push_back({std::move(identity), tick});
        identity = {record.pilot_id, record.aircraft_type, record.aircraft_profile_id};
    }
    samples.push_back(sample);
    // An identity none of the kept samples was received with is let go.
    const std::uint32_t oldest = samples.front().tick;
    // Entries are in rising until_tick order, so everything before the first one still needed can
    // go. This comes after the push, which may have replaced the oldest sample.
    const auto kept = std::ranges::find_if(earlier_identities,
                                           [&](const EarlierStaticIdentity& e) { return e.until_tick > oldest; });
    earlier_identities.erase(earlier_identities.begin(), kept);
    return false;
}

// The first entry whose bound lies past the sample's tick is the right one, as the entries rise;
// past them all, the current identity holds. `k` must be below samples.size().
const AircraftStaticIdentity& AircraftHistory::identity_at(std::size_t k) const {
    const std::uint32_t tick = samples[k].tick;
    for (const EarlierStaticIdentity& e : earlier_identities)
        if (tick < e.until_tick) return e.identity;
    return identity;
}

AircraftSnapshot AircraftHistory::record_at(std::size_t k) const { return samples[k].record(aircraft_id, identity_at(k)); }

// Applies the record's identity to all kept samples at once, since clearing the earlier ones
// leaves none to override it. An empty history is left alone, as its first push sets the identity.
void AircraftHistory::reconcile_identity(const AircraftSnapshot& record) {
    if (samples.empty()) return;
    earlier_identities.clear();
    take_identity(identity, record);
}

std::optional<std::uint32_t> AircraftHistory::observed_interval_ticks() const {
    if (samples.size() < 2) return std::nullopt;
    std::array<std::uint32_t, kHistoryCapacity> gaps{};
    std::size_t n = 0;
    for (std::size_t k = 1; k < samples.size(); ++k) {
        if (samples[k].tick > samples[k - 1].tick) gaps[n++] = samples[k].tick - samples[k - 1].tick;
    }
    if (n == 0) return std::nullopt;
    std::sort(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(n));
    // The median, so one lost record hardly matters: gaps of 2, 3, 3 and 12 give 3. With an even
    // count it is the upper of the middle two.
    return gaps[n / 2];
}

// Never extrapolates backwards: a tick at or before the oldest sample gives that sample. At or
// past the newest, the extrapolation is cut to the given number of ticks.
std::optional<AircraftSnapshot> AircraftHistory::sample_at_fractional_tick(std::uint32_t max_extrapolation_ticks,
                                                                          double tick) const {
    if (samples.empty()) return std::nullopt;
    const std::size_t newest_at = samples.size() - 1;
    if (tick <= static_cast<double>(samples.front().tick)) return record_at(0);
    if (tick >= static_cast<double>(samples.back().tick)) {
        return sample_with_extrapolation(
            record_at(newest_at),
            std::min(tick - static_cast<double>(samples.back().tick), static_cast<double>(max_extrapolation_ticks)));
    }
    // Here the tick lies strictly between the oldest and the newest, so there are at least two
    // samples and the search stops at the newest without a bounds check.
    std::size_t next_at = 1;
    while (static_cast<double>(samples[next_at].tick) < tick) ++next_at;
    const AircraftPresentationSample& next = samples[next_at];
    const AircraftPresentationSample& prev = samples[next_at - 1];
    // An exact hit returns the stored values, free of interpolation rounding.
    if (tick == static_cast<double>(next.tick)) return record_at(next_at);
    // The earlier state is held until the tick of the change itself, so no pose is blended across
    // a spawn or a crash.
    if (differ_semantically(prev, next)) return record_at(next_at - 1);

    const std::uint32_t span = std::max<std::uint32_t>(next.tick - prev.tick, 1);
    // Between ticks 100 and 104, tick 101 gives s = 0.25.
    const double s = std::clamp((tick - static_cast<double>(prev.tick)) / static_cast<double>(span), 0.0, 1.0);
    const double dt = static_cast<double>(span) / 60.0;
    // Fields not blended below, such as controls, counters and status, keep the earlier sample's
    // values.
    AircraftSnapshot out = record_at(next_at - 1);
    out.position = {hermite_axis(prev.position.x, next.position.x, prev.linear_velocity.x, next.linear_velocity.x, s, dt),
                    hermite_axis(prev.position.y, next.position.y, prev.linear_velocity.y, next.linear_velocity.y, s, dt),
                    hermite_axis(prev.position.z, next.position.z, prev.linear_velocity.z, next.linear_velocity.z, s, dt)};
    out.linear_velocity = {lerp_i32(prev.linear_velocity.x, next.linear_velocity.x, s),
                           lerp_i32(prev.linear_velocity.y, next.linear_velocity.y, s),
                           lerp_i32(prev.linear_velocity.z, next.linear_velocity.z, s)};
    out.angular_velocity = {lerp_i32(prev.angular_velocity.pitch, next.angular_velocity.pitch, s),
                            lerp_i32(prev.angular_velocity.roll, next.angular_velocity.roll, s),
                            lerp_i32(prev.angular_velocity.yaw, next.angular_velocity.yaw, s)};
    out.attitude = {lerp_angle(prev.attitude.pitch, next.attitude.pitch, s),
                    lerp_angle(prev.attitude.roll, next.attitude.roll, s),
                    lerp_angle(prev.attitude.yaw, next.attitude.yaw, s)};
    if (prev.has_orientation && next.has_orientation) {
        out.orientation = interpolate_orientation_basis(prev.orientation, next.orientation, s);
    } else {
        // The copied basis would be that of the earlier sample and contradict the interpolated
        // attitude.
        out.orientation.reset();
    }
    return out;
}

// Moves position and attitude along at constant rates; velocities and all other fields stay as
// they were.
AircraftSnapshot sample_with_extrapolation(AircraftSnapshot record, double ticks) {
    // Written as a negation so that NaN returns the record unchanged too.
    if (!(ticks > 0.0)) return record;
    std::int64_t micros = 0;
    const bool whole = ticks == std::floor(ticks);
    const zorv_protocol::FixedVec3 p = record.position;
    const zorv_protocol::FixedVec3& v = record.linear_velocity;
    if (whole && ticks < 9.0e15) {
        const auto x = static_cast<std::int64_t>(ticks);
        micros = static_cast<std::int64_t>(static_cast<__int128>(x) * 1'000'000 / 60);
        // Whole ticks use the exact fraction x / 60. At a velocity of 6000 one tick moves 100,
        // while going through 16,666 microseconds would truncate to 99.
        record.position = {moved(p.x, v.x, x, 60), moved(p.y, v.y, x, 60), moved(p.z, v.z, x, 60)};
    } else {
        micros = state::seconds_to_nanoseconds(ticks / 60.0) / 1000;
        record.position = {moved(p.x, v.x, micros, 1'000'000), moved(p.y, v.y, micros, 1'000'000),
                           moved(p.z, v.z, micros, 1'000'000)};
    }
    // The angles advance by microseconds in both cases and are not wrapped, so they can leave the
    // range of a full turn.
    const zorv_protocol::AttitudeMdeg a = record.attitude;
    const zorv_protocol::AngularVelocityMdegPerSec& w = record.angular_velocity;
    record.attitude = {moved(a.pitch, w.pitch, micros, 1'000'000), moved(a.roll, w.roll, micros, 1'000'000),
                       moved(a.yaw, w.yaw, micros, 1'000'000)};
    // The basis still describes the old attitude, so it is dropped and the moved attitude alone
    // gives the rotation.
    record.orientation.reset();
    return record;
}

// Each component is blended on its own, and the axes are not brought back to unit length or right
// angles here.
zorv_protocol::AircraftOrientationBasis interpolate_orientation_basis(const zorv_protocol::AircraftOrientationBasis& a,
                                                                      const zorv_protocol::AircraftOrientationBasis& b,
                                                                      double fraction) {
    const auto vec = [&](const zorv_protocol::FixedVec3& u, const zorv_protocol::FixedVec3& v) {
        return zorv_protocol::FixedVec3{lerp_i32(u.x, v.x, fraction), lerp_i32(u.y, v.y, fraction),
                                        lerp_i32(u.z, v.z, fraction)};
    };
    return {vec(a.right, b.right), vec(a.forward, b.forward), vec(a.up, b.up)};
}

// None means there is nothing to draw: the history is empty or, with dynamic_lod, too old.
// `render_tick` counts just without dynamic_lod, and `latest_tick` and `frame_time` just with it.
std::optional<AircraftSnapshot> present_remote_history(AircraftHistory& history, std::uint32_t latest_tick,
                                                       std::uint32_t render_tick, Duration frame_time,
                                                       const RemoteAircraftPresentationConfig& config) {
    const std::uint32_t extrapolation_ticks = max_extrapolation_ticks(config.max_extrapolation);
    if (!config.dynamic_lod) return history.sample_at_fractional_tick(extrapolation_ticks, render_tick);

    if (history.samples.empty()) return std::nullopt;
    const AircraftPresentationSample& oldest = history.samples.front();
    const AircraftPresentationSample& newest = history.samples.back();
    const std::size_t newest_at = history.samples.size() - 1;
    if (state::tick_age(latest_tick, newest.tick) > kStaleLimitTicks) {
        // Forgetting the delay and target makes an aircraft that is heard again start at its
        // desired tick, not glide from an old one.
        history.presented_delay_ticks.reset();
        history.presented_target_tick.reset();
        return std::nullopt;
    }

    const std::uint32_t desired =
        desired_delay_ticks(history.observed_interval_ticks(), delay_ms_to_ticks(config.delay_ms));
    std::uint32_t delay = desired;
    if (history.presented_delay_ticks) {
        const std::uint32_t w = *history.presented_delay_ticks;
        // The delay moves by one tick a call, so going from 6 to 10 takes four calls and the drawn
        // aircraft does not jump. The first call takes the desired delay at once.
        delay = w < desired ? w + 1 : (w > desired ? w - 1 : w);
    }
    history.presented_delay_ticks = delay;

    double target = static_cast<double>(state::tick_age(latest_tick, delay));
    // Close enough to the last presented tick, the clock runs on from there and is steered towards
    // the target; otherwise the target is taken as it is.
    if (history.presented_target_tick && std::abs(target - *history.presented_target_tick) <= kSnapTicks) {
        const double presented = *history.presented_target_tick;
        // Presented 990 and target 994 give 4 x 0.02 = 0.08, cut to 0.05, so a frame of one tick
        // advances to 991.05. As the factor stays above zero, a clock that is ahead slows down and
        // does not reverse.
        const double f = std::clamp((target - presented) * kCatchUpGain, -kCatchUpLimit, kCatchUpLimit);
        const double advance = std::min(state::duration_seconds(frame_time) * 60.0, kLargestAdvanceTicks);
        const std::uint32_t limit =
            state::tick_add(state::tick_add(newest.tick, extrapolation_ticks), kExtrapolationSlackTicks);
        // The clock may not run further past the newest sample than `limit`, unless the target
        // itself lies beyond it.
        target = std::min(presented + advance * (1.0 + f), std::max(static_cast<double>(limit), target));
    }
    // Stored with its fraction, since frames shorter than a tick would otherwise lose their
    // progress.
    history.presented_target_tick = target;

    if (target < static_cast<double>(oldest.tick)) return history.record_at(0);
    if (target > static_cast<double>(newest.tick)) {
        const double beyond = target - static_cast<double>(newest.tick);
        if (config.extrapolation && beyond <= static_cast<double>(extrapolation_ticks)) {
            return sample_with_extrapolation(history.record_at(newest_at),
                                             std::min(beyond, static_cast<double>(extrapolation_ticks)));
        }
        // With extrapolation off, or past its window, the newest record is shown as received.
        return history.record_at(newest_at);
    }
    // A lone sample at exactly the target tick has no partner to interpolate with.
    if (history.samples.size() == 1) return history.record_at(newest_at);
    return history.sample_at_fractional_tick(extrapolation_ticks, target);
}

}  // namespace zorv_client::presentation
