/*
 * Compares the usage text with an expected copy byte for byte, then checks its line count,
 * indentation and last line on their own, so these still hold if both copies change together.
 */
#include "zorv_client/config/usage_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "support/expected_usage.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::config {
namespace {

using zorv_client::testing::lines_of;

TEST(UsageText, IsSixtyLinesByteForByte) {
    if (std::getenv("ZORV_ASSET_BUNDLE_ROOT") != nullptr) GTEST_SKIP() << "ZORV_ASSET_BUNDLE_ROOT is set";
    std::string text = usage_text();
    EXPECT_EQ(text, testing::expected_usage_text());
    ASSERT_EQ(text.back(), '\n');
    auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 60u);
    // The description lines are indented by 17 spaces; the option lines are not.
    for (int n : {13, 16, 20, 23, 26, 29, 31, 34, 36, 39, 41, 44, 48, 51}) {
        SCOPED_TRACE(n);
        // Together the two checks pin the indentation at exactly 17: the first 17 characters are
        // spaces and the 18th is not.
        EXPECT_EQ(lines[n - 1].substr(0, 18), std::string(17, ' ') + lines[n - 1][17]);
        EXPECT_NE(lines[n - 1][17], ' ');
    }
    EXPECT_EQ(lines[59], "  zorv_client 0.3.2");
}

}  // namespace
}  // namespace zorv_client::config
