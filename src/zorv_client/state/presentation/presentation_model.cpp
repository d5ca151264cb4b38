/*
 * Keeps one history of samples per aircraft and turns the histories into the aircraft drawn each
 * frame. Update frames come in through a full observation, which also drops the histories of
 * aircraft the state lacks, or a partial one, which drops histories by age only. Either can run in
 * slices, its progress kept in an observation object that the matching report call then reads.
 * Frames go out through `sample_remote_aircraft`, which also traces one aircraft after drawing.
 * The parts share `histories`, and `stale_sweep_due_tick` must stay at or below the first tick at
 * which one of them can be stale.
 */
#include "zorv_client/state/presentation/presentation_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv_client::presentation {

using zorv_protocol::AircraftSnapshot;

namespace {

// A history removed by a movement update when its newest sample is older
// than this (30 s).
constexpr std::uint32_t kMovementStaleTicks = 1800;

// Counts above the 32-bit range are held at its maximum instead of wrapping round to a small
// number.
std::uint32_t model_count_u32(std::size_t n) {
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

// With no local aircraft the answer is false for every id, so all histories are then treated as
// remote.
bool is_local(std::string_view id, const std::optional<std::string>& local_aircraft_id) {
    return local_aircraft_id && id == *local_aircraft_id;
}

// Stops at 0 instead of wrapping: 3 less 5 gives 0. The retained count of a partial observation
// needs this, since `seen` also holds aircraft whose histories did not exist before the update and
// so can outnumber the histories counted at its start.
std::uint32_t sub_u32(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

}  // namespace

std::string_view trace_mode_name(PresentationTraceMode mode) {
    switch (mode) {
        case PresentationTraceMode::interpolating: return "interpolating";
        case PresentationTraceMode::extrapolating: return "extrapolating";
        case PresentationTraceMode::holding: return "holding";
        case PresentationTraceMode::stale_hidden: return "stale_hidden";
        case PresentationTraceMode::none: return "none";
    }
    // Reached only by a value outside the enumerators; the switch has no default case, so a
    // compiler can warn when a new mode is left out.
    return "none";
}

namespace {

// The first tick at which a history whose newest sample is at `newest`
// counts as stale for a movement update.
std::uint32_t stale_from_tick(std::uint32_t newest) {
    // A sample is stale when its age exceeds the limit, hence the extra 1: a newest sample at tick
    // 100 is still kept at 1900 and stale from 1901. The sum is made in 64 bits because near the
    // top of the tick range it would wrap in 32 and give a due tick far too early; it is held at
    // the maximum instead.
    const std::uint64_t from = std::uint64_t{newest} + kMovementStaleTicks + 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(from, std::numeric_limits<std::uint32_t>::max()));
}

// One record observed into its history (`entry`, made for it when new).
void observe_record(state::IdMap<AircraftHistory>::iterator entry, bool created, std::uint32_t server_tick,
                    const std::optional<std::string>& local_aircraft_id, const AircraftSnapshot& record,
                    ObservationCounts& o, std::uint32_t& stale_sweep_due_tick) {
    o.aircraft = state::saturating_increment(o.aircraft);
    AircraftPresentationSample sample = AircraftPresentationSample::from_record(record, server_tick);
    // A new history's sample may be older than every kept one; kept
    // histories only gain newer samples.
    if (created) stale_sweep_due_tick = std::min(stale_sweep_due_tick, stale_from_tick(server_tick));
    AircraftHistory& history = entry->second;
    if (is_local(record.aircraft_id, local_aircraft_id) && !history.samples.empty()) {
        // Must come before the push: until then the back of the history is still the previous
        // sample, and the push gives `sample` away. A history made for this very record has
        // nothing to compare with, so it yields no correction.
        o.local_correction = LocalCorrectionReport::from_samples(history.samples.back(), sample);
    }
    if (history.push(std::move(sample))) o.dropped = state::saturating_increment(o.dropped);
    else o.inserted = state::saturating_increment(o.inserted);
}

}  // namespace

bool PresentationModel::observe_authoritative_aircraft(std::uint32_t server_tick,
                                                       const std::optional<std::string>& local_aircraft_id,
                                                       const AircraftMap& aircraft, FullObservation& observation,
                                                       state::SliceBudget& budget) {
    if (!observation.begun) {
        observation.begun = true;
        // Taken in the first slice only, before the walk adds or removes anything. A later slice
        // would count histories this same observation had already changed, and the removed count
        // would be wrong.
        observation.histories_before = histories.size();
    }
    // The histories of aircraft the state no longer holds go as the walk
    // passes them.
    return state::walk_beside(aircraft, histories, observation.walk, budget,
                              [&](const std::string& id, const AircraftSnapshot& record, auto found, auto hint) {
                                  const bool created = found == histories.end();
                                  if (created) {
                                      found = histories.emplace_hint(hint, id, AircraftHistory{});
                                      // Additions are counted because the report works out the
                                      // removals from the change in size, and an addition would
                                      // otherwise hide a removal.
                                      ++observation.created;
                                  }
                                  observe_record(found, created, server_tick, local_aircraft_id, record,
                                                 observation.counts, stale_sweep_due_tick);
                              });
}

PresentationUpdateReport PresentationModel::observation_report(std::uint32_t server_tick,
                                                               const std::optional<std::string>& local_aircraft_id,
                                                               FullObservation& observation) const {
    // With 10 histories before, 2 created and 9 left, 3 were removed. This holds only if nothing
    // else adds or removes histories between the first slice and this call.
    const std::size_t removed = observation.histories_before + observation.created - histories.size();
    ObservationCounts& o = observation.counts;
    return report(server_tick, true, o.aircraft, local_aircraft_id, o.inserted, o.dropped, model_count_u32(removed),
                  std::move(o.local_correction));
}

PresentationUpdateReport PresentationModel::observe_authoritative_aircraft(
    std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id, const AircraftMap& aircraft) {
    FullObservation observation;
    // The largest possible budget lets one call get through the whole state, so its result is not
    // looked at.
    state::SliceBudget whole(SIZE_MAX);
    observe_authoritative_aircraft(server_tick, local_aircraft_id, aircraft, observation, whole);
    return observation_report(server_tick, local_aircraft_id, observation);
}

bool PresentationModel::observe_partial_aircraft_delta(std::uint32_t server_tick,
                                                       const std::optional<std::string>& local_aircraft_id,
                                                       std::span<const AircraftSnapshot> records,
                                                       PartialObservation& observation, state::SliceBudget& budget) {
    if (!observation.begun) {
        observation.begun = true;
        // Counted before the first record, since the loop below creates histories for aircraft not
        // yet known.
        observation.histories_before = model_count_u32(histories.size());
    }
    return state::each_record(records, observation.at, budget, [&](const AircraftSnapshot& record) {
        // A set, so an aircraft carried twice counts once here, while `counts.aircraft` counts
        // both records. The second one has the same tick as the first, is not newer, and goes into
        // the dropped count.
        observation.seen.insert(record.aircraft_id);
        auto [found, created] = histories.try_emplace(record.aircraft_id);
        observe_record(found, created, server_tick, local_aircraft_id, record, observation.counts,
                       stale_sweep_due_tick);
    });
}

PresentationUpdateReport PresentationModel::finish_partial_observation(
    std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id, PartialObservation& observation) {
    // Sweeps after the records are observed, so that an aircraft heard from again in this update
    // is judged by its new sample and not by its old one. The report is made after that and counts
    // only the surviving histories.
    const std::uint32_t removed = model_count_u32(sweep_stale_histories(server_tick));
    ObservationCounts& o = observation.counts;
    PresentationUpdateReport r = report(server_tick, false, o.aircraft, local_aircraft_id, o.inserted, o.dropped,
                                        removed, std::move(o.local_correction));
    // `report` books every removal as a full replacement or an unknown aircraft. Here histories go
    // only by age, so the number is moved to the timeout fields and the other two are cleared.
    r.histories_expired_stale_timeout = removed;
    r.history_removed_stale_timeout = removed;
    r.histories_expired_full_replacement = 0;
    r.history_removed_unknown = 0;
    const std::uint32_t retained =
        sub_u32(sub_u32(observation.histories_before, model_count_u32(observation.seen.size())), removed);
    r.movement_omitted_aircraft_retained = retained;
    r.history_retained_due_to_lod_omission = retained;
    return r;
}

PresentationUpdateReport PresentationModel::observe_partial_aircraft_delta(
    std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id,
    std::span<const zorv_protocol::AircraftSnapshot> records) {
    PartialObservation observation;
    state::SliceBudget whole(SIZE_MAX);
    observe_partial_aircraft_delta(server_tick, local_aircraft_id, records, observation, whole);
    return finish_partial_observation(server_tick, local_aircraft_id, observation);
}

std::size_t PresentationModel::sweep_stale_histories(std::uint32_t server_tick) {
    // Before the due tick no history can be stale: nothing to walk.
    if (server_tick < stale_sweep_due_tick) return 0;
    // Stays at the maximum when no history is left; the next history created lowers it again in
    // `observe_record`.
    std::uint32_t due = std::numeric_limits<std::uint32_t>::max();
    const std::size_t removed = std::erase_if(histories, [&](const auto& entry) {
        const AircraftHistory& h = entry.second;
        // An age of exactly 1800 ticks is kept, in step with `stale_from_tick`. If the two limits
        // drifted apart, the early return above could skip a sweep that was due.
        if (h.samples.empty() || state::tick_age(server_tick, h.samples.back().tick) > kMovementStaleTicks) return true;
        due = std::min(due, stale_from_tick(h.samples.back().tick));
        return false;
    });
    // The earliest tick at which a survivor can turn stale. Survivors that gain newer samples only
    // move the true tick later, so the stored one may cause a needless walk but does not miss a
    // stale history.
    stale_sweep_due_tick = due;
    return removed;
}

void PresentationModel::reconcile_aircraft_static_identity(const zorv_protocol::AircraftSnapshot& record) {
    const auto it = histories.find(record.aircraft_id);
    if (it == histories.end()) return;
    // Each update reconciles every history: the samples already named as
    // the record (all of them, but for a change of pilot or profile) are
    // compared, not copied again. The ids compared are at most
    // kMaxIdBytes long (the state keeps no longer ones).
    const auto assign = [](std::string& kept, const std::string& now) {
        if (kept != now) kept = now;
    };
    for (AircraftPresentationSample& s : it->second.samples) {
        assign(s.aircraft.pilot_id, record.pilot_id);
        s.aircraft.aircraft_type = record.aircraft_type;
        assign(s.aircraft.aircraft_profile_id, record.aircraft_profile_id);
    }
}

bool PresentationModel::remove_aircraft_history(std::string_view aircraft_id) {
    const auto it = histories.find(aircraft_id);
    if (it == histories.end()) return false;
    // The due tick can stay as it is, since losing a history cannot make another one stale sooner.
    // A remembered trace choice can stay too: `resolve_trace` checks that its history still
    // exists.
    histories.erase(it);
    return true;
}

void PresentationModel::restart_smoothing() {
    for (auto& [id, h] : histories) {
        // Only the smoothing state goes; the samples stay, so the aircraft can still be drawn from
        // them.
        h.presented_target_tick.reset();
        h.presented_delay_ticks.reset();
    }
}

std::optional<zorv_protocol::AircraftSnapshot> PresentationModel::sample_aircraft_at_tick(std::string_view aircraft_id,
                                                                                        std::uint32_t tick) const {
    const auto it = histories.find(aircraft_id);
    if (it == histories.end() || it->second.samples.empty()) return std::nullopt;
    const AircraftHistory& h = it->second;
    // Answers only within the recorded span, ends included, and so asks for no extrapolation: with
    // samples from 100 to 130, tick 115 is sampled and 131 gives nothing. A history of one sample
    // answers for its own tick alone.
    if (tick < h.samples.front().tick || tick > h.samples.back().tick) return std::nullopt;
    return h.sample_at_fractional_tick(0, tick);
}

namespace {

// The aircraft the trace follows this frame, if any.
std::optional<std::string> resolve_trace(PresentationModel& model, const std::optional<std::string>& local_aircraft_id) {
    if (const auto* id = std::get_if<std::string>(&model.trace_target.value)) {
        // A named aircraft without a history gives no trace; no other is chosen in its place.
        if (model.histories.contains(*id)) return *id;
        return std::nullopt;
    }
    // An automatic choice is kept while its history exists, so the trace does not jump between
    // aircraft as their intervals change.
    if (model.trace_resolved_aircraft_id && model.histories.contains(*model.trace_resolved_aircraft_id)) {
        return model.trace_resolved_aircraft_id;
    }
    const std::string* best = nullptr;
    std::uint32_t best_interval = 0;
    std::uint32_t best_newest = 0;
    for (const auto& [id, h] : model.histories) {
        if (is_local(id, local_aircraft_id) || h.samples.empty()) continue;
        const auto interval = h.observed_interval_ticks();
        if (!interval) continue;
        const std::uint32_t newest = h.samples.back().tick;
        // The shortest update interval wins, then the newest sample, then the first in map order.
        // With A at interval 2 and newest tick 500, B at 2 and 510, and C at 6 and 520, B is
        // chosen.
        if (best == nullptr || *interval < best_interval || (*interval == best_interval && newest > best_newest)) {
            best = &id;
            best_interval = *interval;
            best_newest = newest;
        }
    }
    if (best == nullptr) return std::nullopt;
    model.trace_resolved_aircraft_id = *best;
    return *best;
}

std::uint32_t rounded_tick(double tick) {
    const double r = std::round(tick);
    // Written as a negated comparison so that NaN also gives 0. Converting NaN, or a number
    // outside the range of the integer type, would be undefined behaviour, which this test and the
    // next rule out.
    if (!(r > 0.0)) return 0;
    if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

RemotePresentationTraceReport trace_of(const std::string& id, const AircraftHistory& h, std::uint32_t latest_tick,
                                       const state::RemoteAircraftPresentationConfig& settings,
                                       const AircraftMap& presented) {
    RemotePresentationTraceReport t;
    t.aircraft_id = id;
    t.latest_tick = latest_tick;
    t.history_len = model_count_u32(h.samples.size());
    if (!h.samples.empty()) {
        t.oldest_sample_tick = h.samples.front().tick;
        t.newest_sample_tick = h.samples.back().tick;
    }
    t.observed_interval_ticks = h.observed_interval_ticks();
    t.tier = tier_for_interval(t.observed_interval_ticks);
    t.global_delay_ms = settings.delay_ms;
    const std::uint32_t base = delay_ms_to_ticks(settings.delay_ms);
    double target = 0.0;
    // With dynamic level of detail the delay depends on the aircraft's own update interval, and
    // the smoothed delay and target kept in the history take precedence over freshly computed
    // ones. Otherwise every aircraft has the base delay: 100 ms is 6 ticks, so a latest tick of
    // 1000 aims at 994.
    if (settings.dynamic_lod) {
        t.raw_delay_ticks = desired_delay_ticks(t.observed_interval_ticks, base);
        t.presented_delay_ticks = h.presented_delay_ticks;
        t.desired_target_tick = state::tick_age(latest_tick, h.presented_delay_ticks.value_or(t.raw_delay_ticks));
        target = h.presented_target_tick.value_or(static_cast<double>(*t.desired_target_tick));
    } else {
        t.raw_delay_ticks = base;
        t.presented_delay_ticks = base;
        t.desired_target_tick = state::tick_age(latest_tick, base);
        target = static_cast<double>(*t.desired_target_tick);
    }

    if (h.samples.empty()) {
        t.mode = PresentationTraceMode::none;
    } else {
        const std::uint32_t oldest = h.samples.front().tick;
        const std::uint32_t newest = h.samples.back().tick;
        // Tested first, because a history this old is hidden wherever its target lies. With the
        // newest sample at 1000 it is still shown at 1600 and hidden at 1601.
        if (state::tick_age(latest_tick, newest) > kStaleLimitTicks) {
            t.mode = PresentationTraceMode::stale_hidden;
            target = static_cast<double>(latest_tick);
        } else if (target < static_cast<double>(oldest)) {
            t.mode = PresentationTraceMode::holding;
        } else if (target > static_cast<double>(newest)) {
            // The limit is in whole ticks, rounded up. At 50 ms it is 3, so with the newest sample
            // at 1000 a target of 1003 extrapolates and one of 1003.5 holds.
            const bool within = target - static_cast<double>(newest) <=
                                static_cast<double>(max_extrapolation_ticks(settings.max_extrapolation));
            t.mode = settings.extrapolation && within ? PresentationTraceMode::extrapolating
                                                      : PresentationTraceMode::holding;
        } else {
            // The target is now within the kept samples. With a single sample it falls exactly on
            // that one, and there is no second to blend with.
            t.mode = h.samples.size() == 1 ? PresentationTraceMode::holding : PresentationTraceMode::interpolating;
        }
        t.target_tick = rounded_tick(target);
    }
    // Position and attitude stay unset when the aircraft was not drawn this frame, as when the
    // trace names the local one.
    if (const auto it = presented.find(id); it != presented.end()) {
        t.position = it->second.position;
        t.attitude = it->second.attitude;
    }
    if (h.semantic_reset_tick) t.semantic_reset_age_ticks = state::tick_age(latest_tick, *h.semantic_reset_tick);
    return t;
}

}  // namespace

AircraftMap PresentationModel::sample_remote_aircraft(std::uint32_t latest_tick,
                                                      const std::optional<std::string>& local_aircraft_id,
                                                      state::Duration frame_time,
                                                      const state::RemoteAircraftPresentationConfig& settings) {
    const std::uint32_t render_tick = state::tick_age(latest_tick, delay_ms_to_ticks(settings.delay_ms));
    AircraftMap presented;
    for (auto& [id, h] : histories) {
        if (is_local(id, local_aircraft_id)) continue;
        if (auto record = present_remote_history(h, latest_tick, render_tick, frame_time, settings)) {
            // Histories are walked in id order, so each new entry belongs at the end, and the hint
            // spares a search.
            presented.emplace_hint(presented.end(), id, std::move(*record));
        }
    }
    if (std::holds_alternative<PresentationTraceTarget::Off>(trace_target.value)) return presented;
    const std::optional<std::string> traced = resolve_trace(*this, local_aircraft_id);
    if (!traced) {
        trace_report.reset();
        return presented;
    }
    // The lookup needs no check: `resolve_trace` returns only ids that have a history, and nothing
    // is removed in between.
    trace_report = trace_of(*traced, histories.find(*traced)->second, latest_tick, settings, presented);
    return presented;
}

PresentationUpdateReport PresentationModel::report(std::uint32_t server_tick, bool full_aircraft_state,
                                                   std::uint32_t aircraft_count,
                                                   const std::optional<std::string>& local_aircraft_id,
                                                   std::uint32_t inserted, std::uint32_t dropped, std::uint32_t removed,
                                                   std::optional<LocalCorrectionReport> local_correction) const {
    PresentationUpdateReport r;
    r.server_tick = server_tick;
    r.full_aircraft_state = full_aircraft_state;
    r.movement_aircraft_in_frame = aircraft_count;
    r.histories = model_count_u32(histories.size());
    r.inserted_samples = inserted;
    r.dropped_stale_samples = dropped;
    r.expired_histories = removed;
    r.histories_expired_full_replacement = removed;
    r.history_removed_unknown = removed;
    r.local_aircraft = local_aircraft_id;
    r.local_correction = std::move(local_correction);
    // The basic counts above are filled either way; without summaries the fields below keep their
    // initial values.
    if (!summarise_histories) return r;
    r.remote_histories = model_count_u32(static_cast<std::size_t>(std::count_if(
        histories.begin(), histories.end(), [&](const auto& entry) { return !is_local(entry.first, local_aircraft_id); })));
    const auto ages = time_since_last_sample_percentiles(server_tick, local_aircraft_id, histories);
    r.time_since_last_sample_p50_ms = ages[0];
    r.time_since_last_sample_p95_ms = ages[1];
    r.time_since_last_sample_p99_ms = ages[2];
    // By `delay_ms_to_ticks` these are 4, 5 and 6 ticks.
    for (const std::uint32_t delay_ms : {67u, 83u, 100u}) {
        r.delay_reports.push_back(PresentationDelayReport::for_histories(server_tick, delay_ms, local_aircraft_id, histories));
    }
    // Uses the model's own `config`, whereas `sample_remote_aircraft` works from the settings
    // passed to it; the two must agree for these reports to describe what is drawn.
    const auto tiers = tier_reports(server_tick, local_aircraft_id, histories, config);
    r.tier_reports.assign(tiers.begin(), tiers.end());
    return r;
}

}  // namespace zorv_client::presentation
