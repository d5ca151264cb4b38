/*
 * Turns drained update frames into timing samples, per-pass counts and a summary of extremes. The
 * sampler compares each tick or movement update with the stamps it kept from the one before, so
 * one sampler must see the frames in the order they were drained. The per-pass counters take in
 * snapshots as well and share no state with the sampler. The samples of a pass are then folded
 * into one summary. Negative durations become zero, and counts stop at the 32-bit maximum instead
 * of wrapping.
 */
#include "zorv_client/diag/net_timing.hpp"

#include <algorithm>
#include <limits>

namespace zorv_client {
namespace {

using namespace zorv_protocol;

// Stamps in the wrong order give zero: a frame drained at 10 ms but stamped as received at 15 ms
// has a delay of 0, not -5 ms.
nanoseconds non_negative(nanoseconds d) { return d.count() < 0 ? nanoseconds{0} : d; }

// A negative count cast to unsigned would become a huge time, so it is replaced before the cast.
std::uint64_t unix_ms(WallTime t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Clamps before narrowing, because a plain cast of 4294967296 would come out as 0.
std::uint32_t count(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Callers name the alternative and the container type is deduced; its elements need a variant
// member called value.
template <class Alternative, class Signals>
std::size_t count_of(const Signals& signals) {
    return static_cast<std::size_t>(std::count_if(signals.begin(), signals.end(), [](const auto& signal) {
        return std::holds_alternative<Alternative>(signal.value);
    }));
}

}  // namespace

void add_saturating(std::uint32_t& counter, std::uint64_t amount) {
    // The 64-bit sum makes the overflow visible: 4294967290 + 10 gives 4294967300, which is stored
    // as 4294967295.
    const std::uint64_t sum = std::uint64_t{counter} + amount;
    counter = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<NetTimingTickSample> NetTimingSampler::observe_update_frame(const UpdateDownlinkFrame& frame,
                                                                          const UpdateStamps& stamps,
                                                                          std::uint32_t frame_update_index) {
    NetTimingTickSample sample;
    if (const auto* tick = std::get_if<SessionReplicatedUpdate>(&frame.value)) {
        sample.server_tick = tick->tick;
        // Replicated updates count aircraft through sent(), movement updates by the size of their
        // list. Movement samples leave the three signal counts at 0.
        sample.aircraft = count(tick->aircraft.sent());
        sample.authoritative_events = count(tick->events.size());
        sample.identity_signals = count(tick->signaling.identity.size());
        sample.lifecycle_signals = count(tick->signaling.lifecycle.size());
        sample.combat_signals = count(tick->signaling.combat.size());
    } else if (const auto* movement = std::get_if<SessionMovementUpdate>(&frame.value)) {
        sample.server_tick = movement->tick;
        sample.aircraft = count(movement->aircraft.size());
        sample.authoritative_events = count(movement->events.size());
    } else {
        // Leaving before the last_ fields are written means the next gap reaches back past this
        // frame to the last sampled update.
        return std::nullopt;
    }
    // Signed 64-bit arithmetic keeps a step backwards readable: tick 100 followed by 97 gives -3.
    // The first sample has no gap.
    if (last_server_tick_)
        sample.tick_gap = std::int64_t{sample.server_tick} - std::int64_t{*last_server_tick_};
    sample.since_origin = non_negative(stamps.drained_at - origin_);
    sample.main_drain_delay = non_negative(stamps.drained_at - stamps.received_at);
    if (last_received_at_) sample.network_receive_gap = non_negative(stamps.received_at - *last_received_at_);
    if (last_drained_at_) sample.main_drain_gap = non_negative(stamps.drained_at - *last_drained_at_);
    sample.network_receive_unix_ms = unix_ms(stamps.received_wall);
    sample.main_drain_unix_ms = unix_ms(stamps.drained_wall);
    sample.frame_update_index = frame_update_index;
    sample.full_aircraft_state = sample.aircraft > 0;

    // Stored after the gaps are taken; earlier, every gap would compare the update with itself and
    // be 0.
    last_server_tick_ = sample.server_tick;
    last_received_at_ = stamps.received_at;
    last_drained_at_ = stamps.drained_at;
    return sample;
}

void FrameNetworkStats::observe_update_frame(const UpdateDownlinkFrame& frame) {
    add_saturating(update_frames, 1);
    if (std::holds_alternative<SessionSnapshot>(frame.value)) {
        add_saturating(snapshot_frames, 1);
    } else if (const auto* movement = std::get_if<SessionMovementUpdate>(&frame.value)) {
        // Movement and replicated updates both count as tick frames.
        add_saturating(tick_frames, 1);
        add_saturating(authoritative_events, movement->events.size());
    } else if (const auto* tick = std::get_if<SessionReplicatedUpdate>(&frame.value)) {
        add_saturating(tick_frames, 1);
        add_saturating(authoritative_events, tick->events.size());
        add_saturating(identity_signals, tick->signaling.identity.size());
        add_saturating(lifecycle_signals, tick->signaling.lifecycle.size());
        add_saturating(combat_signals, tick->signaling.combat.size());
        // Crashes and damage are already part of the lifecycle and combat totals, so these
        // counters must not be added to them.
        add_saturating(lifecycle_crashes, count_of<AircraftCrashedEvent>(tick->signaling.lifecycle));
        add_saturating(damage_signals, count_of<DamageAppliedEvent>(tick->signaling.combat));
    }
}

void frame_server_update_timing(FrameServerUpdateTiming& summary, std::span<const NetTimingTickSample> samples) {
    // The reset comes before the early return, so a pass without samples leaves the tick range and
    // the gap maxima empty and keeps nothing from the pass before.
    summary = FrameServerUpdateTiming{};
    summary.samples = count(samples.size());
    if (samples.empty()) return;
    // An empty value cannot replace a maximum, so the result stays empty when no sample has a gap.
    auto max_of = [](std::optional<nanoseconds>& best, const std::optional<nanoseconds>& value) {
        if (value && (!best || *value > *best)) best = value;
    };
    // The range is searched, not read from the two ends, as ticks may go backwards: 100, 103, 101
    // gives 100 to 103 and a span of 3.
    std::uint32_t lo = samples.front().server_tick;
    std::uint32_t hi = lo;
    for (const auto& s : samples) {
        lo = std::min(lo, s.server_tick);
        hi = std::max(hi, s.server_tick);
        summary.max_main_drain_delay = std::max(summary.max_main_drain_delay, s.main_drain_delay);
        max_of(summary.max_network_receive_gap, s.network_receive_gap);
        max_of(summary.max_main_drain_gap, s.main_drain_gap);
    }
    summary.min_tick = lo;
    summary.max_tick = hi;
    summary.tick_span = hi - lo;
}

}  // namespace zorv_client
