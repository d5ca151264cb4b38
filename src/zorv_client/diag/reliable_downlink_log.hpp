// The one line on standard error for every reliable message the server
// sends, always on, so that a console shows the session's reliable traffic
// without its free text unfiltered.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <variant>

#include "zorv_client/common/log_line.hpp"
#include "zorv_protocol/reliable_downlink.hpp"

namespace zorv_client {

// "client_reliable_downlink kind=..." and the message's fields, without a
// line end. Free texts are cleaned to at most 96 safe characters; a reject
// code the client does not know is shown as received, with control
// characters escaped (`escape_controls`) so that it cannot start a line
// of its own or act on a terminal, and cut to max_logged_text_bytes (a cut
// code ends in the cut mark, "..._of_<n>_bytes"). No more of a text is read
// than the line shows.
std::string reliable_downlink_line(const zorv_protocol::ServerReliableMessage& message);

// The longest line reliable_downlink_line makes: an ack with a spawn
// assignment, 63 bytes of words and three cleaned texts of 96 with their
// keys (" field=", " slot="), is 364; a reject with a cut code 208.
inline constexpr std::size_t max_reliable_downlink_line_bytes = 400;

// Writes the line and a line feed.
void log_reliable_downlink(const zorv_protocol::ServerReliableMessage& message, std::ostream& err);

// The message kinds, one rate each, so that a flood of one kind (notices,
// say) does not hide a rare one (a sign-in rejection).
inline constexpr std::size_t reliable_message_kinds =
    std::variant_size_v<zorv_protocol::ServerReliableMessage::Variant>;

// The most bytes a second the reliable downlink lines take on standard
// error, whatever the server sends: console_lines_per_kind_per_second
// lines of each kind and one summary each.
inline constexpr std::size_t reliable_downlink_bytes_per_second =
    reliable_message_kinds *
    (console_lines_per_kind_per_second * (max_reliable_downlink_line_bytes + 1) + max_left_out_line_bytes + 1);

// The reliable downlink lines of a run: at most
// console_lines_per_kind_per_second lines of each message kind a second;
// the lines a second left out are summed up in one line,
// "log_lines_left_out line=client_reliable_downlink/<kind> lines=<n>
// limit_per_second=<limit>", before the next line of that kind or at
// `flush`. A line left out is not made.
class ReliableDownlinkLog {
public:
    ReliableDownlinkLog();

    void write(const zorv_protocol::ServerReliableMessage& message, LogInstant now, std::ostream& err);
    // Sums up the seconds that have ended by `now`.
    void flush(LogInstant now, std::ostream& err);

private:
    std::array<LineRate, reliable_message_kinds> rates_;
};

}  // namespace zorv_client
