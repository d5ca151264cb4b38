// Table-driven reading checks for bundle records: each case is a JSON text
// that must read, or the start of the error it must fail with.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "zorv_protocol/codec.hpp"

namespace zorv_test {

struct RecordCase {
    const char* text;
    const char* error_prefix;  // nullptr: reads
};

template <class T>
void check_records(std::initializer_list<RecordCase> cases) {
    for (const auto& c : cases) {
        auto r = zorv_protocol::from_json<T>(c.text);
        if (!c.error_prefix) {
            EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_TRUE(r.error().message().starts_with(c.error_prefix)) << c.text << " -> " << r.error().message();
        }
    }
}

}  // namespace zorv_test
