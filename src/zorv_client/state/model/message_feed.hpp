// The message feed: chat, kill-feed, server and warning lines, oldest first,
// each under a key that is unique among the lines it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/bounds/state_limits.hpp"

namespace zorv_client::state {

// The kind of a feed line. Chat lines use their channel number; the
// server's feed classes (game, warning, server, neutral) follow from 2 on.
enum class MessageFeedKind : std::uint8_t {
    global_chat = 0,
    team_chat = 1,
    game = 2,
    warning = 3,
    server = 4,
    neutral = 5,
};

// The channel of every line that is not chat.
inline constexpr std::uint8_t kNonChatChannel = 2;

struct MessageFeedEntry {
    std::string key;
    std::string text;
    std::uint32_t tick = 0;
    std::uint8_t channel = kNonChatChannel;  // 0 global chat, 1 team chat, 2 not chat
    std::uint8_t kind = 0;                   // a MessageFeedKind value
    friend bool operator==(const MessageFeedEntry&, const MessageFeedEntry&) = default;
};

class MessageFeed {
public:
    // The lines, oldest first.
    const std::deque<MessageFeedEntry>& entries() const { return entries_; }
    std::size_t capacity = kMaxFeedLines;
    // How many of the newest entries the reader has scrolled back past.
    std::size_t scroll_offset = 0;
    // The tick of the last accepted line; a collapsed feed fades out after it.
    std::uint32_t last_push_tick = 0;
    bool hidden = false;
    bool expanded = false;
    // Numbers the client's own lines whose key would otherwise repeat within
    // one tick; only ever grows.
    std::uint64_t next_line_serial = 0;

    // Whether a line is held under the key, as kept: keys are kept cut to
    // kMaxFeedKeyBytes, so that each check compares at most that much of
    // each held key however long the keys sent.
    bool holds_key(std::string_view key) const;

    // Appends the line at the newest end unless its key is held already;
    // drops the oldest lines beyond the capacity. Returns whether the line
    // was added. The key is kept cut to kMaxFeedKeyBytes and the text to
    // kMaxShownTextBytes (state_limits.hpp), between UTF-8 sequences.
    bool push(std::string key, std::uint8_t kind, std::uint8_t channel, std::string text, std::uint32_t tick);

    // Takes the line out.
    void erase(std::deque<MessageFeedEntry>::const_iterator line);

    // Leaves the feed as it stood at `tick`, for a replay that jumps back
    // to it: the lines of later ticks go, and the newest line that stays
    // is the last accepted one. Reading scrolls back to the newest line
    // when any line went.
    void drop_lines_after(std::uint32_t tick);

    // A key "<prefix>:<tick>:<serial>" that no other line built this way
    // shares.
    std::string unique_key(std::string_view prefix, std::uint32_t tick);

private:
    std::deque<MessageFeedEntry> entries_;
    // The hash of each line's key, in the lines' order: a push compares its
    // key with those of the lines whose hashes are equal only, not with
    // every key held (keys of one kind share long beginnings).
    std::vector<std::size_t> key_hashes_;
};

}  // namespace zorv_client::state
