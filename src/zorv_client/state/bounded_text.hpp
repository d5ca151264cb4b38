// Texts from the server cut to a length the client keeps, between two UTF-8
// sequences so that what is kept still reads as the start of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv_client::state {

// `text` cut to at most `limit` bytes. A cut that would fall inside a UTF-8
// sequence moves back to its start, over at most three continuation bytes
// (the most one sequence has), so that it costs the same whatever the text.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// The same in place.
void cut_utf8(std::string& text, std::size_t limit);

}  // namespace zorv_client::state
