/*
 * Checks that a struct described outside the library's namespace reads from a JSON object, and
 * that a too-short array fails with a message naming the record.
 */
#include <gtest/gtest.h>

#include "zorv_protocol/codec.hpp"
#include "zorv_protocol/lanes.hpp"

namespace zt {
using namespace zorv_protocol;

struct Vec {
    std::int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const Vec&, const Vec&) = default;
};
constexpr auto describe(json::Type<Vec>) {
    return json::record("FixedVec3", json::field("x", &Vec::x), json::field("y", &Vec::y), json::field("z", &Vec::z));
}
}  // namespace zt

TEST(Smoke, Vec) {
    auto v = zorv_protocol::from_json<zt::Vec>(R"({"x":1,"y":-2,"z":3})");
    ASSERT_TRUE(v) << v.error().message();
    EXPECT_EQ(v->y, -2);
    auto e = zorv_protocol::from_json<zt::Vec>(R"([1,2])");
    ASSERT_FALSE(e);
    // The message uses the described name, not Vec, and column 5 is the closing bracket of [1,2].
    EXPECT_EQ(e.error().message(), "invalid length 2, expected struct FixedVec3 with 3 elements at line 1 column 5");
}
