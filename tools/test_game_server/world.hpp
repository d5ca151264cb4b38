// The test server's small authoritative world: one session with the
// player's aircraft (side_a) and one scripted bot (side_b), flown by the
// simulation at 60 Hz over the development bundle's terrain, which every
// snapshot reports with the bundle's sides and airfields. The player's
// controls are applied one per tick in the order of their sequence numbers,
// and every tick is reported as one update frame.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_core/state.hpp"
#include "zorv_protocol/server_answers.hpp"
#include "zorv_protocol/session_notices.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace test_game_server {

// The names the world gives the player and its aircraft.
inline constexpr std::uint64_t player_account_id = 7;
inline constexpr const char* player_id = "player-7";
inline constexpr const char* player_aircraft_id = "ac-1";
inline constexpr const char* bot_player_id = "player-bot";
inline constexpr const char* bot_aircraft_id = "ac-2";
// The player's side and home field, and the bot's.
inline constexpr const char* player_side_id = "side_a";
inline constexpr const char* player_field_id = "west_main";
inline constexpr const char* bot_side_id = "side_b";
inline constexpr const char* bot_field_id = "east_main";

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

class World {
public:
    // Once this many controls wait after a tick took its own, the tick takes
    // the next one as well, so that a burst does not stay as latency.
    static constexpr std::size_t max_backlog = 3;

    // Over the development bundle's world. A checkout without it cannot run
    // the server: the program checks development_world() first, and this
    // constructor ends the process with its message.
    World(std::string session_id, std::string callsign);
    // Over `world`, which must hold the player's and the bot's airfields.
    World(std::string session_id, std::string callsign, const zorv_assets::CanonicalWorld& world);

    // The whole session at the current tick.
    zorv_protocol::SessionSnapshot snapshot() const;

    // Places (or places again) the player's aircraft: in the air above its
    // home field, engine running, four bombs aboard. The next tick reports it.
    zorv_protocol::SpawnAssignment spawn();

    // Queues one control of the player. False, and nothing queued, when it is
    // for another aircraft, before a spawn, or not newer than the last one.
    bool queue_control(const zorv_protocol::ControlInputCommand& control);

    // The echo of a chat line to everyone it is addressed to, the sender
    // included.
    zorv_protocol::ServerChatMessage chat(const zorv_protocol::ClientChatMessage& message);

    // Advances one tick and returns its frame: a tick update in full form
    // when the tick has news (a spawn, shots, hits, crashes) and once a
    // second, else a movement update.
    zorv_protocol::UpdateDownlinkFrame step();

    std::uint32_t tick() const { return static_cast<std::uint32_t>(core_.tick); }
    std::optional<std::uint32_t> last_applied_input_seq() const { return last_applied_seq_; }
    std::size_t queued_inputs() const { return inputs_.size(); }
    const std::string& session_id() const { return session_id_; }

private:
    struct Tick;

    std::vector<zorv_core::CoreCommand> player_commands(Tick& news);
    std::vector<zorv_core::CoreCommand> bot_commands();
    void resolve_primary_report(const zorv_protocol::ShotReport& report, Tick& news,
                                std::vector<zorv_core::CoreCommand>& commands);
    void report_core_events(const std::vector<zorv_core::CoreEvent>& events, Tick& news);
    std::vector<zorv_protocol::SessionMemberSnapshot> members() const;
    zorv_protocol::SessionMemberSnapshot player_member() const;
    std::optional<zorv_protocol::AircraftSnapshot> aircraft_record(std::uint64_t core_id) const;

    std::string session_id_;
    std::string callsign_;
    // The bundle's world as the snapshots report it, every slot free.
    zorv_protocol::WorldRuntimeSnapshot world_;
    zorv_core::Vec3 home_;
    zorv_core::Vec3 bot_start_;
    zorv_core::CoreState core_;
    bool player_spawned_ = false;
    std::deque<QueuedInput> inputs_;
    std::optional<std::uint32_t> last_queued_seq_;
    std::optional<std::uint32_t> last_applied_seq_;
    // News of a spawn made between two ticks, reported by the next one.
    std::vector<zorv_core::CoreEvent> spawn_events_;
    bool member_changed_ = false;
    // The client shot ids of bombs still falling, by bomb id.
    std::map<std::uint64_t, std::optional<std::uint32_t>> falling_bombs_;
    std::optional<std::uint64_t> bot_down_since_;
    std::uint32_t chat_count_ = 0;
};

}  // namespace test_game_server
