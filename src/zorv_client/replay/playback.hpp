// The offline player of replay mode. It owns the loaded bundle and feeds its
// frames into the client state through the same operations as the network,
// at the recorded tick rate times the chosen speed. A seek rebuilds the
// state from the nearest earlier keyframe and applies the frames after it
// quietly, so that the jump plays no recorded events or sounds, and leaves
// the message feed as it stood at the new tick.
//
// Every frame is applied as the network's are, a slice at a time
// (state/apply/update_application.hpp), its records copied in a slice at a
// time from the bundle, which keeps them for the next seek; once applied it
// is let go of a slice at a time too. No call does more than a bounded
// amount of work (the units of the slices it applies, the list elements of
// the applied frames it lets go of, and the steps of the projectiles
// between frames), nor goes on once `kMaxReplayPassTime` has passed since
// it began: what is left waits for the next frame's advance, so that the
// window is drawn and a quit is read many times a second whatever one
// recorded frame holds. A frame left under way waits paused, with the seek
// or the play it belongs to. The work keeps the passes the same from run to
// run, the clock catches any cost the work misses. Recorded sessions stay
// far below both, so for them no call stops early. Frames are never lost,
// repeated or reordered by the wait: a seek that stops early goes on,
// quietly, in the next advances (paused or not) before anything is played,
// and a play pass that stops early goes on in the next advance with the
// frame it left under way, the frames it did not reach and the ticks earned
// for them. The state the calls apply to is the same from the first call to
// the last.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/replay/loaded_bundle.hpp"
#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_protocol/signals.hpp"

namespace zorv_client::replay {

using state::ClientState;
using state::Duration;
using state::PresentationUpdateReport;

inline constexpr std::string_view kStartPausedEnvVar = "ZORV_REPLAY_START_PAUSED";

struct ReplaySpeed {
    std::string_view label;
    double multiplier = 1.0;
};
inline constexpr std::array<ReplaySpeed, 5> kReplaySpeeds{
    {{"0.25x", 0.25}, {"0.5x", 0.5}, {"1x", 1.0}, {"2x", 2.0}, {"4x", 4.0}}};
inline constexpr std::size_t kNormalSpeedIndex = 2;

// The most work one call does: units of the slices it applies, a unit per
// `kReleasedElementsPerUnit` list elements it lets go of, and the work the
// projectiles' steps report. At least one piece of work is always done (a
// slice, a release or a step), and a frame begun is given a first slice in
// the call that took the steps to it, beyond the bound if need be. The demo
// sortie takes at most 525 in a pass at "4x" and 12,691 in its longest seek
// (keyframes ten seconds apart, the seek's deltas some twenty units each),
// so that no pass of it stops early. A unit takes half a microsecond to a
// microsecond and a half (bench_replay's full frames): a call bounded by
// its work alone takes 7 to 26 ms on a busy machine.
inline constexpr std::size_t kMaxReplayPassWork = std::size_t{1} << 14;

// The most units of a slice, the most list elements of a release slice
// (state/apply/update_application.hpp): the clock is read between two.
inline constexpr std::size_t kReplaySliceUnits = 64;
inline constexpr std::size_t kReplayReleaseSliceElements = 8192;
// The list elements let go of that weigh one unit.
inline constexpr std::size_t kReleasedElementsPerUnit = 16;

// How long one call may go on, on the monotonic clock: no slice, release or
// frame begins later.
inline constexpr std::chrono::milliseconds kMaxReplayPassTime{25};

// The clock the passes are timed by.
using PassClock = std::function<std::chrono::steady_clock::time_point()>;
// A clock that stands still: passes bounded by their work alone, the same
// on any machine, for tests and probes that compare what passes apply.
inline std::chrono::steady_clock::time_point standing_clock() { return {}; }

// The replay status line's content. The texts point into the playback and
// hold until it changes.
struct ReplayOverlay {
    std::string_view label;
    bool playing = false;
    std::uint32_t current_tick = 0;
    std::uint32_t start_tick = 0;
    std::uint32_t end_tick = 0;
    std::string_view speed_label;
    std::optional<std::string_view> focus;
    bool degraded = false;
    std::size_t warning_count = 0;
    friend bool operator==(const ReplayOverlay&, const ReplayOverlay&) = default;
};

// What one frame's advance applied.
struct ReplayAdvance {
    std::vector<PresentationUpdateReport> reports;  // one per frame it finished applying
    // The weapon of every "weapon_fired" signal of the applied deltas, in
    // frame order and signal order.
    std::vector<zorv_protocol::CombatWeaponKind> fired_weapons;
};

class ReplayPlayback {
public:
    // Loads the bundle and sets up the initial state; paused when the
    // environment has ZORV_REPLAY_START_PAUSED, whatever its value.
    static std::expected<ReplayPlayback, ReplayLoadError> load(const std::filesystem::path& manifest_path,
                                                               const zorv_assets::AssetBundleLocator& bundle,
                                                               const Environment& environment,
                                                               const ReplayLoadLimits& limits = {});

