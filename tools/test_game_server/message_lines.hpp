// The summary's lines: one per message received from the client, its kind
// first and then its key fields as key=value words. A free text (chat, text
// command, close reason) comes last and runs to the end of the line; what a
// terminal would act on in it is escaped, as in the client's own lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_protocol/uplink.hpp"

namespace test_game_server {

// The text with "\\", "\n", "\r" and "\t" escapes, and everything else
// escape_controls (zorv_client/common/escaping.hpp) escapes escaped as it
// does: other ASCII controls and bytes outside UTF-8 as "\xhh", the C1
// controls and the bidirectional overrides and isolates as "\uhhhh".
std::string escaped(std::string_view text);

// "hello callsign=ace", "join session=session-alpha side=- field=-", ...
std::string reliable_line(const zorv_protocol::ClientReliableMessage& message);

// "chat_refused code=CODE channel=global|team text=..."
std::string chat_refused_line(std::string_view code, const zorv_protocol::ClientChatMessage& chat);

// "control seq=N aircraft=... pitch=... roll=... yaw=... throttle=...
// fire_primary=0|1 fire_secondary=0|1 toggle_ignition=0|1", then one
// "shot_report seq=N weapon=primary|secondary ..." line per report it carries.
std::vector<std::string> control_lines(const zorv_protocol::ControlInputCommand& control);

// "close code=N reason=TEXT"
std::string close_line(std::uint64_t code, std::string_view reason);

}  // namespace test_game_server
