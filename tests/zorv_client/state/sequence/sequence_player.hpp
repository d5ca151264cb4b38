// Replays a recorded sequence into a client state with a fake clock.
//
// A sequence is a JSON-lines text: one step per line, blank lines and lines
// starting with '#' skipped. Each step has a time "at_ms" (the fake clock,
// milliseconds since the start of the run) and exactly one of:
//   "reliable":     a reliable downlink message (wire JSON)
//   "update":       an update downlink frame (wire JSON), applied as the
//                   frame loop does; with "quiet": true it is applied the
//                   way a replay seek does (no live effects)
//   "control_sent": {"seq", "aircraft_id", "controls"}: the network thread
//                   reported a control frame written
//   "frame":        {}: one rendered frame; the player prints one line of
//                   state for it
//   "settings":     {"ZORV_...": "..."}: the prediction and presentation
//                   settings read from these variables as at start-up
//                   (ZORV_PRESENTATION_TRACE_AIRCRAFT picks the traced
//                   aircraft). From then on every frame presents the
//                   ownship and the remote aircraft as the frame loop does,
//                   with an adaptive delay fed by the update steps' times
//                   unless ZORV_PRESENTATION_DELAY_MS is set.
// A frame may carry the frame's flight "controls" and the free-running
// tail's "lead_ms" (by default the time since the previous frame). With
// "frame_ns" the frame also runs the weapons as the frame loop does: the
// local projectiles advance by that frame time, then the gun and the bomb
// release follow the controls' fire flags (a refused release clears
// fire_secondary), and after the presentation newborn tracers take the
// drawn muzzle. With "replay_ticks" the local projectiles advance that many
// replay ticks instead. Such a frame's line carries a "weapons" part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <map>

#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_client::state::sequence {

namespace json = zorv_protocol::json;

struct AircraftLine {
    std::string id;
    std::string pilot;
    std::string profile;
    zorv_protocol::FixedVec3 position;
    bool crashed = false;
    bool fatal = false;
    friend bool operator==(const AircraftLine&, const AircraftLine&) = default;
};
constexpr auto describe(json::Type<AircraftLine>) {
    return json::record("AircraftLine", json::field("id", &AircraftLine::id), json::field("pilot", &AircraftLine::pilot),
                        json::field("profile", &AircraftLine::profile), json::field("pos", &AircraftLine::position),
                        json::field("crashed", &AircraftLine::crashed), json::field("fatal", &AircraftLine::fatal));
}

struct FeedLine {
    std::string key;
    std::uint8_t kind = 0;
    std::uint8_t channel = 0;
    std::string text;
    friend bool operator==(const FeedLine&, const FeedLine&) = default;
};
constexpr auto describe(json::Type<FeedLine>) {
    return json::record("FeedLine", json::field("key", &FeedLine::key), json::field("kind", &FeedLine::kind),
                        json::field("channel", &FeedLine::channel), json::field("text", &FeedLine::text));
}

struct CueLine {
    std::uint32_t kind = 0;
    std::uint32_t value = 0;
    friend bool operator==(const CueLine&, const CueLine&) = default;
};
constexpr auto describe(json::Type<CueLine>) {
    return json::record("CueLine", json::field("kind", &CueLine::kind), json::field("value", &CueLine::value));
}

// The figures of one applied update frame's presentation report.
struct ReportLine {
    std::uint32_t server_tick = 0;
    bool full = false;
    std::uint32_t in_frame = 0;
    std::uint32_t aircraft = 0;
    std::uint32_t dropped_stale = 0;
    std::uint32_t expired = 0;
    friend bool operator==(const ReportLine&, const ReportLine&) = default;
};
constexpr auto describe(json::Type<ReportLine>) {
    return json::record("ReportLine", json::field("server_tick", &ReportLine::server_tick),
                        json::field("full", &ReportLine::full), json::field("in_frame", &ReportLine::in_frame),
                        json::field("aircraft", &ReportLine::aircraft),
                        json::field("dropped_stale", &ReportLine::dropped_stale),
                        json::field("expired", &ReportLine::expired));
}

