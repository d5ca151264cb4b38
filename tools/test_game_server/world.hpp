// The test server's small authoritative world: one session with the pilots
// who joined it, each flying for a side, and one scripted bot (side_b),
// flown by the simulation at 60 Hz over the development bundle's terrain,
// which every snapshot reports with the bundle's sides and airfields. Each
// pilot's controls are applied one per tick in the order of their sequence
// numbers, and every tick is reported as one update frame for everyone.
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
    // The pilot's side, none when it has not joined.
    std::optional<std::string> side_of(Seat seat) const;

    // The whole session at the current tick.
    zorv_protocol::SessionSnapshot snapshot() const;

    // Places (or places again) the pilot's aircraft: in the air where the
    // placement puts its side (a few hundred metres abreast for pilots of
    // one side), engine running, four bombs aboard. The next tick reports
    // it. The pilot must have joined.
    zorv_protocol::SpawnAssignment spawn(Seat seat = 0);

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
    // crashes) and once a second, else a movement update.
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
        std::string field_id;
        // Its place among the pilots of its side: where it is placed.
        std::uint32_t slot = 0;
        zorv_core::Vec3 home;
        std::int32_t heading_mdeg = 0;
        bool spawned = false;
        // A member_updated signal is due.
        bool member_changed = false;
        // A bomb release without a report is due.
        bool release_due = false;
        std::deque<QueuedInput> inputs;
        std::optional<std::uint32_t> last_queued_seq;
        std::optional<std::uint32_t> last_applied_seq;
    };

    Pilot* pilot(Seat seat);
    const Pilot* pilot(Seat seat) const;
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

    // A side's home field, where its first pilot is placed and heading
    // where, and the step from one pilot of the side to the next.
    struct Home {
        std::string side_id;
        std::string field_id;
        zorv_core::Vec3 over;
        std::int32_t heading_mdeg = 0;
        zorv_core::Vec3 abreast;
    };
    const Home& home_of(std::string_view side_id) const;
    void place_head_on();

    std::string session_id_;
    std::vector<Home> homes_;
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
    std::optional<std::uint64_t> bot_down_since_;
    std::uint32_t chat_count_ = 0;
};

}  // namespace test_game_server
