// The chat and message feed box in the lower left: the last few feed lines,
// fading out some seconds after the newest one arrived, and the chat line
// being typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zorv_client/hud/widgets.hpp"

namespace zorv_client::hud {

// One feed line: its text and its tone (0 global chat, 1 team chat, 2 game,
// 3 warning, 4 server, 5 neutral).
struct ChatEntry {
    std::string_view text;
    std::uint8_t tone = 0;
};

// Which feed entries show: [begin, end), oldest first.
struct FeedWindow {
    std::size_t begin = 0;
    std::size_t end = 0;
};
// The window of `count` entries ending `scroll_offset` entries back from the
// newest: 5 lines, 12 when expanded.
FeedWindow feed_window(std::size_t count, std::size_t scroll_offset, bool expanded);
inline constexpr std::size_t max_shown_feed_lines = 12;

struct ChatBoxView {
    std::span<const ChatEntry> shown;  // the entries of the feed window
    std::uint32_t newest_entry_tick = 0;
    std::uint32_t current_tick = 0;
    bool feed_hidden = false;
    bool feed_expanded = false;
    std::optional<std::string_view> typed;  // the chat line being typed
    bool typed_to_team = false;
    bool in_ready_room = false;  // moves the box right of the panel, above the band
};

// The box alpha by the newest entry's age: opaque for 300 ticks, fading
// until 420; 0 means no box.
std::uint8_t feed_alpha(std::uint32_t age_ticks);

Result draw_chat_box(Canvas& canvas, const LayoutContext& layout, const ChatBoxView& view);

}  // namespace zorv_client::hud