struct ReadoutLine {
    std::uint32_t total = 0;
    std::uint32_t last_tick = 0;
    std::uint32_t hold = 0;
    friend bool operator==(const ReadoutLine&, const ReadoutLine&) = default;
};
constexpr auto describe(json::Type<ReadoutLine>) {
    return json::record("ReadoutLine", json::field("total", &ReadoutLine::total),
                        json::field("last_tick", &ReadoutLine::last_tick), json::field("hold", &ReadoutLine::hold));
}

// The drawn ownship and the correction figures of a frame.
struct OwnshipLine {
    std::string source;
    std::optional<zorv_protocol::FixedVec3> pos;  // absent: drawn from the authoritative record
    std::uint32_t pending = 0;
    std::uint32_t started = 0;
    std::uint32_t snapped = 0;
    std::uint32_t blend_ms = 0;  // the running blend's length, 0 without one
    std::uint32_t error_mm = 0;
    std::int32_t error_mdeg = 0;
    std::uint32_t tail_steps = 0;
    friend bool operator==(const OwnshipLine&, const OwnshipLine&) = default;
};
constexpr auto describe(json::Type<OwnshipLine>) {
    using O = OwnshipLine;
    using json::field;
    return json::record("OwnshipLine", field("source", &O::source), field("pos", &O::pos, json::omitted_when_none),
                        field("pending", &O::pending), field("started", &O::started), field("snapped", &O::snapped),
                        field("blend_ms", &O::blend_ms), field("error_mm", &O::error_mm),
                        field("error_mdeg", &O::error_mdeg), field("tail_steps", &O::tail_steps));
}

struct RemoteLine {
    std::string id;
    zorv_protocol::FixedVec3 pos;
    friend bool operator==(const RemoteLine&, const RemoteLine&) = default;
};
constexpr auto describe(json::Type<RemoteLine>) {
    return json::record("RemoteLine", json::field("id", &RemoteLine::id), json::field("pos", &RemoteLine::pos));
}

// The presentation trace of the frame.
struct TraceLine {
    std::string aircraft;
    std::string mode;
    std::optional<std::uint32_t> target_tick;
    std::string tier;
    std::optional<std::uint32_t> delay_ticks;
    std::optional<std::uint32_t> newest_tick;
    friend bool operator==(const TraceLine&, const TraceLine&) = default;
};
constexpr auto describe(json::Type<TraceLine>) {
    using T = TraceLine;
    using json::field;
    using json::omitted_when_none;
    return json::record("TraceLine", field("aircraft", &T::aircraft), field("mode", &T::mode),
                        field("target_tick", &T::target_tick, omitted_when_none), field("tier", &T::tier),
                        field("delay_ticks", &T::delay_ticks, omitted_when_none),
                        field("newest_tick", &T::newest_tick, omitted_when_none));
}

struct ProjectileLine {
    std::optional<std::string> owner;
    zorv_protocol::CombatWeaponKind weapon = zorv_protocol::CombatWeaponKind::primary;
    std::optional<std::uint32_t> shot;
    zorv_protocol::FixedVec3 position;
    // "aircraft" or "surface" once resolved.
    std::optional<std::string> impact;
    std::uint32_t linger = 0;
    std::uint32_t age = 0;
    friend bool operator==(const ProjectileLine&, const ProjectileLine&) = default;
};
constexpr auto describe(json::Type<ProjectileLine>) {
    using P = ProjectileLine;
    using json::field;
    return json::record("ProjectileLine", field("owner", &P::owner, json::omitted_when_none),
                        field("weapon", &P::weapon), field("shot", &P::shot, json::omitted_when_none),
                        field("pos", &P::position), field("impact", &P::impact, json::omitted_when_none),
                        field("linger", &P::linger), field("age", &P::age));
}

struct DecalLine {
    zorv_protocol::FixedVec3 position;
    std::uint32_t age = 0;
    friend bool operator==(const DecalLine&, const DecalLine&) = default;
};
constexpr auto describe(json::Type<DecalLine>) {
    return json::record("DecalLine", json::field("pos", &DecalLine::position), json::field("age", &DecalLine::age));
}

