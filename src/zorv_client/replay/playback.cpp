#include "zorv_client/replay/playback.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_replay/record_walk.hpp"

namespace zorv_client::replay {

namespace json = zorv_protocol::json;
namespace proto = zorv_protocol;
using zorv_replay::ReplayEventFrame;
using zorv_replay::ReplayFrame;

namespace {

std::uint32_t saturating_add(std::uint32_t tick, std::int64_t delta) {
    const std::int64_t sum = static_cast<std::int64_t>(tick) + delta;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Whole ticks of an accumulator, as a float-to-integer cast that saturates.
std::uint32_t whole_ticks(double accumulator) {
    if (!(accumulator > 0.0)) return 0;
    const double floor = std::floor(accumulator);
    if (floor >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(floor);
}

double seconds_of(Duration elapsed) {
    const std::int64_t ns = std::max<std::int64_t>(elapsed.count(), 0);
    return static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
}

void append_fired_weapons(const proto::SessionReplicatedUpdate& update, std::vector<proto::CombatWeaponKind>& out) {
    for (const auto& signal : update.signaling.combat)
        if (const auto* fired = std::get_if<proto::WeaponFiredSignal>(&signal.value)) out.push_back(fired->weapon);
}

PresentationUpdateReport counted(PresentationUpdateReport report, const ClientState& state) {
    report.client_aircraft_state_count = static_cast<std::uint32_t>(state.aircraft.size());
    return report;
}

}  // namespace

proto::SessionReplicatedUpdate quiet_replay_update(const proto::SessionReplicatedUpdate& update) {
    proto::SessionReplicatedUpdate quiet;
    quiet.session_id = update.session_id;
    quiet.tick = update.tick;
    quiet.aircraft = update.aircraft;
    quiet.world = update.world;
    quiet.signaling.identity = update.signaling.identity;
    quiet.signaling.member_stats = update.signaling.member_stats;
    return quiet;
}

PresentationUpdateReport apply_events_frame(const ReplayEventFrame& frame, ClientState& state, FrameApplication how) {
    proto::SessionReplicatedUpdate update;
    update.session_id = frame.session_id;
    update.tick = frame.tick;
    // A world with sides or fields names something, so the update installs
    // it as the state's again: it moves there and back instead of being
    // copied, lists and all, for every frame. A world without them is a few
    // words, and one that names nothing would be left moved from.
    if (state.world.sides.empty() && state.world.fields.empty()) update.world = state.world;
    else update.world = std::move(state.world);
    if (how == FrameApplication::quiet) return counted(state.apply_tick(std::move(update), false), state);
    update.events = frame.events;
    update.aircraft.reserve(state.aircraft.size());
    for (const auto& [id, record] : state.aircraft) update.aircraft.push_back(record);
    return state.apply_update_frame_with_terrain({std::move(update)});
}

namespace {

// The records of a value, as replay_record_count counts them: an item of
// each list and map, a box, and a record per kReplayTextBytesPerRecord bytes
// of each text.
struct RecordCount {
    std::size_t records = 0;
    void text(const std::string& text) { records += text.size() / kReplayTextBytesPerRecord; }
    void list(std::size_t items, std::size_t, std::size_t) { records += items; }
    void map(std::size_t entries, std::size_t) { records += entries; }
    void box(std::size_t) { ++records; }
};

template <class T>
std::size_t records_in(const T& value) {
    RecordCount count;
    zorv_replay::walk_record(value, count);
    return count.records;
}

// Whether applying the payload replaces the state's world, freeing the old
// one: a snapshot always; an update whose world is not the default one
// (counted even when its world names nothing and the state keeps its own).
bool replaces_world(const proto::SessionSnapshot&) { return true; }
bool replaces_world(const proto::SessionReplicatedUpdate& u) { return u.world != proto::WorldRuntimeSnapshot{}; }
bool replaces_world(const ReplayEventFrame&) { return false; }

// The roster changes of an update, each of which looks up the sides by id;
// the update's own sides when its world has any.
std::size_t roster_changes(const proto::SessionReplicatedUpdate& u) { return u.signaling.identity.size(); }
std::size_t roster_changes(const auto&) { return 0; }
std::size_t own_sides(const proto::SessionReplicatedUpdate& u) { return u.world.sides.size(); }
std::size_t own_sides(const auto&) { return 0; }

// The events and lifecycle signals of a payload, each of which may take an
// aircraft out of the state with its pilots' bindings and its effects.
std::size_t aircraft_changes(const proto::SessionReplicatedUpdate& u) {
    return u.events.size() + u.signaling.lifecycle.size();
}
std::size_t aircraft_changes(const ReplayEventFrame& e) { return e.events.size(); }
std::size_t aircraft_changes(const proto::SessionSnapshot&) { return 0; }

// The state's lists that an application walks once whatever the frame
// holds: the crash plumes that a played update ages (a snapshot empties
// them), and the queued remote spawns and events, from which an update
// that takes aircraft out drops theirs.
std::size_t lists_walked(const auto& payload, const ClientState& state, FrameApplication how) {
    using T = std::decay_t<decltype(payload)>;
    const bool ages_plumes = how == FrameApplication::played && !std::is_same_v<T, proto::SessionSnapshot>;
    const std::size_t queued =
        state.pending_remote_presentation_events.size() + state.pending_remote_projectile_spawns.size();
    return (ages_plumes ? state.crash_plumes.size() : 0) + (aircraft_changes(payload) > 0 ? queued : 0);
}

// Roster changes look the side names up in an index of the world's sides,
// built once for the frame: the sides once, then a search per change.
std::size_t roster_work(std::size_t changes, std::size_t sides) { return changes == 0 ? 0 : sides + changes; }

// Aircraft changes find the members flying the aircraft through a lookup
// of the members built once for the frame: the members once, then each
// change takes the aircraft out with its effects.
std::size_t aircraft_change_work(std::size_t changes, std::size_t members) {
    return changes == 0 ? 0 : members + changes * kReplayAircraftChangeWork;
}

}  // namespace

std::size_t replay_record_count(const ReplayFrame& frame) { return records_in(frame); }
std::size_t replay_record_count(const proto::WorldRuntimeSnapshot& world) { return records_in(world); }
std::size_t replay_record_count(const state::AircraftMap& aircraft) { return records_in(aircraft); }
std::size_t replay_record_count(const state::IdMap<proto::SessionMemberSnapshot>& members) {
    return records_in(members);
}
std::size_t replay_record_count(const state::IdMap<proto::SessionMemberStatsSnapshot>& member_stats) {
    return records_in(member_stats);
}

std::size_t replay_apply_work(const ReplayFrame& frame, const ClientState& state, FrameApplication how) {
    const std::size_t aircraft = records_in(state.aircraft);
    const std::size_t walked = aircraft + records_in(state.members) + records_in(state.member_stats);
    return std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            const bool copies_aircraft = how == FrameApplication::played && std::is_same_v<T, ReplayEventFrame>;
            const std::size_t sides = std::max(state.world.sides.size(), own_sides(payload));
            return kReplayFrameWork + walked + records_in(payload) +
                   (replaces_world(payload) ? records_in(state.world) : 0) + (copies_aircraft ? aircraft : 0) +
                   roster_work(roster_changes(payload), sides) +
                   aircraft_change_work(aircraft_changes(payload), state.members.size()) +
                   lists_walked(payload, state, how);
        },
        frame.value);
}

// ------------------------------------------------------------ set-up

std::expected<ReplayPlayback, ReplayLoadError> ReplayPlayback::load(const std::filesystem::path& manifest_path,
                                                                     const zorv_assets::AssetBundleLocator& bundle,
                                                                     const Environment& environment,
                                                                     const ReplayLoadLimits& limits) {
    auto loaded = LoadedReplayBundle::load(manifest_path, bundle, limits);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const bool start_paused = environment.raw(kStartPausedEnvVar).has_value();
    return ReplayPlayback(std::move(*loaded), start_paused);
}

ReplayPlayback::ReplayPlayback(LoadedReplayBundle bundle, bool start_paused, std::size_t max_pass_work,
                               PassClock clock)
    : bundle_(std::move(bundle)), max_pass_work_(std::max<std::size_t>(max_pass_work, 1)), clock_(std::move(clock)) {
    if (!bundle_.focus_aircraft_ids.empty()) focus_aircraft_id_ = bundle_.focus_aircraft_ids.front();
    current_tick_ = start_tick();
    playing_ = !start_paused;
}

std::uint32_t ReplayPlayback::tick_rate() const {
    return bundle_.manifest.tick_rate_hz == 0 ? 1u : bundle_.manifest.tick_rate_hz;
}

std::uint32_t ReplayPlayback::start_tick() const {
    if (bundle_.manifest.start_tick) return *bundle_.manifest.start_tick;
    return bundle_.frames.empty() ? 0 : frame_tick(0);
}

std::uint32_t ReplayPlayback::end_tick() const {
    if (bundle_.manifest.end_tick) return *bundle_.manifest.end_tick;
    return bundle_.frames.empty() ? 0 : frame_tick(bundle_.frames.size() - 1);
}

std::string_view ReplayPlayback::label() const {
    return bundle_.manifest.label ? std::string_view(*bundle_.manifest.label)
                                  : std::string_view(bundle_.manifest.capture_id);
}

bool ReplayPlayback::degraded() const { return bundle_.manifest.degraded || !bundle_.manifest.gaps.empty(); }

std::uint32_t ReplayPlayback::clamp_to_range(std::uint32_t tick) const {
    // A loaded bundle never starts after its end; should one, its range is
    // the start tick alone.
    const std::uint32_t start = start_tick();
    return std::clamp(tick, start, std::max(start, end_tick()));
}

std::size_t ReplayPlayback::frames_through(std::uint32_t tick) const {
    const auto after = std::ranges::upper_bound(bundle_.frames, tick, {},
                                                [](const LoadedReplayFrame& f) { return f.frame.tick(); });
    return static_cast<std::size_t>(after - bundle_.frames.begin());
}

// ------------------------------------------------------------ seeking

std::vector<PresentationUpdateReport> ReplayPlayback::seek_to_tick(std::uint32_t target, ClientState& state) {
    target = clamp_to_range(target);

    // The last keyframe at or before the target; the frames are in tick
    // order, so every frame up to the target lies before `through`.
    const std::size_t through = frames_through(target);
    std::size_t start = 0;
    for (std::size_t i = through; i > 0; --i) {
        if (bundle_.frames[i - 1].frame.is_keyframe()) {
            start = i - 1;
            break;
        }
    }

    // The histories the remote aircraft are drawn from are rebuilt with the
    // rest of the state: a history keeps no sample older than its newest, so
    // after a jump back the samples from beyond the target would outrank the
    // keyframe's and draw the aircraft where they are later.
    state.presentation.histories.clear();
    current_tick_ = target;
    cursor_ = start;
    seek_end_ = through;
    return continue_seek(state);
}

std::vector<PresentationUpdateReport> ReplayPlayback::continue_seek(ClientState& state) {
    std::vector<PresentationUpdateReport> reports;
    PassBound bound = pass_bound();
    for (; cursor_ < seek_end_; ++cursor_) {
        const ReplayFrame& frame = bundle_.frames[cursor_].frame;
        const std::size_t weight = replay_apply_work(frame, state, FrameApplication::quiet);
        if (!bound.admits(weight)) break;
        bound.add(weight);
        PresentationUpdateReport report = std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, proto::SessionSnapshot>) return state.apply_snapshot(payload);
                else if constexpr (std::is_same_v<T, proto::SessionReplicatedUpdate>)
                    return state.apply_tick(quiet_replay_update(payload), false);
                else return apply_events_frame(payload, state, FrameApplication::quiet);
            },
            frame.value);
        reports.push_back(counted(std::move(report), state));
    }
    if (seeking()) return reports;

    state.rebaseline_replay_transient_effects();
    // The quiet frames push no feed lines; the lines played beyond the
    // target before a jump back go, so the feed shows what happened by then.
    state.feed.drop_lines_after(current_tick_);
    sync_focus_after_apply(state);
    return reports;
}

