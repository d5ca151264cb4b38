// How a text from outside (a path from the environment or the command line,
// a name from a bundle, an error text, a value from the server) is written
// into a line the client prints or logs: everything a terminal would act on
// instead of showing is written out, so that the text can neither start a
// line of its own nor restyle or reorder what follows.
//
// Escaped are every byte below 0x20, 0x7F and every byte that is not part
// of well-formed UTF-8, as "\xNN" (two lower-case hexadecimal digits), and
// the C1 controls (U+0080 to U+009F; U+009B starts a control sequence as
// ESC [ does) and the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), as "\uNNNN". Everything else, the
// backslash included, is kept byte for byte, so an ordinary text is written
// as it is and an escaped text escapes to itself.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace zorv_client {

// `text` with its controls escaped.
std::string escape_controls(std::string_view text);

// The same, appended to `out`.
void escape_controls_into(std::string& out, std::string_view text);

// For lines that another part of the client built: writes `line` with its
// controls escaped and then a line feed. A line feed that ends `line` is
// taken for its own end and written once, as a line feed.
void write_escaped_line(std::ostream& stream, std::string_view line);

}  // namespace zorv_client
