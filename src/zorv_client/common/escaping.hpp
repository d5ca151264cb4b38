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

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace zorv_client {

// The most bytes that a text from outside the client (a code, an id, a
// callsign, a detail a server sent) takes in a log or console line, escaped:
// a line exists to tell a person what happened, and a name or a code says
// it in far fewer (the known reject codes are under 30, ids and callsigns a
// few dozen), where 16 MiB of it would tell nothing and fill the terminal.
inline constexpr std::size_t max_logged_text_bytes = 96;
// The same for a value that may be a whole error (its own words and a
// server's close reason after them) or a path: room for a long one, still
// a few lines of a terminal at most.
inline constexpr std::size_t max_logged_value_bytes = 512;
// The most bytes of one line written whole to standard error or standard
// output (`write_escaped_line`), its cut mark included, before its line
// feed: a backstop for lines built from values nobody cut. The client's
// own lines take a few hundred bytes at most.
inline constexpr std::size_t max_log_line_bytes = 2048;
// A cut text is followed by "..._of_<n>_bytes", n its whole length in
// bytes, so that a reader sees that it was cut and how much was left out;
// the mark takes at most this many bytes.
inline constexpr std::size_t max_cut_mark_bytes = 33;

// `text` with its controls escaped.
std::string escape_controls(std::string_view text);

// The same, appended to `out`.
void escape_controls_into(std::string& out, std::string_view text);

// `text` escaped as above and cut to at most `max_bytes` bytes of escaped
// text, appended to `out`: the cut falls between two characters, never
// inside an escape or a UTF-8 sequence, and is followed by the cut mark.
// Only what is kept is read (and one character more), so the cost follows
// `max_bytes`, not the length of `text`.
void escape_controls_cut_into(std::string& out, std::string_view text, std::size_t max_bytes);

// The same as a new text; by default cut to max_logged_text_bytes.
std::string escaped_cut(std::string_view text, std::size_t max_bytes = max_logged_text_bytes);

// Appends the cut mark of a text `whole_bytes` long.
void append_cut_mark(std::string& out, std::size_t whole_bytes);

// A whole line escaped and, when it is longer, cut so that with its cut
// mark it takes at most max_log_line_bytes (a line cut here is never cut
// again by a sink after it), appended to `out`.
void escape_log_line_into(std::string& out, std::string_view line);

// For lines that another part of the client built: writes `line` with its
// controls escaped and then a line feed. A line feed that ends `line` is
// taken for its own end and written once, as a line feed. A line longer
// than max_log_line_bytes once escaped is cut (`escape_log_line_into`).
void write_escaped_line(std::ostream& stream, std::string_view line);

}  // namespace zorv_client
