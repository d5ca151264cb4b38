// Lines of the session's message feed, carried in the `feed` list of a tick
// update's signal block.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

// In this order the client maps them onto the classes of its message feed.
enum class FeedClass : std::uint8_t { game, warning, server, neutral };
constexpr auto describe(json::Type<FeedClass>) {
    return json::words("FeedClass", json::word<FeedClass::game>("game"), json::word<FeedClass::warning>("warning"),
                       json::word<FeedClass::server>("server"), json::word<FeedClass::neutral>("neutral"));
}

// Whom a line is addressed to, tagged inside by "kind".
struct FeedAudience {
    struct Global {
        friend bool operator==(const Global&, const Global&) = default;
    };
    struct Side {
        std::string side_id;
        friend bool operator==(const Side&, const Side&) = default;
    };
    struct Personal {
        std::string player_id;
        friend bool operator==(const Personal&, const Personal&) = default;
    };
    std::variant<Global, Side, Personal> value;
    friend bool operator==(const FeedAudience&, const FeedAudience&) = default;
};
constexpr auto describe(json::Type<FeedAudience::Global>) {
    return json::empty_record<FeedAudience::Global>("FeedAudience::Global");
}
constexpr auto describe(json::Type<FeedAudience::Side>) {
    return json::struct_variant("FeedAudience::Side", json::field("side_id", &FeedAudience::Side::side_id));
}
constexpr auto describe(json::Type<FeedAudience::Personal>) {
    return json::struct_variant("FeedAudience::Personal", json::field("player_id", &FeedAudience::Personal::player_id));
}
constexpr auto describe(json::Type<FeedAudience>) {
    return json::kind_tagged("FeedAudience", &FeedAudience::value, json::word<FeedAudience::Global>("global"),
                             json::word<FeedAudience::Side>("side"), json::word<FeedAudience::Personal>("personal"));
}

struct FeedMessage {
    std::string feed_id;  // the key by which the feed recognises a line it holds
    FeedClass feed_class = FeedClass::game;
    FeedAudience audience;
    std::string text;
    std::string created_at;  // the server's own form, never interpreted
    friend bool operator==(const FeedMessage&, const FeedMessage&) = default;
};
constexpr auto describe(json::Type<FeedMessage>) {
    using F = FeedMessage;
    return json::record("FeedMessage", json::field("feed_id", &F::feed_id), json::field("class", &F::feed_class),
                        json::field("audience", &F::audience), json::field("text", &F::text),
                        json::field("created_at", &F::created_at));
}

}  // namespace zorv_protocol