std::vector<PresentationUpdateReport> ReplayPlayback::activate(ClientState& state) {
    auto reports = seek_to_tick(current_tick_, state);
    std::string notice = "replay loaded ";
    notice += label();
    notice += " tick " + std::to_string(current_tick_) + " focus ";
    notice += focus_aircraft_id_ ? std::string_view(*focus_aircraft_id_) : std::string_view("none");
    state.set_notice(notice);
    return reports;
}

std::vector<PresentationUpdateReport> ReplayPlayback::step_ticks(std::int32_t delta, ClientState& state) {
    playing_ = false;
    tick_accumulator_ = 0.0;
    return seek_to_tick(saturating_add(current_tick_, delta), state);
}

std::vector<PresentationUpdateReport> ReplayPlayback::scrub_seconds(std::int32_t seconds, ClientState& state) {
    playing_ = false;
    tick_accumulator_ = 0.0;
    const std::int64_t ticks = std::clamp<std::int64_t>(static_cast<std::int64_t>(seconds) * tick_rate(),
                                                        std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
    return seek_to_tick(saturating_add(current_tick_, ticks), state);
}

std::vector<PresentationUpdateReport> ReplayPlayback::restart(ClientState& state) {
    playing_ = true;
    tick_accumulator_ = 0.0;
    return seek_to_tick(start_tick(), state);
}

// ------------------------------------------------------------ playing

ReplayAdvance ReplayPlayback::advance_for_frame(Duration elapsed, ClientState& state,
                                                const assets::ClientRenderAssets& terrain) {
    ReplayAdvance advance;
    // A seek is finished before anything plays; no time is earned meanwhile.
    if (seeking()) {
        continue_seek(state);
        return advance;
    }
    if (!playing_) return advance;
    const std::uint32_t end = end_tick();
    const bool due = frames_due();
    if (current_tick_ >= end && !due) {
        playing_ = false;
        return advance;
    }
    tick_accumulator_ += kReplaySpeeds[speed_index_].multiplier * (seconds_of(elapsed) * tick_rate());
    const std::uint32_t whole = whole_ticks(tick_accumulator_);
    if (whole == 0 && !due) return advance;
    tick_accumulator_ -= whole;
    const std::uint32_t target = clamp_to_range(std::min(saturating_add(current_tick_, whole), end));

    if (target > current_tick_ || due) {
        play_through(target, state, terrain, advance);
    } else {
        current_tick_ = target;
        cursor_ = frames_through(target);
    }
    sync_focus_after_apply(state);
    if (current_tick_ >= end && !frames_due()) playing_ = false;
    return advance;
}

void ReplayPlayback::play_through(std::uint32_t target, ClientState& state, const assets::ClientRenderAssets& terrain,
                                  ReplayAdvance& advance) {
    // The cursor's frame is one the state does not show yet: after a seek or
    // a whole pass it lies beyond `current_tick_`, after a pass that stopped
    // early it is the first frame that pass left, of the tick it stopped at
    // or later. Only before the activation can frames of earlier ticks lie
    // there; they are passed over.
    std::uint32_t previous = current_tick_;
    PassBound bound = pass_bound();
    // The projectiles' steps from `previous` up to `tick`, each admitted by
    // the bound like a frame; whether all were taken. `previous` follows
    // them.
    const auto step_to = [&](std::uint32_t tick) {
        const auto stepped = state.advance_local_projectiles_for_replay_ticks(
            tick - previous, terrain, [&bound](std::size_t pending) { return bound.admits_step(pending); });
        bound.add(stepped.work);
        previous += stepped.steps;
        return previous == tick;
    };
    // The rest waits for the next pass, and so do the ticks earned beyond
    // the last tick stepped or played.
    const auto stop = [&] {
        tick_accumulator_ += target - previous;
        current_tick_ = previous;
    };
    for (; cursor_ < bundle_.frames.size() && frame_tick(cursor_) <= target; ++cursor_) {
        const ReplayFrame& frame = bundle_.frames[cursor_].frame;
        const std::uint32_t tick = frame.tick();
        if (tick < current_tick_) continue;
        // The frame is admitted with the pass's work before the steps to it,
        // so that a pass that takes them takes it too.
        const std::size_t weight = replay_apply_work(frame, state, FrameApplication::played);
        if (!bound.admits(weight) || !step_to(tick)) return stop();
        bound.add(weight);
        PresentationUpdateReport report = std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, proto::SessionSnapshot>) {
                    return state.apply_update_frame_with_terrain({payload});
                } else if constexpr (std::is_same_v<T, proto::SessionReplicatedUpdate>) {
                    append_fired_weapons(payload, advance.fired_weapons);
                    return state.apply_update_frame_with_terrain({payload});
                } else {
                    return apply_events_frame(payload, state, FrameApplication::played);
                }
            },
            frame.value);
        advance.reports.push_back(counted(std::move(report), state));
        previous = tick;
    }
    if (!step_to(target)) return stop();
    current_tick_ = target;
}

