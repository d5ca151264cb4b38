// The offline player of replay mode. It owns the loaded bundle and feeds its
// frames into the client state through the same operations as the network,
// at the recorded tick rate times the chosen speed. A seek rebuilds the
// state from the nearest earlier keyframe and applies the frames after it
// quietly, so that the jump plays no recorded events or sounds, and leaves
// the message feed as it stood at the new tick.
//
// No call applies more than a bounded amount of work (what applying its
// frames copies, walks and frees, weighed by `replay_apply_work`, and the
// steps of the projectiles between them), nor goes on applying frames once
// `kMaxReplayPassTime` has passed since it began: what is left waits for the
// next frame's advance, so that the window is drawn and a quit is read many
// times a second whatever a bundle holds. The weight keeps the passes the
// same from run to run, the clock catches any cost the weight misses.
// Recorded sessions stay far below both, so for them no call stops early.
// Frames are never lost, repeated or reordered by the wait: a seek that
// stops early goes on, quietly, in the next advances (paused or not) before
// anything is played, and a play pass that stops early goes on in the next
// advance with the frames it did not reach and the ticks earned for them.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
#include "zorv_client/state/basics/id_maps.hpp"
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

// The most work one call applies, weighed by replay_apply_work; at least
// one frame is always applied, and a frame that would take the call's work
// beyond the bound waits for the next call unless it is the call's first.
// The demo sortie weighs at most 228 in a pass at "4x" and 13,652 in its
// longest seek (keyframes ten seconds apart); a session of a few dozen
// aircraft weighs some ten times as much. No unit of work takes more than
// a microsecond and a half: a call takes a hundred milliseconds at most.
inline constexpr std::size_t kMaxReplayPassWork = std::size_t{1} << 16;

// How long one call may go on applying frames, on the monotonic clock: a
// frame that would start later waits for the next call (the call's first
// frame is always applied).
inline constexpr std::chrono::milliseconds kMaxReplayPassTime{25};

// The clock the passes are timed by.
using PassClock = std::function<std::chrono::steady_clock::time_point()>;
// A clock that stands still: passes bounded by their weight alone, the same
// on any machine, for tests and probes that compare what passes apply.
inline std::chrono::steady_clock::time_point standing_clock() { return {}; }

// How a frame is applied: played in full, with its events, signals and
// effects, as the network's frames are; or quietly, as a seek rebuilds the
// state.
enum class FrameApplication : std::uint8_t { played, quiet };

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
    std::vector<PresentationUpdateReport> reports;  // one per applied frame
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

    // Goes on with a seek that stopped early, if one did; otherwise, when
    // playing, applies the frames that the real time since the last frame
    // has earned, with those an earlier pass left. `terrain` is what the
    // live projectile advance gets. The reports and weapons are those of
    // the frames played (a seek's are dropped, as its callers drop them).
    ReplayAdvance advance_for_frame(Duration elapsed, ClientState& state, const assets::ClientRenderAssets& terrain);

    // A seek (a step, a scrub, a restart or the activation) has frames
    // still to apply, which the next advances apply.
    bool seeking() const { return cursor_ < seek_end_; }

    // Pause, then seek by ticks or by seconds of recorded time. The
    // reports, here and of `restart`, are those of the frames this call
    // applied.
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
    // The first frame not yet applied.
    std::size_t cursor() const { return cursor_; }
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
    std::vector<PresentationUpdateReport> seek_to_tick(std::uint32_t target, ClientState& state);
    // Applies the seek's frames, within the bound; finishes the seek when
    // the last is applied.
    std::vector<PresentationUpdateReport> continue_seek(ClientState& state);
    // Applies the frames up to `target` in full, within the bound.
    void play_through(std::uint32_t target, ClientState& state, const assets::ClientRenderAssets& terrain,
                      ReplayAdvance& advance);
    // Frames of ticks the state already shows are still to be played: a
    // play pass stopped early among them.
    bool frames_due() const {
        return !seeking() && cursor_ < bundle_.frames.size() && frame_tick(cursor_) <= current_tick_;
    }
    // The bound of one call: the work it has applied and when it must stop.
    class PassBound {
    public:
        PassBound(std::size_t max_work, const PassClock& clock)
            : max_work_(max_work), clock_(clock), deadline_(clock() + kMaxReplayPassTime) {}
        // Whether a frame of `weight` joins the call: the call's first always
        // does, a later one while the work stays within the bound and the
        // deadline has not passed.
        bool admits(std::size_t weight) const {
            return work_ == 0 || (work_ < max_work_ && weight <= max_work_ - work_ && clock_() < deadline_);
        }
        // Whether a projectile step joins the call, the steps of the same
        // advance before it having done `pending` work: while the call's work
        // is below the bound (a step's own work is known only once it is
        // done, and a step is bounded by its hit-test budget) and the
        // deadline has not passed. The call's first always does.
        bool admits_step(std::size_t pending) const {
            const std::size_t work = pending > SIZE_MAX - work_ ? SIZE_MAX : work_ + pending;
            return work == 0 || (work < max_work_ && clock_() < deadline_);
        }
        void add(std::size_t weight) { work_ = weight > SIZE_MAX - work_ ? SIZE_MAX : work_ + weight; }

    private:
        std::size_t max_work_;
        const PassClock& clock_;
        std::chrono::steady_clock::time_point deadline_;
        std::size_t work_ = 0;
    };
    PassBound pass_bound() const { return PassBound(max_pass_work_, clock_); }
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
    std::size_t speed_index_ = kNormalSpeedIndex;
    double tick_accumulator_ = 0.0;
    std::uint32_t current_tick_ = 0;
    bool playing_ = true;
};

