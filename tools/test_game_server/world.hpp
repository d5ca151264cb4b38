// The test server's small authoritative world: one session with the pilots
// who joined it, each flying for a side from an airfield of that side, and
// one scripted bot (side_b), flown by the simulation at 60 Hz over the
// development bundle's terrain, which every snapshot reports with the
// bundle's sides and airfields. Each pilot's controls are applied one per
// tick in the order of their sequence numbers, and every tick is reported
// as one update frame for everyone. A pilot without an aircraft is in the
// ready room, where it may choose another side and airfield for its next
// spawn; a crashed aircraft leaves the world a few seconds after its crash,
// which puts its pilot there. The session keeps each pilot's kills and
// deaths and each side's kills.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_core/state.hpp"
#include "zorv_protocol/leaderboard.hpp"
#include "zorv_protocol/server_answers.hpp"
#include "zorv_protocol/session_notices.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace test_game_server {

// The names the world gives the first pilot (seat 0) and its aircraft. The
// pilot of seat n has the account 7 + n and the player id "player-" and that
// number; its aircraft is "ac-1" for seat 0 and "ac-<n + 2>" after it, the
// bot's being "ac-2".
inline constexpr std::uint64_t player_account_id = 7;
inline constexpr const char* player_id = "player-7";
inline constexpr const char* player_aircraft_id = "ac-1";
inline constexpr const char* bot_player_id = "player-bot";
inline constexpr const char* bot_aircraft_id = "ac-2";
// The two sides and their home fields; the bot flies for side_b.
inline constexpr const char* player_side_id = "side_a";
inline constexpr const char* player_field_id = "west_main";
inline constexpr const char* bot_side_id = "side_b";
inline constexpr const char* bot_field_id = "east_main";

// The one text command the world serves: one bomb loaded.
inline constexpr const char* load_bomb_command = "load_bomb";

// The ids of the pilot of a seat.
struct PilotNames {
    std::uint64_t account_id = 0;
    std::string player_id;
    std::string aircraft_id;
};
PilotNames pilot_names(std::uint32_t seat);

// The world of the development bundle (bundles/runtime of the source tree),
// loaded once, with its airfields' flattening plans; or why it did not load.
std::expected<std::reference_wrapper<const zorv_assets::CanonicalWorld>, std::string> development_world();

// Why the world refused a pilot's request: the reject code the pilot is
// told and a message for the player. `subject` is the side, airfield or
// command the request named, or the words that followed a command, where it
// named one.
struct Refusal {
    enum class Kind {
        not_joined,          // the seat has no pilot in the session
        in_flight,           // a ready-room choice made while flying
        not_in_flight,       // a request for an aircraft the pilot does not have
        unknown_side,        // no side of that id
        unknown_field,       // no airfield of that id
        field_of_other_side, // an airfield another side holds
        field_closed,        // an airfield that takes no spawns
        bombs_full,          // every bomb rack is loaded
        bombs_airborne,      // bombs are loaded on the ground, at rest
        unknown_command,     // a text command the server does not serve
        command_argument,    // words after a command that takes none
    };
    Kind kind = Kind::not_joined;
    std::string subject;

    // The reject code's word.
    std::string_view code() const;
    std::string message() const;
};

// A control waiting to be applied: the newest sticks of the controls merged
// into it, their triggers and net ignition toggles, and all their reports.
struct QueuedInput {
    std::uint32_t seq = 0;
    zorv_protocol::FlightControlInput controls;
    std::vector<zorv_protocol::ShotReport> primary_reports;
    std::vector<zorv_protocol::ShotReport> secondary_reports;
};

// Where a spawn places a pilot's aircraft.
enum class Placement {
    // Above its side's home field, heading east.
    home_fields,
    // The two sides 1.6 km apart over the middle between the home fields, each
    // flying at the other's field, 80 m abreast: they pass each other
    // within half a minute.
    head_on,
};

class World {
public:
    // A pilot's number: 0 for the first, and on.
    using Seat = std::uint32_t;

    // Once this many controls wait after a tick took its own, the tick takes
    // the next one as well, so that a burst does not stay as latency.
    static constexpr std::size_t max_backlog = 3;
    // A pilot's queue holds a second of controls at most: a control that
    // comes to a full queue pushes the oldest one out, so that a client
    // sending faster than the ticks neither fills memory nor flies ever
    // further behind its newest control.
    static constexpr std::size_t max_queued_inputs = 60;
    // A pilot's crashed aircraft stays in the world this many ticks (three
    // seconds), shown crashed, and then leaves it: the pilot is in the ready
    // room, as after going back there. An aircraft lost in the air that never
    // reaches the ground leaves a minute after it was lost. Spawning again
    // before then places it at once.
    static constexpr std::uint32_t crashed_aircraft_ticks = 3 * 60;
    static constexpr std::uint32_t lost_aircraft_ticks = 60 * 60;

