// Table-driven reading checks for described records. Every case is one JSON
// text read as a T along one or both paths (straight from the text, and held
// back in a buffer first), each read checked under a trace that names the
// case and the path. The tables come in three forms:
//   records::expect_cases  the value read (compared with ==) or the exact
//                          error text, which must carry a position;
//   check_reads / check_fails
//                          the compact dump of the value read, or "error: "
//                          and the error text; or just that the read fails;
//   check_records          that the text reads, or the start of its error
//                          message (straight only).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_json/codec.hpp"

namespace zorv_test {

enum class Path { both, straight, buffered };

// Reads `text` as T along the paths `path` names and hands each result to
// `check`.
template <class T, class Check>
void read_along(std::string_view name, std::string_view text, Path path, Check&& check) {
    for (bool buffered : {false, true}) {
        if (buffered ? path == Path::straight : path == Path::buffered) continue;
        SCOPED_TRACE(std::string(name) + (buffered ? " (buffered)" : " (straight)") + ": " + std::string(text));
        check(buffered ? zorv_protocol::json::read_text_buffered<T>(text) : zorv_protocol::json::read_text<T>(text));
    }
}

namespace records {

using zorv_test::Path;

template <class T>
struct ReadCase {
    std::string name;
    std::string json;
    std::optional<T> value = std::nullopt;  // none: the read must fail with `error`
    std::string error = {};
    Path path = Path::both;
};

template <class T>
void expect_cases(std::initializer_list<ReadCase<T>> cases) {
    for (const auto& c : cases) {
        read_along<T>(c.name, c.json, c.path, [&](const zorv_protocol::json::Result<T>& read) {
            if (c.value) {
                ASSERT_TRUE(read.has_value()) << read.error().message();
                EXPECT_TRUE(*read == *c.value) << "read:     " << zorv_protocol::json::dump(*read)
                                               << "\nexpected: " << zorv_protocol::json::dump(*c.value);
            } else {
                ASSERT_FALSE(read.has_value()) << "read: " << zorv_protocol::json::dump(*read);
                EXPECT_EQ(read.error().text, c.error);
                EXPECT_TRUE(read.error().positioned()) << read.error().text;
            }
        });
    }
}

}  // namespace records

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
    for (const auto& c : cases)
        read_along<T>("", c.json, Path::both,
                      [&](const zorv_protocol::json::Result<T>& read) { EXPECT_EQ(outcome(read), c.expect); });
}

// Texts that must fail to read as T, whatever the error.
template <class T>
void check_fails(std::initializer_list<std::string_view> texts) {
    for (auto text : texts)
        read_along<T>("", text, Path::both,
                      [&](const zorv_protocol::json::Result<T>& read) { EXPECT_FALSE(read.has_value()); });
}

struct RecordCase {
    const char* text;
    const char* error_prefix;  // nullptr: reads
};

template <class T>
void check_records(std::initializer_list<RecordCase> cases) {
    for (const auto& c : cases) {
        read_along<T>("", c.text, Path::straight, [&](const zorv_protocol::json::Result<T>& read) {
            if (!c.error_prefix) {
                EXPECT_TRUE(read.has_value()) << read.error().message();
            } else {
                ASSERT_FALSE(read.has_value());
                EXPECT_TRUE(read.error().message().starts_with(c.error_prefix)) << read.error().message();
            }
        });
    }
}

}  // namespace zorv_test
