// The one line on standard error for every reliable message the server
// sends, always on, so that a console shows the session's reliable traffic
// without its free text unfiltered.
#pragma once

#include <ostream>
#include <string>

#include "zorv_protocol/reliable_downlink.hpp"

namespace zorv_client {

// "client_reliable_downlink kind=..." and the message's fields, without a
// line end. Free texts are cleaned to at most 96 safe characters; a reject
// code the client does not know is shown as received, with control
// characters escaped (`escape_controls`) so that it cannot start a line
// of its own or act on a terminal.
std::string reliable_downlink_line(const zorv_protocol::ServerReliableMessage& message);

// Writes the line and a line feed.
void log_reliable_downlink(const zorv_protocol::ServerReliableMessage& message, std::ostream& err);

}  // namespace zorv_client