// What a frame that runs the weapons did: "idle", "fired" or "dry" (or
// "replay" for replay ticks), the reports handed to the send pacer, the
// cockpit's round count, and every projectile and scorch mark afterwards.
struct WeaponsLine {
    std::string fire;
    std::optional<zorv_protocol::ShotReport> primary_report;
    std::optional<zorv_protocol::ShotReport> secondary_report;
    std::optional<std::uint16_t> ammo;
    std::vector<ProjectileLine> projectiles;
    std::vector<DecalLine> decals;
    friend bool operator==(const WeaponsLine&, const WeaponsLine&) = default;
};
constexpr auto describe(json::Type<WeaponsLine>) {
    using W = WeaponsLine;
    using json::field;
    using json::omitted_when_none;
    return json::record("WeaponsLine", field("fire", &W::fire),
                        field("primary_report", &W::primary_report, omitted_when_none),
                        field("secondary_report", &W::secondary_report, omitted_when_none),
                        field("ammo", &W::ammo, omitted_when_none), field("projectiles", &W::projectiles),
                        field("decals", &W::decals));
}

// One line of state per frame. `feed` holds the lines that appeared since
// the previous frame, `cues` the sound cues the frame took from the state,
// `reports` the reports of the update frames applied since the previous
// frame.
struct FrameLine {
    std::uint32_t frame = 0;
    std::uint64_t at_ms = 0;
    std::uint32_t tick = 0;
    std::optional<std::string> session;
    std::optional<std::string> player;
    std::optional<std::string> own_aircraft;
    std::string state;
    std::string notice;
    std::uint32_t notice_tick = 0;
    std::uint32_t resets = 0;
    std::vector<std::string> members;
    std::vector<AircraftLine> aircraft;
    // Whether the player's aircraft is present (from the map, or kept
    // through a short gap in the server's lists).
    bool present = false;
    std::optional<std::uint32_t> gap_started;
    std::uint32_t feed_size = 0;
    std::vector<FeedLine> feed;
    std::vector<CueLine> cues;
    std::vector<ReportLine> reports;
    std::uint32_t flash = 0;
    std::optional<std::uint32_t> crash_tick;
    bool respawn_prompt = false;
    std::optional<std::string> ignition_prompt;
    std::optional<ReadoutLine> dmg_in;
    std::optional<ReadoutLine> hit_out;
    std::optional<std::uint32_t> spawn_retry;
    // With presentation settings only.
    std::optional<OwnshipLine> ownship;
    std::optional<std::uint32_t> delay_ms;
    std::optional<std::vector<RemoteLine>> remote;
    std::optional<TraceLine> trace;
    std::optional<WeaponsLine> weapons;
    friend bool operator==(const FrameLine&, const FrameLine&) = default;
};
constexpr auto describe(json::Type<FrameLine>) {
    using F = FrameLine;
    using json::field;
    using json::omitted_when_none;
    using json::defaulted;
    return json::record(
        "FrameLine", field("frame", &F::frame), field("at_ms", &F::at_ms), field("tick", &F::tick),
        field("session", &F::session, omitted_when_none), field("player", &F::player, omitted_when_none),
        field("own_aircraft", &F::own_aircraft, omitted_when_none), field("state", &F::state),
        field("notice", &F::notice), field("notice_tick", &F::notice_tick), field("resets", &F::resets),
        field("members", &F::members), field("aircraft", &F::aircraft),
        field("present", &F::present), field("gap_started", &F::gap_started, omitted_when_none), field("feed_size", &F::feed_size),
        field("feed", &F::feed), field("cues", &F::cues), field("reports", &F::reports), field("flash", &F::flash),
        field("crash_tick", &F::crash_tick, omitted_when_none), field("respawn_prompt", &F::respawn_prompt),
        field("ignition_prompt", &F::ignition_prompt, omitted_when_none),
        field("dmg_in", &F::dmg_in, omitted_when_none), field("hit_out", &F::hit_out, omitted_when_none),
        field("spawn_retry", &F::spawn_retry, omitted_when_none), field("ownship", &F::ownship, omitted_when_none),
        field("delay_ms", &F::delay_ms, omitted_when_none), field("remote", &F::remote, omitted_when_none),
        field("trace", &F::trace, omitted_when_none), field("weapons", &F::weapons, omitted_when_none));
}

