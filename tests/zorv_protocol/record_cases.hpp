// Table-driven reading tests for described records: each case is one JSON
// text with the value it must read as, or the error text (without its
// position) it must fail with, read straight from the text, buffered, or
// both.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorv_json/codec.hpp"

namespace zorv_test::records {

enum class Path { both, straight, buffered };

template <class T>
struct ReadCase {
    std::string name;
    std::string json;
    std::optional<T> value = std::nullopt;  // none: the read must fail with `error`
    std::string error = {};
    Path path = Path::both;
};

template <class T>
void expect_read(const ReadCase<T>& c, bool buffered) {
    SCOPED_TRACE(c.name + (buffered ? " (buffered)" : " (straight)") + ": " + c.json);
    auto read = buffered ? zorv_protocol::json::read_text_buffered<T>(c.json)
                         : zorv_protocol::json::read_text<T>(c.json);
    if (c.value) {
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_TRUE(*read == *c.value) << "read:     " << zorv_protocol::json::dump(*read)
                                       << "\nexpected: " << zorv_protocol::json::dump(*c.value);
    } else {
        ASSERT_FALSE(read.has_value()) << "read: " << zorv_protocol::json::dump(*read);
        EXPECT_EQ(read.error().text, c.error);
        EXPECT_TRUE(read.error().positioned()) << read.error().text;
    }
}

template <class T>
void expect_cases(std::initializer_list<ReadCase<T>> cases) {
    for (const auto& c : cases) {
        if (c.path != Path::buffered) expect_read(c, false);
        if (c.path != Path::straight) expect_read(c, true);
    }
}

// JSON objects and arrays built from member and element texts, so that a
// case can drop, replace or add one member of a larger record.
using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string object_of(const Members& members) {
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1) out += ',';
        out += '"' + key + "\":" + value;
    }
    return out + "}";
}

// The members with `key` set to `value` (replaced in place, or added last).
inline Members with(Members members, const std::string& key, const std::string& value) {
    for (auto& member : members)
        if (member.first == key) {
            member.second = value;
            return members;
        }
    members.emplace_back(key, value);
    return members;
}

inline Members without(Members members, const std::string& key) {
    std::erase_if(members, [&](const auto& member) { return member.first == key; });
    return members;
}

// The first `count` element texts (all of them by default) as a JSON array.
inline std::string array_of(const std::vector<std::string>& elements, std::size_t count = SIZE_MAX) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size() && i < count; ++i) {
        if (i != 0) out += ',';
        out += elements[i];
    }
    return out + "]";
}

// The member values in order: the array form of a record given in full.
inline std::vector<std::string> values_of(const Members& members) {
    std::vector<std::string> out;
    for (const auto& member : members) out.push_back(member.second);
    return out;
}

template <class T, class F>
T changed(T value, F&& change) {
    change(value);
    return value;
}

}  // namespace zorv_test::records