    // Over the development bundle's world, with the bot alone. A checkout
    // without it cannot run the server: the program checks
    // development_world() first, and this constructor ends the process with
    // its message.
    explicit World(std::string session_id, Placement placement = Placement::home_fields);
    // Over `world`, which must hold both sides' home fields.
    World(std::string session_id, const zorv_assets::CanonicalWorld& world,
          Placement placement = Placement::home_fields);
    // Over the development bundle's world with the pilot of seat 0 joined.
    World(std::string session_id, std::string callsign);

    // The pilot of `seat` joins under its callsign: on the side it asks for
    // when the world has it, else on side_a and side_b in turn (the first to
    // join on side_a). A pilot who joins while others are there is announced
    // to them by the next tick. Joining again changes nothing. The side.
    const std::string& join(Seat seat, std::string callsign, const std::optional<std::string>& side = std::nullopt);
    // The pilot leaves: its aircraft goes, and the next tick reports both.
    void leave(Seat seat);
    // Whether the seat has a pilot in the session.
    bool joined(Seat seat) const;
    // The pilot's side, none when it has not joined.
    std::optional<std::string> side_of(Seat seat) const;

    // The whole session at the current tick.
    zorv_protocol::SessionSnapshot snapshot() const;
    // The full records of the aircraft in the world at the current tick, as
    // a tick in full form carries them.
    std::vector<zorv_protocol::AircraftSnapshot> aircraft_records() const;
    // The ground it flies over.
    const zorv_core::WorldTerrain& terrain() const { return core_.terrain; }

    // Places (or places again) the pilot's aircraft: in the air over the
    // airfield it chose, or where the placement puts its side's home field
    // (a few hundred metres abreast for pilots of one airfield), engine
    // running, four bombs aboard. The next tick reports it. The pilot must
    // have joined.
    zorv_protocol::SpawnAssignment spawn(Seat seat = 0);

    // The pilot's aircraft leaves the world and the pilot goes back to the
    // ready room; the next tick reports both. Refused when the pilot has no
    // aircraft.
    std::expected<void, Refusal> return_to_ready_room(Seat seat);
    // From the ready room: the pilot's next spawn is for that side, from its
    // home field (the side it flies for already changes nothing). The next
    // tick reports the pilot's new side and the session's counts.
    std::expected<void, Refusal> select_side(Seat seat, std::string_view side_id);
    // From the ready room: the pilot's next spawn is from that airfield,
    // one of its side's (or of no side's) that takes spawns.
    std::expected<void, Refusal> select_spawn_field(Seat seat, std::string_view field_id);

    // A text command of the pilot: "load_bomb" loads one bomb into an
    // aircraft on the ground at rest, as the simulation allows; it takes no
    // argument (spaces around it are no part of it). The answer for the
    // pilot ("bomb loaded (N aboard)"), or why it is refused.
    std::expected<std::string, Refusal> text_command(Seat seat, std::string_view text);

    // The pilots of the session by their kills (most first), then their
    // deaths (fewest first), then the order they joined; ranked from 1, at
    // most `limit` of them. The bot, which has no account, is not ranked.
    zorv_protocol::LeaderboardSnapshot leaderboard(std::optional<std::uint32_t> limit = std::nullopt) const;

    // Queues one control of the pilot, the oldest one waiting dropped when
    // the queue is full. False, and nothing queued, when it is for another
    // aircraft, before a spawn, or not newer than the last one.
    bool queue_control(const zorv_protocol::ControlInputCommand& control, Seat seat = 0);

    // The pilot's aircraft releases one bomb in the next tick, as the bomb
    // key would, without a report. False when it has no aircraft.
    bool release_bomb(Seat seat);

    // The echo of a pilot's chat line to everyone it is addressed to, the
    // sender included (a team line names the sender's side).
    zorv_protocol::ServerChatMessage chat(const zorv_protocol::ClientChatMessage& message, Seat seat = 0);

    // Advances one tick and returns its frame: a tick update in full form
    // when the tick has news (a join or leave, a spawn, shots, hits,
    // crashes, a crashed aircraft that leaves) and once a second, else a
    // movement update.
    zorv_protocol::UpdateDownlinkFrame step();

