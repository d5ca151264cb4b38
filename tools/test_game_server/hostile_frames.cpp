#include "hostile_frames.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "compact_tags.hpp"
#include "frame_bytes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

namespace {

// Ids are a letter, then for the ids new in every frame the frame's serial,
// then the item's number, each in fixed width in base 62.
constexpr std::string_view base62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// 62^3 frames before the serials come round again: hours of frames.
constexpr std::size_t serial_width = 3;
// 62^4 items a frame: more than the smallest item leaves room for.
constexpr std::size_t number_width = 4;

void put_base62(char* at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = width; i-- > 0; value /= base62.size()) at[i] = base62[value % base62.size()];
}

// The JSON of an item of a frame, numbered 0: where its ids' numbers lie,
// to be numbered in place, and where its serial lies, when its id is new in
// every frame.
struct Item {
    std::string json;
    std::vector<std::size_t> numbers_at;
    std::optional<std::size_t> serial_at;

    // A quoted id: its letter, its serial slot, its number.
    void id(char letter, bool serial) {
        json += '"';
        json += letter;
        if (serial) {
            serial_at = json.size();
            json.append(serial_width, '0');
        }
        numbers_at.push_back(json.size());
        json.append(number_width, '0');
        json += '"';
    }
    // Appends the item numbered `number` to `body`.
    void append_to(std::string& body, std::size_t number) const {
        const std::size_t at = body.size();
        body += json;
        for (const std::size_t n : numbers_at) put_base62(body.data() + at + n, number_width, number);
    }
};

// A text of `bytes` letters, nothing in it to escape.
std::string letters(std::size_t bytes) {
    std::string text = "abcdefghijklmnopqrstuvwxyz";
    while (text.size() < bytes) text += text;
    text.resize(bytes);
    return text;
}

// A string as JSON, or the empty string's when it is not UTF-8.
std::string json_string(std::string_view text) {
    std::string out;
    if (!proto::json::write(std::string(text), out)) return "\"\"";
    return out;
}

// The item of a load, with a text of `text_bytes` where the load carries
// one.
Item item_of(HostileLoad load, std::size_t text_bytes) {
    Item item;
    const auto member_joined = [&](char letter) {
        // The identity signal holds a member record for each change: its
        // tag is the change's.
        item.json = "[" + std::to_string(static_cast<int>(proto::IdentitySignal::Change::member_joined)) + ",[";
        item.id(letter, true);
        item.json += ",0," + json_string(letters(text_bytes)) + ",null]]";
    };
    const auto feed_line = [&](char letter) {
        // Global: the first alternative of the audience, tagged by its index.
        item.json = "[";
        item.id(letter, true);
        item.json += "," + json_string(proto::json::description<proto::FeedClass>().words[0]) + ",[0]," +
                     json_string(letters(text_bytes)) + ",\"\"]";
    };
    const auto exit_event = [&](const std::string& tag) {
        item.json = "[" + tag + ",[";
        item.id('a', false);
        item.json += ",0,\"\"]]";
    };
    switch (load) {
        case HostileLoad::long_callsigns: member_joined('c'); break;
        case HostileLoad::huge_callsign: member_joined('h'); break;
        case HostileLoad::joins: member_joined('j'); break;
        case HostileLoad::long_feed_line: feed_line('l'); break;
        case HostileLoad::feed_lines: feed_line('f'); break;
        case HostileLoad::crashes: exit_event(tag_of<proto::AircraftCrashedEvent, proto::LifecycleSignal>()); break;
        case HostileLoad::despawns:
            exit_event(tag_of<proto::AircraftDespawnedEvent, proto::AuthoritativeEvent>());
            break;
        case HostileLoad::kills:
            // Each aircraft shot itself down.
            item.json = "[" + tag_of<proto::KillConfirmedEvent, proto::CombatSignal>() + ",[";
            item.id('k', false);
            item.json += ",0,";
            item.id('k', false);
            item.json += "]]";
            break;
        case HostileLoad::resets:
            item.json = "[" + tag_of<proto::SessionResetEvent, proto::AuthoritativeEvent>() + ",[\"\",";
            item.id('r', false);
            item.json += "]]";
            break;
        case HostileLoad::members:
            // The shortest member: an empty player id and callsign, the
            // account id that may not be left off as 0 (shorter than null),
            // the aircraft id that must be there as null, the ids after it
            // left off. What weighs is the frame decoded, whatever the
            // client keeps of it: the members need no ids of their own.
            item.json = "[\"\",0,\"\",null]";
            break;
        case HostileLoad::leaderboard_rows:
            // Every field of a row is required: zeros and an empty callsign.
            item.json = "[0,0,\"\",0,0]";
            break;
        case HostileLoad::long_notice:
        case HostileLoad::long_chat_line:
        case HostileLoad::long_reject_code: break;
    }
    return item;
}