void ReplayPlayback::pause() {
    if (!playing_) return;
    playing_ = false;
    tick_accumulator_ = 0.0;
}

void ReplayPlayback::play() {
    if (playing_) return;
    playing_ = true;
    tick_accumulator_ = 0.0;
}

void ReplayPlayback::change_speed(std::int32_t step) {
    if (step < 0) speed_index_ = speed_index_ == 0 ? 0 : speed_index_ - 1;
    else speed_index_ = std::min(speed_index_ + 1, kReplaySpeeds.size() - 1);
}

// ------------------------------------------------------------ focus

std::vector<std::string_view> ReplayPlayback::focus_candidates(const ClientState& state) const {
    std::vector<std::string_view> candidates;
    if (!bundle_.focus_aircraft_ids.empty()) {
        candidates.assign(bundle_.focus_aircraft_ids.begin(), bundle_.focus_aircraft_ids.end());
    } else {
        candidates.reserve(state.aircraft.size());
        for (const auto& [id, record] : state.aircraft) candidates.emplace_back(id);
    }
    return candidates;
}

void ReplayPlayback::sync_focus_after_apply(ClientState& state) {
    if (!focus_aircraft_id_) {
        if (!bundle_.focus_aircraft_ids.empty()) focus_aircraft_id_ = bundle_.focus_aircraft_ids.front();
        else if (!state.aircraft.empty()) focus_aircraft_id_ = state.aircraft.begin()->first;
    }
    if (state.replay_focus_aircraft_id != focus_aircraft_id_) state.replay_focus_aircraft_id = focus_aircraft_id_;
}