    std::uint32_t tick() const { return static_cast<std::uint32_t>(core_.tick); }
    std::optional<std::uint32_t> last_applied_input_seq(Seat seat = 0) const;
    std::size_t queued_inputs(Seat seat = 0) const;
    const std::string& session_id() const { return session_id_; }

private:
    struct Tick;
    struct Pilot {
        Seat seat = 0;
        std::uint64_t core_id = 0;
        PilotNames names;
        std::string callsign;
        std::string side_id;
        // The airfield of its next spawn, and its place among the pilots of
        // that airfield: where it is placed.
        std::string field_id;
        std::uint32_t slot = 0;
        bool spawned = false;
        // The ticks at which its aircraft was lost (its pilot killed or the
        // aircraft wrecked) and crashed, while it stays in the world.
        std::optional<std::uint64_t> lost_since;
        std::optional<std::uint64_t> crashed_since;
        std::uint32_t kills = 0;
        std::uint32_t deaths = 0;
        // A member_updated signal is due, and its stats.
        bool member_changed = false;
        bool stats_changed = false;
        // A bomb release without a report is due.
        bool release_due = false;
        std::deque<QueuedInput> inputs;
        std::optional<std::uint32_t> last_queued_seq;
        std::optional<std::uint32_t> last_applied_seq;
    };

    Pilot* pilot(Seat seat);
    const Pilot* pilot(Seat seat) const;
    // The pilot's aircraft leaves the world; the pilot is in the ready room.
    void take_out_aircraft(Pilot& p);
    // The aircraft that have been crashed or lost for their time leave the
    // world.
    void take_out_lost_aircraft();
    Pilot* pilot_flying(std::uint64_t core_id);
    const Pilot* pilot_flying(std::uint64_t core_id) const;
    void pilot_commands(Pilot& p, Tick& news, std::vector<zorv_core::CoreCommand>& commands);
    std::vector<zorv_core::CoreCommand> bot_commands();
    void resolve_primary_report(const Pilot& shooter, const zorv_protocol::ShotReport& report, Tick& news,
                                std::vector<zorv_core::CoreCommand>& commands);
    void answer_bomb_reports(std::uint64_t bombs_before, const std::vector<zorv_core::CoreEvent>& events, Tick& news);
    void report_core_events(const std::vector<zorv_core::CoreEvent>& events, Tick& news);
    zorv_protocol::SessionMemberSnapshot member_of(const Pilot& p) const;
    std::vector<zorv_protocol::SessionMemberSnapshot> members() const;
    std::optional<zorv_protocol::AircraftSnapshot> aircraft_record(std::uint64_t core_id) const;
    // The simulation's live aircraft by number.
    std::vector<std::uint64_t> aircraft_ids() const;

    // Where the first pilot of an airfield is placed and heading where, and
    // the step from one pilot of the airfield to the next.
    struct Place {
        std::string field_id;
        zorv_core::Vec3 over;
        std::int32_t heading_mdeg = 0;
        zorv_core::Vec3 abreast;
    };
    // A side and its home field.
    struct Home {
        std::string side_id;
        std::string field_id;
    };
    const Home& home_of(std::string_view side_id) const;
    const Place& place_of(std::string_view field_id) const;
    void place_head_on();
    // The pilot's next spawn goes from the airfield, at the first place of
    // it no other pilot has.
    void choose_field(Pilot& p, std::string field_id);
    // The pilot of the seat in the ready room, or why it cannot choose.
    std::expected<Pilot*, Refusal> in_ready_room(Seat seat);
    zorv_protocol::WorldRuntimeSnapshot current_world() const;
    std::vector<zorv_protocol::SessionMemberStatsSnapshot> member_stats() const;
    void count_kill(std::uint64_t killer_core_id);
    void count_death(std::uint64_t victim_core_id);

    std::string session_id_;
    std::vector<Home> homes_;
    std::vector<Place> places_;
    // The bundle's world as the snapshots report it, every slot free.
    zorv_protocol::WorldRuntimeSnapshot world_;
    zorv_core::Vec3 bot_start_;
    zorv_core::CoreState core_;
    // In the order they joined.
    std::vector<Pilot> pilots_;
    std::uint32_t joins_ = 0;
    // News of joins, leaves and spawns made between two ticks, reported by
    // the next one.
    std::vector<zorv_protocol::IdentitySignal> identity_news_;
    std::vector<zorv_core::CoreEvent> pending_events_;
    // The client shot ids of bombs still falling, by bomb id.
    std::map<std::uint64_t, std::optional<std::uint32_t>> falling_bombs_;
    // When the bot was shot down or lost, and when it crashed.
    std::optional<std::uint64_t> bot_down_since_;
    std::optional<std::uint64_t> bot_crashed_since_;
    std::uint32_t bot_kills_ = 0;
    std::uint32_t bot_deaths_ = 0;
    bool bot_stats_changed_ = false;
    // Kills by side id.
    std::map<std::string, std::uint32_t, std::less<>> side_kills_;
    // The world's counts changed since the last tick reported them.
    bool world_changed_ = false;
    std::uint32_t chat_count_ = 0;
};

}  // namespace test_game_server
