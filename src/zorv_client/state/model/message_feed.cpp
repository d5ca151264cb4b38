/*
 * Keeps a bounded list of text lines with a parallel list of key hashes, entry i of one belonging
 * to entry i of the other. Every change to the lines therefore changes the hashes in the same way.
 * A new line passes the duplicate check, goes to the back and pushes out the oldest ones beyond
 * the capacity.
 */
#include "zorv_client/state/model/message_feed.hpp"

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"

#include <algorithm>
#include <functional>

namespace zorv_client::state {

namespace {

std::size_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

bool MessageFeed::holds_key(std::string_view key) const {
    // Cut just as `push` cuts it, or an overlong key would never equal the one held.
    const std::string_view kept = utf8_prefix(key, kMaxFeedKeyBytes);
    const std::size_t hash = key_hash(kept);
    for (std::size_t i = 0; i < key_hashes_.size(); ++i)
        if (key_hashes_[i] == hash && entries_[i].key == kept) return true;
    return false;
}

bool MessageFeed::push(std::string key, std::uint8_t kind, std::uint8_t channel, std::string text,
                       std::uint32_t tick) {
    cut_utf8(key, kMaxFeedKeyBytes);
    if (holds_key(key)) return false;
    cut_utf8(text, kMaxShownTextBytes);
    // A new line brings the reader back to the newest end; a refused duplicate does not.
    scroll_offset = 0;
    last_push_tick = tick;
    key_hashes_.push_back(key_hash(key));
    entries_.push_back(MessageFeedEntry{std::move(key), std::move(text), tick, channel, kind});
    while (entries_.size() > capacity) {
        entries_.pop_front();
        key_hashes_.erase(key_hashes_.begin());
    }
    return true;
}

void MessageFeed::erase(std::deque<MessageFeedEntry>::const_iterator line) {
    // Taken before the erase, which invalidates `line`.
    const auto at = line - entries_.cbegin();
    entries_.erase(line);
    key_hashes_.erase(key_hashes_.begin() + at);
}

void MessageFeed::drop_lines_after(std::uint32_t tick) {
    bool dropped = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].tick > tick) {
            dropped = true;
            continue;
        }
        if (kept != i) {
            entries_[kept] = std::move(entries_[i]);
            key_hashes_[kept] = key_hashes_[i];
        }
        ++kept;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    key_hashes_.resize(kept);
    if (dropped) scroll_offset = 0;
    // Checked even if no line went, since the last accepted line may have been erased earlier.
    if (last_push_tick > tick) last_push_tick = entries_.empty() ? 0 : entries_.back().tick;
}

std::string MessageFeed::unique_key(std::string_view prefix, std::uint32_t tick) {
    return cat(prefix, ":", tick, ":", next_line_serial++);
}

}  // namespace zorv_client::state
