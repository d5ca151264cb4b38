/*
 * Passes text input and the clipboard between the client and the window library.
 */
#include <SDL.h>

#include "zorv_client/platform/text_entry.hpp"

namespace zorv_client::platform {

void start_text_input() { SDL_StartTextInput(); }

bool set_clipboard_text(std::string_view text) {
    // A C string would end at the NUL and silently lose the rest.
    if (text.find('\0') != std::string_view::npos) return false;
    std::string copy(text);
    return SDL_SetClipboardText(copy.c_str()) == 0;
}

std::optional<std::string> clipboard_text() {
    if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    std::string copy(text);
    // The caller owns the returned text, so it is freed once copied.
    SDL_free(text);
    return copy;
}

}  // namespace zorv_client::platform