    // The initial state over a loaded bundle: the first follow candidate in
    // focus, at the start tick, at "1x", playing unless `start_paused`.
    // `max_pass_work` bounds the work of each call and `clock` times it
    // (above).
    ReplayPlayback(LoadedReplayBundle bundle, bool start_paused, std::size_t max_pass_work = kMaxReplayPassWork,
                   PassClock clock = std::chrono::steady_clock::now);

    // The first application to a fresh client state: a seek to the start,
    // then the notice "replay loaded <label> tick <t> focus <id|none>".
    std::vector<PresentationUpdateReport> activate(ClientState& state);

    // Lets go of the applied frames an earlier call left, then goes on with
    // a seek that stopped early, if one did; otherwise, when playing,
    // applies the frames that the real time since the last frame has
    // earned, with the one under way and those an earlier pass left.
    // `terrain` is what the live projectile advance gets. The reports and
    // weapons are those of the frames played (a seek's are dropped, as its
    // callers drop them), each given by the call that finishes the frame.
    ReplayAdvance advance_for_frame(Duration elapsed, ClientState& state, const assets::ClientRenderAssets& terrain);

    // A seek (a step, a scrub, a restart or the activation) has frames
    // still to apply, which the next advances apply.
    bool seeking() const { return cursor_ < seek_end_; }

    // Pause, then seek by ticks or by seconds of recorded time. The
    // reports, here and of `restart`, are those of the frames this call
    // finished applying. A frame under way is given up: the seek rebuilds
    // the state from its keyframe.
    std::vector<PresentationUpdateReport> step_ticks(std::int32_t delta, ClientState& state);
    std::vector<PresentationUpdateReport> scrub_seconds(std::int32_t seconds, ClientState& state);
    // Play again from the start tick.
    std::vector<PresentationUpdateReport> restart(ClientState& state);

    // Follows the next (+1) or previous (-1) candidate and says so in the
    // notice; "replay focus unavailable" without candidates.
    void cycle_focus(ClientState& state, std::int32_t step);
    // Takes the first candidate when nothing is followed, and copies the
    // focus into the client state.
    void sync_focus_after_apply(ClientState& state);

    ReplayOverlay overlay() const;

    // Pause and play as the review commands do: the fraction of a tick not
    // yet applied is dropped. Nothing changes when already in that state.
    void pause();
    void play();
    // One step faster (step > 0) or slower (step < 0) within the table.
    void change_speed(std::int32_t step);
    void reset_speed() { speed_index_ = kNormalSpeedIndex; }

    bool playing() const { return playing_; }
    // The tick the client state shows: once a seek is done, its target;
    // after a play pass, its target, or, when it stopped early, the tick of
    // the last frame it applied or the later one its projectiles were
    // stepped to. A seek shows its target at once.
    std::uint32_t current_tick() const { return current_tick_; }
    // The first frame not yet wholly applied: the one under way, if any.
    std::size_t cursor() const { return cursor_; }
    // Whether the cursor's frame is under way, part of it applied.
    bool frame_under_way() const { return applying_.has_value(); }
    // The applied frames not yet wholly let go of.
    std::size_t frames_releasing() const { return releasing_.size(); }
    // The work the last call that applies frames did (`advance_for_frame`,
    // a seek), as its bound counts it: at most `max_pass_work` and one
    // slice, besides the work of a projectile step that began below it.
    std::size_t last_pass_work() const { return last_pass_work_; }
    std::size_t speed_index() const { return speed_index_; }
    std::string_view speed_label() const { return kReplaySpeeds[speed_index_].label; }
    // The ticks earned and not yet played: a fraction of one, or more when
    // a play pass stopped early.
    double tick_accumulator() const { return tick_accumulator_; }
    const std::optional<std::string>& focus_aircraft_id() const { return focus_aircraft_id_; }
    const LoadedReplayBundle& bundle() const { return bundle_; }

