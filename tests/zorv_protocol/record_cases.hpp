// Table-driven reading tests for described records (the checker lives in
// tests/support/read_table.hpp) and the JSON texts they are built from.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/read_table.hpp"

namespace zorv_test::records {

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