// The list a frame's items go in: a list of a tick update's signal block
// (identity, lifecycle, combat, feed) or its events, a snapshot's members,
// or a leaderboard's rows.
enum class List : std::uint8_t { identity, lifecycle, combat, feed, events, members, leaderboard_rows };

List list_of(HostileLoad load) {
    switch (load) {
        case HostileLoad::long_callsigns:
        case HostileLoad::huge_callsign:
        case HostileLoad::joins: return List::identity;
        case HostileLoad::crashes: return List::lifecycle;
        case HostileLoad::kills: return List::combat;
        case HostileLoad::long_feed_line:
        case HostileLoad::feed_lines: return List::feed;
        case HostileLoad::members: return List::members;
        case HostileLoad::leaderboard_rows: return List::leaderboard_rows;
        default: return List::events;
    }
}

// A frame's body around its items, the payload first, in array form: a
// tick update's (session, tick, no aircraft, events, the default world,
// the signal block with its required lists) or a snapshot's (session,
// tick, members, no aircraft, the default world and signals), the tag
// after it; or a leaderboard's envelope (version, then the message tagged
// by its index), which has no tick.
struct Around {
    std::string before;
    std::string after;
    std::optional<std::size_t> tick_at;
};

Around around_items(List list, std::string_view session_id) {
    Around a;
    if (list == List::leaderboard_rows) {
        a.before = "{\"payload\":[" + std::to_string(proto::protocol_version) + ",[" +
                   tag_of<proto::LeaderboardSnapshot, proto::ServerReliableMessage>() + ",[[";
        a.after = "]]]],\"type\":\"envelope\"}";
        return a;
    }
    a.before = "{\"payload\":[" + json_string(session_id) + ",";
    a.tick_at = a.before.size();
    a.before += "0" + std::string(HostileFrame::tick_slot_bytes - 1, ' ') + ",";
    if (list == List::members) {
        a.before += "[";
        a.after = "],[]],\"type\":\"snapshot\"}";
        return a;
    }
    a.before += "[],";
    if (list == List::events) {
        a.before += "[";
        a.after = "]";
    } else {
        const auto slot = static_cast<std::size_t>(list);
        a.before += "[],[],[";
        for (std::size_t i = 0; i < slot; ++i) a.before += "[],";
        a.before += "[";
        a.after = "]";
        // Identity, lifecycle and combat are required; the feed may be left
        // off.
        for (std::size_t i = slot + 1; i < static_cast<std::size_t>(List::feed); ++i) a.after += ",[]";
        a.after += "]";
    }
    a.after += "],\"type\":\"tick\"}";
    return a;
}

// The text bytes of each of `items` items that fill a body of `limit`
// bytes together.
std::size_t text_bytes_to_fill(HostileLoad load, const Around& around, std::size_t items, std::size_t limit) {
    const std::size_t fixed =
        around.before.size() + around.after.size() + (items - 1) + items * item_of(load, 0).json.size();
    return (limit - fixed) / items;
}

// The reliable message of a load with a text of `text_bytes`, its chat line
// with the id `id`.
proto::ServerReliableMessage::Variant reliable_message(HostileLoad load, std::string_view session_id,
                                                       std::size_t text_bytes, const std::string& id) {
    if (load == HostileLoad::long_notice) return proto::ServerNotice{letters(text_bytes)};
    if (load == HostileLoad::long_chat_line) {
        proto::ServerChatMessage chat;
        chat.message_id = id;
        chat.session_id = std::string(session_id);
        chat.callsign = "hostile";
        chat.text = letters(text_bytes);
        return chat;
    }
    proto::ServerReject reject;
    reject.reason = proto::ServerRejectCode::from_text(letters(text_bytes));
    return reject;
}

}  // namespace

HostileLane lane_of(HostileLoad load) {
    switch (load) {
        case HostileLoad::long_notice:
        case HostileLoad::long_chat_line:
        case HostileLoad::long_reject_code:
        case HostileLoad::leaderboard_rows: return HostileLane::reliable;
        default: return HostileLane::update;
    }
}

