/*
 * Checks reading of feed messages and of the audience nested in them, as tables of JSON against a
 * value or an exact error. The audience is tested first by itself, since its tag `kind` lies among
 * the variant's own fields instead of beside a separate payload. The message table then places an
 * audience, as object or array, inside a message.
 */
#include "zorv_protocol/feed.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_protocol/record_cases.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// In an object, `kind` may come after the fields it governs, so `side_id` has to be remembered
// until the kind is known. Keys that the chosen kind does not use are ignored, even a numeric
// `side_id` under `global`; a needed key that is absent is reported by name.
TEST(FeedAudience, Reads) {
    const FeedAudience global{FeedAudience::Global{}};
    const FeedAudience side{FeedAudience::Side{"b"}};
    // In an array the kind comes first, and length errors count what follows it: `["side"]` is
    // length 0 and `["side","b","c"]` is length 2. Extra elements are refused, although extra keys
    // in an object are not. An empty array reports the missing `kind` rather than a length.
    expect_cases<FeedAudience>({
        {.name = "side with kind last", .json = R"({"side_id":"b","kind":"side"})", .value = side},
        {.name = "side with kind first and an extra key", .json = R"({"kind":"side","x":{"y":[]},"side_id":"b"})",
         .value = side},
        {.name = "global array", .json = R"(["global"])", .value = global},
        {.name = "global object ignores other keys", .json = R"({"kind":"global","side_id":7})", .value = global},
        {.name = "side array", .json = R"(["side","b"])", .value = side},
        {.name = "personal", .json = R"({"kind":"personal","player_id":"p1"})",
         .value = FeedAudience{FeedAudience::Personal{"p1"}}},
        {.name = "empty array", .json = "[]", .error = "missing field `kind`"},
        {.name = "no kind", .json = R"({"side_id":"b"})", .error = "missing field `kind`"},
        {.name = "kind twice", .json = R"({"kind":"side","kind":"side","side_id":"b"})",
         .error = "duplicate field `kind`"},
        {.name = "unknown kind", .json = R"({"kind":"team"})",
         .error = "unknown variant `team`, expected one of `global`, `side`, `personal`"},
        {.name = "kind not a string", .json = R"({"kind":1})", .error = "invalid type: integer `1`, expected variant identifier",
         .path = Path::straight},
        {.name = "side without id", .json = R"({"kind":"side"})", .error = "missing field `side_id`"},
        {.name = "personal with a side id", .json = R"({"kind":"personal","side_id":"b"})",
         .error = "missing field `player_id`"},
        {.name = "side array alone", .json = R"(["side"])",
         .error = "invalid length 0, expected struct variant FeedAudience::Side with 1 element"},
        {.name = "side array with two ids", .json = R"(["side","b","c"])",
         .error = "invalid length 2, expected 1 element in sequence"},
        {.name = "global with a further element", .json = R"(["global","b"])",
         .error = "invalid length 1, expected 0 elements in sequence"},
        {.name = "a string", .json = R"("global")",
         .error = "invalid type: string \"global\", expected internally tagged enum FeedAudience"},
    });
}

// The five fields are required, and null does not stand in for a string. The form of the audience
// is independent of the outer one: an array message takes it as an array or an object.
TEST(FeedMessage, Reads) {
    const FeedMessage warning{"f1", FeedClass::warning, FeedAudience{FeedAudience::Global{}}, "Low fuel", ""};
    const FeedMessage personal{"f2", FeedClass::neutral, FeedAudience{FeedAudience::Personal{"p1"}}, "Hi", "t"};
    expect_cases<FeedMessage>({
        {.name = "object",
         .json = R"({"feed_id":"f1","class":"warning","audience":{"kind":"global"},"text":"Low fuel","created_at":""})",
         .value = warning},
        {.name = "extra keys, also in the audience",
         .json = R"({"x":1,"feed_id":"f1","class":"warning","audience":{"kind":"global","y":[]},"text":"Low fuel",)"
                 R"("created_at":""})",
         .value = warning},
        {.name = "array with an audience array", .json = R"(["f2","neutral",["personal","p1"],"Hi","t"])",
         .value = personal},
        {.name = "array with an audience object",
         .json = R"(["f2","neutral",{"player_id":"p1","kind":"personal"},"Hi","t"])", .value = personal},
        {.name = "array of 4", .json = R"(["f2","neutral",["global"],"Hi"])",
         .error = "invalid length 4, expected struct FeedMessage with 5 elements"},
        {.name = "unknown class", .json = R"(["f2","Warning",["global"],"Hi","t"])",
         .error = "unknown variant `Warning`, expected one of `game`, `warning`, `server`, `neutral`"},
        {.name = "missing text", .json = R"({"feed_id":"f1","class":"game","audience":["global"],"created_at":""})",
         .error = "missing field `text`"},
        {.name = "null created_at", .json = R"(["f2","game",["global"],"Hi",null])",
         .error = "invalid type: null, expected a string"},
    });
}

}  // namespace
