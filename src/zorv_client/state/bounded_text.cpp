/*
 * Cuts a string in place to the byte count utf8_prefix allows.
 */
#include "zorv_client/state/bounded_text.hpp"

namespace zorv_client::state {

void cut_utf8(std::string& text, std::size_t limit) { text.resize(utf8_prefix(text, limit).size()); }

}  // namespace zorv_client::state