// The update as a seek applies it: the same session, tick, aircraft and
// world, no events, and a signal block that keeps only the identity and
// member stats lists.
zorv_protocol::SessionReplicatedUpdate quiet_replay_update(const zorv_protocol::SessionReplicatedUpdate& update);

// Applies an events frame through the client state's tick update, with no
// signals. Played, the update holds its events and copies of the state's
// aircraft, and goes through `apply_update_frame_with_terrain`; quietly,
// it holds neither and goes through `apply_tick` with effects off, so that a
// seek replays no recorded event. Either way it holds the state's world,
// which the state has again afterwards as it was: lent to the update rather
// than copied when it has sides or fields (an update whose world has any
// becomes the state's world), copied when it has only a few words. The
// report counts the state's aircraft after it.
PresentationUpdateReport apply_events_frame(const zorv_replay::ReplayEventFrame& frame, ClientState& state,
                                            FrameApplication how);

// The work of applying `frame` to `state`: every record the application
// copies, walks or frees, nested lists included, and long texts by their
// length (replay_record_count). That is the frame's own records, which a
// keyframe or delta copies; the state's aircraft, members and member stats,
// which every application walks; the state's world, which a keyframe or a
// delta with a world of its own frees; the state's aircraft again, which a
// played events frame copies into its update; for a delta's roster changes,
// the sides their texts look up through an index built once, and one per
// change; and for the events and lifecycle signals, which may take
// aircraft out of the state with their effects, the members once (a lookup
// of who flies what, built once) and `kReplayAircraftChangeWork` for each;
// the state's crash plumes, which a played delta or events frame ages; and,
// when the frame may take aircraft out, the state's queued remote spawns and
// events, from which theirs are dropped. `kReplayFrameWork` more for the
// frame itself: an application takes microseconds however little the frame
// holds.
std::size_t replay_apply_work(const zorv_replay::ReplayFrame& frame, const ClientState& state, FrameApplication how);

// The records of a replay value, all the way down: each element of a list,
// entry of a map and boxed value counts one, and each text one more per
// `kReplayTextBytesPerRecord` bytes; a record held in place counts with its
// holder.
std::size_t replay_record_count(const zorv_replay::ReplayFrame& frame);
std::size_t replay_record_count(const zorv_protocol::WorldRuntimeSnapshot& world);
std::size_t replay_record_count(const state::AircraftMap& aircraft);
std::size_t replay_record_count(const state::IdMap<zorv_protocol::SessionMemberSnapshot>& members);
std::size_t replay_record_count(const state::IdMap<zorv_protocol::SessionMemberStatsSnapshot>& member_stats);
inline constexpr std::size_t kReplayTextBytesPerRecord = 256;
inline constexpr std::size_t kReplayFrameWork = 16;
inline constexpr std::size_t kReplayAircraftChangeWork = 8;

}  // namespace zorv_client::replay
