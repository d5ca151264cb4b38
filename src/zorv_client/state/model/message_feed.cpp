#include "zorv_client/state/model/message_feed.hpp"

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"

#include <algorithm>

namespace zorv_client::state {

bool MessageFeed::holds_key(std::string_view key) const {
    const std::string_view kept = utf8_prefix(key, kMaxFeedKeyBytes);
    return std::ranges::any_of(entries, [&](const MessageFeedEntry& e) { return e.key == kept; });
}

bool MessageFeed::push(std::string key, std::uint8_t kind, std::uint8_t channel, std::string text,
                       std::uint32_t tick) {
    cut_utf8(key, kMaxFeedKeyBytes);
    if (holds_key(key)) return false;
    cut_utf8(text, kMaxShownTextBytes);
    scroll_offset = 0;
    last_push_tick = tick;
    entries.push_back(MessageFeedEntry{std::move(key), std::move(text), tick, channel, kind});
    while (entries.size() > capacity) entries.pop_front();
    return true;
}

void MessageFeed::drop_lines_after(std::uint32_t tick) {
    if (std::erase_if(entries, [tick](const MessageFeedEntry& e) { return e.tick > tick; }) != 0) scroll_offset = 0;
    if (last_push_tick > tick) last_push_tick = entries.empty() ? 0 : entries.back().tick;
}

std::string MessageFeed::unique_key(std::string_view prefix, std::uint32_t tick) {
    return cat(prefix, ":", tick, ":", next_line_serial++);
}

}  // namespace zorv_client::state
