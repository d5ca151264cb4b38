// Two small described records that the tests of weighing and releasing
// decoded values build their lists of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_json/describe.hpp"

namespace small_records {
namespace json = zorv_protocol::json;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
constexpr auto describe(json::Type<Point>) {
    return json::record("Point", json::field("x", &Point::x), json::field("y", &Point::y));
}

struct Tag {
    std::string name;
    std::optional<std::string> note;
};
constexpr auto describe(json::Type<Tag>) {
    return json::record("Tag", json::field("name", &Tag::name), json::field("note", &Tag::note));
}

}  // namespace small_records
