// Texts from the server cut to a length the client keeps, between two UTF-8
// sequences so that what is kept still reads as the start of the text
// (`utf8_prefix`, common/text_util.hpp).
#pragma once

#include <cstddef>
#include <string>

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::state {

// `text` cut in place to `utf8_prefix(text, limit)`.
void cut_utf8(std::string& text, std::size_t limit);

}  // namespace zorv_client::state