    // The manifest's tick rate, 1 when it says 0.
    std::uint32_t tick_rate() const;
    // The manifest's bounds, else the first and the last frame's tick.
    std::uint32_t start_tick() const;
    std::uint32_t end_tick() const;
    // The manifest's label, else its capture id.
    std::string_view label() const;
    bool degraded() const;

private:
    // The bound of one call: the work it has done and when it must stop.
    class PassBound {
    public:
        // `work` counts the call's work from 0 (the playback keeps it for
        // `last_pass_work`).
        PassBound(std::size_t max_work, const PassClock& clock, std::size_t& work)
            : max_work_(max_work), clock_(clock), deadline_(clock() + kMaxReplayPassTime), work_(work) {
            work_ = 0;
        }
        // Whether the call goes on to another piece of work: its first
        // always, a later one while its work is below the bound and the
        // deadline has not passed.
        bool admits() const { return admits_step(0); }
        // Whether a projectile step joins the call, the steps of the same
        // advance before it having done `pending` work: as `admits`, with
        // that work counted (a step's own work is known only once it is
        // done, and a step is bounded by its hit-test budget).
        bool admits_step(std::size_t pending) const {
            const std::size_t work = sum(work_, pending);
            return work == 0 || (work < max_work_ && clock_() < deadline_);
        }
        // The work the next piece may do: what is left of the bound, at
        // most `most`; `most` for a piece taken beyond it (a frame's first
        // slice after the steps to it).
        std::size_t room(std::size_t most) const {
            return work_ < max_work_ ? std::min(most, max_work_ - work_) : most;
        }
        void add(std::size_t work) { work_ = sum(work_, work); }

    private:
        // a + b, at most SIZE_MAX.
        static std::size_t sum(std::size_t a, std::size_t b) { return b > SIZE_MAX - a ? SIZE_MAX : a + b; }

        std::size_t max_work_;
        const PassClock& clock_;
        std::chrono::steady_clock::time_point deadline_;
        std::size_t& work_;
    };
    PassBound pass_bound() { return PassBound(max_pass_work_, clock_, last_pass_work_); }

    std::vector<PresentationUpdateReport> seek_to_tick(std::uint32_t target, ClientState& state);
    // Applies the seek's frames, within the bound; finishes the seek when
    // the last is applied.
    std::vector<PresentationUpdateReport> continue_seek(ClientState& state, PassBound& bound);
    // Applies the frames up to `target` in full, within the bound.
    void play_through(std::uint32_t target, ClientState& state, const assets::ClientRenderAssets& terrain,
                      ReplayAdvance& advance, PassBound& bound);
    // Applies the cursor's frame, begun when none is under way, a slice at
    // a time: the first slice whatever the bound, then while it admits. Once
    // the frame is wholly applied, the cursor moves past it, it is let go of
    // as far as the bound allows, and its report is given; otherwise it
    // stays under way.
    std::optional<PresentationUpdateReport> apply_cursor_frame(ClientState& state, PassBound& bound, bool played);
    // Lets go of the applied frames, oldest first, a slice at a time while
    // the bound admits.
    void let_go(PassBound& bound);
    // Pauses the frame under way, if any, before the rest of the frame loop
    // changes the state.
    void leave_under_way() {
        if (applying_) applying_->pause();
    }
    // Frames of ticks the state already shows are still to be played: a
    // play pass stopped early among them.
    bool frames_due() const {
        return !seeking() && cursor_ < bundle_.frames.size() && frame_tick(cursor_) <= current_tick_;
    }
    std::uint32_t clamp_to_range(std::uint32_t tick) const;
    std::uint32_t frame_tick(std::size_t index) const { return bundle_.frames[index].frame.tick(); }
    // The number of frames whose tick is at most `tick`.
    std::size_t frames_through(std::uint32_t tick) const;
    // The follow list, else the client state's aircraft in id order.
    std::vector<std::string_view> focus_candidates(const ClientState& state) const;

    LoadedReplayBundle bundle_;
    std::size_t max_pass_work_ = kMaxReplayPassWork;
    PassClock clock_;
    std::optional<std::string> focus_aircraft_id_;
    std::size_t cursor_ = 0;
    // The end of the frames the last seek applies: it is not done while the
    // cursor is before it.
    std::size_t seek_end_ = 0;
    // The application of the cursor's frame while it is under way: the
    // seek's, quiet, while seeking, else the play's. Its records are the
    // bundle's.
    std::optional<state::UpdateApplication> applying_;
    // The applied frames still to be let go of, oldest first.
    std::deque<state::UpdateApplication> releasing_;
    std::size_t last_pass_work_ = 0;
    std::size_t speed_index_ = kNormalSpeedIndex;
    double tick_accumulator_ = 0.0;
    std::uint32_t current_tick_ = 0;
    bool playing_ = true;
};

}  // namespace zorv_client::replay