struct ControlSent {
    std::uint32_t seq = 0;
    std::string aircraft_id;
    zorv_protocol::FlightControlInput controls;
};
constexpr auto describe(json::Type<ControlSent>) {
    return json::record("ControlSent", json::field("seq", &ControlSent::seq),
                        json::field("aircraft_id", &ControlSent::aircraft_id),
                        json::field("controls", &ControlSent::controls));
}

struct FrameStep {
    std::optional<zorv_protocol::FlightControlInput> controls;
    std::optional<std::uint64_t> lead_ms;
    std::optional<std::uint64_t> frame_ns;
    std::optional<std::uint32_t> replay_ticks;
};
constexpr auto describe(json::Type<FrameStep>) {
    return json::record("FrameStep", json::field("controls", &FrameStep::controls, json::defaulted),
                        json::field("lead_ms", &FrameStep::lead_ms, json::defaulted),
                        json::field("frame_ns", &FrameStep::frame_ns, json::defaulted),
                        json::field("replay_ticks", &FrameStep::replay_ticks, json::defaulted));
}

using SettingsStep = std::map<std::string, std::string, std::less<>>;

struct SequenceStep {
    std::uint64_t at_ms = 0;
    std::optional<zorv_protocol::ServerReliableMessage> reliable;
    std::optional<zorv_protocol::UpdateDownlinkFrame> update;
    bool quiet = false;
    std::optional<ControlSent> control_sent;
    std::optional<FrameStep> frame;
    std::optional<SettingsStep> settings;
};
constexpr auto describe(json::Type<SequenceStep>) {
    using S = SequenceStep;
    using json::field;
    return json::record("SequenceStep", field("at_ms", &S::at_ms), field("reliable", &S::reliable, json::defaulted),
                        field("update", &S::update, json::defaulted), field("quiet", &S::quiet, json::defaulted),
                        field("control_sent", &S::control_sent, json::defaulted),
                        field("frame", &S::frame, json::defaulted), field("settings", &S::settings, json::defaulted));
}

// The steps of a sequence text, or the first bad line ("line N: reason").
std::expected<std::vector<SequenceStep>, std::string> parse_sequence(std::string_view text);

class SequencePlayer {
public:
    explicit SequencePlayer(ClientState state) : state_(std::move(state)) {}

    // Applies one step; a frame step returns its line.
    std::optional<FrameLine> step(SequenceStep step);
    std::vector<FrameLine> play(std::vector<SequenceStep> steps);

    const ClientState& state() const { return state_; }
    ClientState& state() { return state_; }

private:
    FrameLine frame_line(std::uint64_t at_ms);
    void use_settings(const SettingsStep& environment);
    // The ownship and remote presentation of a frame, with its lines.
    void present(std::uint64_t at_ms, const FrameStep& frame, FrameLine& line);
    // The weapons of a frame before its presentation (the frame's controls
    // lose a refused bomb release); none for a frame that asks for none.
    std::optional<WeaponsLine> run_weapons(FrameStep& frame);
    void describe_weapons(WeaponsLine& line) const;

    ClientState state_;
    std::uint32_t frames_ = 0;
    IdSet feed_keys_;
    std::vector<ReportLine> reports_;
    std::optional<PresentationSettings> settings_;
    std::optional<presentation::AdaptivePresentationDelay> adaptive_delay_;
    std::optional<std::uint64_t> last_frame_ms_;
    assets::ClientRenderAssets assets_;
};

std::string to_json_line(const FrameLine& line);

}  // namespace zorv_client::state::sequence
