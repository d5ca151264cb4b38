#include "zorv_client/replay/playback.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace zorv_client::replay {

namespace proto = zorv_protocol;
using state::BorrowedTick;
using state::UpdateApplication;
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

void append_fired_weapons(const ReplayFrame& frame, std::vector<proto::CombatWeaponKind>& out) {
    const auto* update = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
    if (update == nullptr) return;
    for (const auto& signal : update->signaling.combat)
        if (const auto* fired = std::get_if<proto::WeaponFiredSignal>(&signal.value)) out.push_back(fired->weapon);
}

// The application of a recorded frame, its records copied in from the
// bundle. Played, as the network's frames are: a keyframe, a delta whole, or
// an events frame as an update of its events over the state's own world
// and aircraft. Quietly, as a seek rebuilds the state: a keyframe, a delta's
// aircraft, world, roster and scores only, and an events frame as an empty
// update over the state's world, so that no recorded event is played.
UpdateApplication application_of(const ReplayFrame& frame, ClientState& state, bool played) {
    return std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, proto::SessionSnapshot>) {
                return UpdateApplication(state, payload);
            } else if constexpr (std::is_same_v<T, proto::SessionReplicatedUpdate>) {
                const BorrowedTick tick{payload.session_id, payload.tick,     &payload.world,
                                        &payload.aircraft,  false,            played ? &payload.events : nullptr,
                                        &payload.signaling, /*signals_played*/ played};
                return UpdateApplication(state, tick, played);
            } else {
                const BorrowedTick tick{payload.session_id, payload.tick, nullptr, nullptr,
                                        /*aircraft_of_state*/ played, played ? &payload.events : nullptr, nullptr,
                                        true};
                return UpdateApplication(state, tick, played);
            }
        },
        frame.value);
}

// The work of `elements` list elements let go of, in units.
std::size_t release_work(std::size_t elements) {
    return elements / kReleasedElementsPerUnit + (elements % kReleasedElementsPerUnit != 0 ? 1 : 0);
}

}  // namespace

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

// ------------------------------------------------------------ applying

std::optional<PresentationUpdateReport> ReplayPlayback::apply_cursor_frame(ClientState& state, PassBound& bound,
                                                                           bool played) {
    if (!applying_) applying_.emplace(application_of(bundle_.frames[cursor_].frame, state, played));
    bool done = false;
    do {
        const std::size_t before = applying_->units_taken();
        done = applying_->advance(bound.room(kReplaySliceUnits));
        bound.add(applying_->units_taken() - before);
    } while (!done && bound.admits());
    if (!done) return std::nullopt;
    PresentationUpdateReport report = applying_->frame_report();
    releasing_.push_back(std::move(*applying_));
    applying_.reset();
    ++cursor_;
    let_go(bound);
    return report;
}

void ReplayPlayback::let_go(PassBound& bound) {
    while (!releasing_.empty() && bound.admits()) {
        UpdateApplication& applied = releasing_.front();
        const std::size_t before = applied.elements_released();
        const std::size_t units = bound.room(kReplayReleaseSliceElements / kReleasedElementsPerUnit);
        const bool gone = applied.release(units * kReleasedElementsPerUnit);
        bound.add(release_work(applied.elements_released() - before));
        if (gone) releasing_.pop_front();
    }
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
    // A frame under way is given up where it stands, as a frame played
    // before the seek would be: the keyframe replaces what it changed.
    applying_.reset();
    current_tick_ = target;
    cursor_ = start;
    seek_end_ = through;
    PassBound bound = pass_bound();
    let_go(bound);
    return continue_seek(state, bound);
}

std::vector<PresentationUpdateReport> ReplayPlayback::continue_seek(ClientState& state, PassBound& bound) {
    std::vector<PresentationUpdateReport> reports;
    while (seeking() && bound.admits()) {
        auto report = apply_cursor_frame(state, bound, false);
        if (!report) break;
        reports.push_back(std::move(*report));
    }
    if (seeking()) {
        leave_under_way();
        return reports;
    }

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
    PassBound bound = pass_bound();
    let_go(bound);
    // A seek is finished before anything plays; no time is earned meanwhile.
    if (seeking()) {
        continue_seek(state, bound);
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
        play_through(target, state, terrain, advance, bound);
    } else {
        current_tick_ = target;
        cursor_ = frames_through(target);
    }
    sync_focus_after_apply(state);
    if (current_tick_ >= end && !frames_due()) playing_ = false;
    return advance;
}

void ReplayPlayback::play_through(std::uint32_t target, ClientState& state, const assets::ClientRenderAssets& terrain,
                                  ReplayAdvance& advance, PassBound& bound) {
    // The cursor's frame is one the state does not show yet: after a seek or
    // a whole pass it lies beyond `current_tick_`, after a pass that stopped
    // early it is the frame that pass left under way or the first it did not
    // reach, of the tick it stopped at or later. Only before the activation
    // can frames of earlier ticks lie there; they are passed over.
    std::uint32_t previous = current_tick_;
    // The projectiles' steps from `previous` up to `tick`, each admitted by
    // the bound; whether all were taken. `previous` follows them.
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
        leave_under_way();
    };
    while (cursor_ < bundle_.frames.size() && frame_tick(cursor_) <= target) {
        const ReplayFrame& frame = bundle_.frames[cursor_].frame;
        const std::uint32_t tick = frame.tick();
        if (tick < current_tick_) {
            ++cursor_;
            continue;
        }
        // The frame is admitted with the pass's work before the steps to it,
        // and given its first slice after them, so that a pass that takes
        // them begins it too. A frame under way needs no steps.
        if (!bound.admits() || !step_to(tick)) return stop();
        const auto report = apply_cursor_frame(state, bound, true);
        if (!report) return stop();
        advance.reports.push_back(*report);
        append_fired_weapons(frame, advance.fired_weapons);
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
