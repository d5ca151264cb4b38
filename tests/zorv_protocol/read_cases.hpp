// Table-driven reading checks: each case is a JSON text and what it must
// read to, checked both straight from the text and as a held-back payload.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "zorv_json/codec.hpp"

namespace zorv_test {

struct ReadCase {
    std::string_view json;
    // The compact dump of the value read (every field, none as null), or
    // "error: " followed by the decode error's text without its position.
    std::string_view expect;
};

template <class T>
std::string outcome(const zorv_protocol::json::Result<T>& r) {
    if (!r) return "error: " + r.error().text;
    return zorv_protocol::json::dump(*r);
}

template <class T>
void check_reads(std::initializer_list<ReadCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(outcome(zorv_protocol::json::read_text<T>(c.json)), c.expect) << "read straight";
        EXPECT_EQ(outcome(zorv_protocol::json::read_text_buffered<T>(c.json)), c.expect) << "read held back";
    }
}

// Texts that must fail to read as T, whatever the error.
template <class T>
void check_fails(std::initializer_list<std::string_view> texts) {
    for (auto text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(zorv_protocol::json::read_text<T>(text).has_value()) << "read straight";
        EXPECT_FALSE(zorv_protocol::json::read_text_buffered<T>(text).has_value()) << "read held back";
    }
}

}  // namespace zorv_test
