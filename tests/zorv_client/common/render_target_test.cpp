/*
 * Pins the fixed set of render sizes: which texts name them, how they are numbered and what they
 * measure. Parsing, labels, aliases and indexes are checked against each other, so a size added to
 * one and not the others shows up.
 */
#include "zorv_client/common/render_target.hpp"

#include <gtest/gtest.h>

namespace zorv_client::render_target {
namespace {

TEST(RenderTarget, ParsesLabelsAndAliasesTrimmedAndWithoutCase) {
    struct Case {
        const char* text;
        std::optional<RenderTarget> expected;
    };
    // Whitespace is dropped at the ends but not inside, so "1920 x 1440" is refused. Case does not
    // matter, yet the alias needs its hyphen.
    const Case cases[] = {
        {"640x480", RenderTarget::classic_640()},
        {"classic-640", RenderTarget::classic_640()},
        {" 1024X768 ", RenderTarget::hi_1024()},
        {"HI-1280", RenderTarget::hi_1280()},
        {" HI-1920 ", RenderTarget::hi_1920()},
        {"\t1920x1440\n", RenderTarget::hi_1920()},
        {"1920 x 1440", std::nullopt},
        {"800x600", std::nullopt},
        {"hi1920", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RenderTarget::parse(c.text), c.expected);
    }
}

TEST(RenderTarget, LabelsSizesAndIndexes) {
    EXPECT_EQ(RenderTarget::valid_values(), "640x480, 1024x768, 1280x960, 1920x1440");
    RenderTarget t = *RenderTarget::parse("hi-1920");
    EXPECT_EQ(t.index(), 3);
    EXPECT_EQ(t.label(), "1920x1440");
    EXPECT_EQ(t.logical_width(), 1920u);
    EXPECT_EQ(t.logical_height(), 1440u);
    EXPECT_EQ(RenderTarget(), RenderTarget::classic_640());
    // An index past the last size falls back to the smallest one instead of failing.
    EXPECT_EQ(RenderTarget::from_index(7), RenderTarget::classic_640());
    for (std::uint8_t i = 0; i < RenderTarget::count; ++i) {
        RenderTarget target = RenderTarget::from_index(i);
        EXPECT_EQ(RenderTarget::parse(target.label()), target);
        EXPECT_EQ(RenderTarget::parse(target.alias()), target);
        // Holds each size to a 4:3 shape without dividing: 640 * 3 and 480 * 4 are both 1920.
        EXPECT_EQ(target.logical_width() * 3, target.logical_height() * 4);
    }
}

}  // namespace
}  // namespace zorv_client::render_target