HostileFrame::HostileFrame(HostileLoad load, std::string_view session_id, std::size_t body_limit) : load_(load) {
    const std::size_t prefix = proto::frame_prefix_bytes;
    if (lane_of(load) == HostileLane::reliable && load != HostileLoad::leaderboard_rows) {
        // Encoded as the server encodes its answers: the one long text is
        // what the frame is made of. A chat line's id is new in every frame.
        Item id;
        id.id('m', true);
        const std::string unquoted = id.json.substr(1, id.json.size() - 2);
        const std::size_t overhead = frame_bytes(reliable(reliable_message(load, session_id, 0, unquoted))).size();
        bytes_ = frame_bytes(reliable(reliable_message(load, session_id, body_limit + prefix - overhead, unquoted)));
        if (load == HostileLoad::long_chat_line)
            serials_at_.push_back(static_cast<std::uint32_t>(bytes_.find(id.json) + *id.serial_at));
        items_ = 1;
        return;
    }
    const Around around = around_items(list_of(load), session_id);
    const std::size_t texts = load == HostileLoad::long_callsigns ? long_callsigns_per_frame
                              : load == HostileLoad::huge_callsign || load == HostileLoad::long_feed_line ? 1
                                                                                                         : 0;
    const Item item = item_of(load, texts > 0 ? text_bytes_to_fill(load, around, texts, body_limit) : 1);
    std::string body = around.before;
    body.reserve(body_limit);
    const std::size_t most = texts > 0 ? texts : std::numeric_limits<std::size_t>::max();
    for (std::size_t n = 0; n < most; ++n) {
        const std::size_t comma = n > 0 ? 1 : 0;
        if (body.size() + comma + item.json.size() + around.after.size() > body_limit) break;
        if (comma) body += ',';
        if (item.serial_at) serials_at_.push_back(static_cast<std::uint32_t>(prefix + body.size() + *item.serial_at));
        item.append_to(body, n);
        ++items_;
    }
    body += around.after;
    if (around.tick_at) tick_at_ = prefix + *around.tick_at;
    bytes_ = raw_frame(body);
}

std::string HostileFrame::next(std::uint32_t tick) {
    std::string frame = bytes_;
    if (tick_at_) {
        const std::string digits = std::to_string(tick);
        char* slot = frame.data() + *tick_at_;
        std::fill_n(slot, tick_slot_bytes, ' ');
        std::memcpy(slot, digits.data(), digits.size());
    }
    char serial[serial_width];
    put_base62(serial, serial_width, frames_++);
    for (const std::uint32_t at : serials_at_) std::memcpy(frame.data() + at, serial, serial_width);
    return frame;
}

namespace {

struct HostileFaultWord {
    std::string_view word;
    std::span<const HostileLoad> loads;
    bool beside_crowd = false;
};

const HostileFaultWord* hostile_fault(std::string_view fault) {
    using enum HostileLoad;
    static constexpr HostileLoad each[] = {long_callsigns, huge_callsign, long_feed_line, long_notice,
                                           long_chat_line, long_reject_code, crashes,     joins,
                                           kills,          feed_lines,       resets,      despawns,
                                           members,        leaderboard_rows};
    // The loads of the update lane, from long-callsigns to many-despawns.
    static constexpr HostileLoad updates[] = {long_callsigns, huge_callsign, long_feed_line, crashes, joins,
                                              kills,          feed_lines,    resets,         despawns};
    static constexpr std::array faults = {
        HostileFaultWord{"long-callsigns", {each + 0, 1}},
        HostileFaultWord{"huge-callsign", {each + 1, 1}},
        HostileFaultWord{"long-feed-lines", {each + 2, 1}},
        HostileFaultWord{"long-notices", {each + 3, 1}},
        HostileFaultWord{"long-chat-lines", {each + 4, 1}},
        HostileFaultWord{"long-reject-codes", {each + 5, 1}},
        HostileFaultWord{"many-crashes", {each + 6, 1}},
        HostileFaultWord{"many-joins", {each + 7, 1}},
        HostileFaultWord{"many-kills", {each + 8, 1}},
        HostileFaultWord{"many-feed-lines", {each + 9, 1}},
        HostileFaultWord{"many-resets", {each + 10, 1}},
        HostileFaultWord{"many-despawns", {each + 11, 1}},
        HostileFaultWord{all_at_once_fault, {each, 12}, true},
        HostileFaultWord{"many-members", {each + 12, 1}},
        HostileFaultWord{"many-leaderboard-rows", {each + 13, 1}},
        HostileFaultWord{"lists-at-once", {each + 12, 2}},
        HostileFaultWord{"lists-at-once-crowd", {each + 12, 2}, true},
        HostileFaultWord{"updates-at-once-crowd", updates, true},
    };
    const auto found = std::ranges::find(faults, fault, &HostileFaultWord::word);
    return found == faults.end() ? nullptr : &*found;
}

}  // namespace

std::span<const HostileLoad> hostile_loads(std::string_view fault) {
    const HostileFaultWord* found = hostile_fault(fault);
    return found ? found->loads : std::span<const HostileLoad>();
}

bool hostile_beside_crowd(std::string_view fault) {
    const HostileFaultWord* found = hostile_fault(fault);
    return found && found->beside_crowd;
}

HostileFault::HostileFault(std::span<const HostileLoad> loads, std::string_view session_id) {
    frames_.reserve(loads.size());
    for (const HostileLoad load : loads) frames_.emplace_back(load, session_id);
}

std::optional<std::string> HostileFault::next(HostileLane lane, std::uint32_t tick) {
    std::size_t& turn = turn_[static_cast<std::size_t>(lane)];
    for (std::size_t tried = 0; tried < frames_.size(); ++tried) {
        HostileFrame& frame = frames_[turn];
        turn = (turn + 1) % frames_.size();
        if (lane_of(frame.load()) == lane) return frame.next(tick);
    }
    return std::nullopt;
}

}  // namespace test_game_server