void ReplayPlayback::cycle_focus(ClientState& state, std::int32_t step) {
    const auto candidates = focus_candidates(state);
    if (candidates.empty()) {
        focus_aircraft_id_.reset();
        state.replay_focus_aircraft_id.reset();
        state.set_notice("replay focus unavailable");
        return;
    }
    std::size_t position = 0;
    if (focus_aircraft_id_) {
        const auto found = std::ranges::find(candidates, std::string_view(*focus_aircraft_id_));
        if (found != candidates.end()) position = static_cast<std::size_t>(found - candidates.begin());
    }
    const auto count = static_cast<std::int64_t>(candidates.size());
    std::int64_t next = (static_cast<std::int64_t>(position) + step) % count;
    if (next < 0) next += count;
    focus_aircraft_id_ = std::string(candidates[static_cast<std::size_t>(next)]);
    state.replay_focus_aircraft_id = focus_aircraft_id_;
    state.set_notice("replay focus " + *focus_aircraft_id_);
}

ReplayOverlay ReplayPlayback::overlay() const {
    ReplayOverlay o;
    o.label = label();
    o.playing = playing_;
    o.current_tick = current_tick_;
    o.start_tick = start_tick();
    o.end_tick = end_tick();
    o.speed_label = speed_label();
    if (focus_aircraft_id_) o.focus = *focus_aircraft_id_;
    o.degraded = degraded();
    o.warning_count = bundle_.warnings.size();
    return o;
}

}  // namespace zorv_client::replay
