// The frames of the test game server's hostile faults ("long-callsigns",
// "many-crashes" and the others options.hpp lists): from the spawn on, what
// the protocol allows a server at its worst, each frame as long as the
// protocol's frame limit allows, sent back to back as fast as the client's
// flow control lets them go.
//
// A frame of many signals, events, members or rows is written in the most
// compact JSON the client's strict reader takes, so that it carries as many
// as a frame can: the payload of a tick update, a snapshot or a reliable
// envelope comes before its tag, so that it is read as a payload held back
// (zorv_json/held_reader.hpp), where a tagged union's tag may be its
// alternative's index; every record is in array form, its trailing
// defaulted fields left off. Each signal or event is a record of its own,
// with an id of its own (member, aircraft, feed line), so that the client
// keeps or looks up each one; a snapshot's members and a leaderboard's rows
// are all alike, the shortest the reader takes.
//
// A frame is encoded once. Each frame sent is a copy of it with what must
// change patched in place: the tick of an update frame (a slot of ten
// characters, the number followed by spaces), and the ids of its joining
// members, its feed lines and its chat line, which carry the frame's serial,
// so that every frame's members and lines are new to the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_protocol/frame_codec.hpp"

namespace test_game_server {

// What one hostile frame carries.
enum class HostileLoad : std::uint8_t {
    // Tick updates: members joining (each new), with callsigns as long as
    // the frame allows for 16 of them (1 MiB each, less the frame's own
    // bytes), or for one.
    long_callsigns,
    huge_callsign,
    // A tick update of one feed line as long as the frame allows; a notice,
    // a chat line, and a rejection whose reason code (not one the client
    // knows) is as long as the frame allows.
    long_feed_line,
    long_notice,
    long_chat_line,
    long_reject_code,
    // Tick updates of as many as the frame holds of one kind of signal or
    // event: aircraft_crashed lifecycle signals, member_joined identity
    // signals (each a new member), kill_confirmed combat signals, feed lines
    // of one byte (each new), session_reset and aircraft_despawned events.
    crashes,
    joins,
    kills,
    feed_lines,
    resets,
    despawns,
    // Session snapshots of as many members as the frame holds, and
    // leaderboards (on the reliable lane) of as many rows: the lists that
    // decode heaviest for their bytes on the wire (a member of 15 bytes
    // decodes to some 200).
    members,
    leaderboard_rows,
};

// The lane a load's frames go on.
enum class HostileLane : std::uint8_t { update, reliable };
HostileLane lane_of(HostileLoad load);

class HostileFrame {
public:
    // Members joining in each frame of long callsigns.
    static constexpr std::size_t long_callsigns_per_frame = 16;
    // The width of a tick's slot: the most digits of a 32-bit tick.
    static constexpr std::size_t tick_slot_bytes = 10;

    // The frame of `load` for the session of that id, its body filling
    // `body_limit` bytes (a test reads a smaller one of many items more
    // quickly).
    HostileFrame(HostileLoad load, std::string_view session_id,
                 std::size_t body_limit = zorv_protocol::max_frame_body_bytes);

    HostileLoad load() const { return load_; }
    // The signals, events, lines or texts each frame carries.
    std::size_t items() const { return items_; }
    // The bytes of each frame's body: within its limit.
    std::size_t body_bytes() const { return bytes_.size() - zorv_protocol::frame_prefix_bytes; }

    // The next frame, whole (length prefix and body): an update frame at
    // `tick`, its members and lines new.
    std::string next(std::uint32_t tick);

private:
    HostileLoad load_;
    std::string bytes_;
    // Where the tick's slot begins, in an update frame.
    std::optional<std::size_t> tick_at_;
    // Where the serial of each new id begins.
    std::vector<std::uint32_t> serials_at_;
    std::uint64_t frames_ = 0;
    std::size_t items_ = 0;
};

// The loads of a hostile fault, in the order its frames take turns; none
// for a word that names no hostile fault.
std::span<const HostileLoad> hostile_loads(std::string_view fault);
// Whether the hostile fault sends its frames beside the largest crowd
// firing (firing_fleet.hpp).
bool hostile_beside_crowd(std::string_view fault);

// The word of the fault that sends every load from long-callsigns to
// many-despawns at once, beside the crowd.
inline constexpr std::string_view all_at_once_fault = "all-at-once";

// The frames of one hostile fault for one client: each lane's loads take
// turns, one frame at a time.
class HostileFault {
public:
    HostileFault(std::span<const HostileLoad> loads, std::string_view session_id);

    // The lane's next frame, in turn among its loads; none when it has
    // none.
    std::optional<std::string> next(HostileLane lane, std::uint32_t tick);

private:
    std::vector<HostileFrame> frames_;
    std::size_t turn_[2] = {0, 0};
};

}  // namespace test_game_server
