// Typed text and the clipboard of the window library: the pre-game windows
// start text input so that key presses also arrive as text, and copy links
// and codes to the clipboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv_client::platform {

// Text-input events follow key presses from now on.
void start_text_input();

// Puts the text on the clipboard; false when the library refuses it (a text
// holding a NUL character is refused as well).
bool set_clipboard_text(std::string_view text);

// The clipboard's text, none when it holds none.
std::optional<std::string> clipboard_text();

}  // namespace zorv_client::platform
