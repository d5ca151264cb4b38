#include "zorv_client/platform/sdl_canvas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorv_client::platform {
namespace {

using canvas::BlendMode;
using canvas::Color;
using canvas::Point;
using canvas::Rect;

std::unique_ptr<SdlCanvas> make(std::uint32_t width, std::uint32_t height) {
    auto made = SdlCanvas::offscreen(width, height);
    EXPECT_TRUE(made.has_value()) << made.error();
    return std::move(*made);
}

std::vector<std::uint32_t> pixels(SdlCanvas& c) {
    auto read = c.read_pixels();
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(std::vector<std::uint32_t>{});
}

TEST(SdlCanvas, ClearFillAndBlendModes) {
    auto c = make(8, 4);
    ASSERT_EQ(c->logical_size(), (canvas::Size{8, 4}));
    c->set_draw_color(Color::argb(0xFF102030));
    ASSERT_TRUE(c->clear());
    EXPECT_EQ(pixels(*c)[0], 0xFF102030u);

    // Without blending the colour, alpha included, replaces the pixels.
    c->set_blend_mode(BlendMode::none);
    EXPECT_EQ(c->blend_mode(), BlendMode::none);
    c->set_draw_color(Color::argb(0x80FF0000));
    ASSERT_TRUE(c->fill_rect(Rect{1, 1, 2, 2}));
    auto p = pixels(*c);
    EXPECT_EQ(p[1 * 8 + 1], 0x80FF0000u);
    EXPECT_EQ(p[2 * 8 + 2], 0x80FF0000u);
    EXPECT_EQ(p[3 * 8 + 3], 0xFF102030u);

    // Additive: an opaque blue of 16 added twice onto black gives 32.
    c->set_draw_color(Color::argb(0xFF000000));
    ASSERT_TRUE(c->clear());
    c->set_blend_mode(BlendMode::add);
    EXPECT_EQ(c->blend_mode(), BlendMode::add);
    c->set_draw_color(Color::argb(0xFF000010));
    ASSERT_TRUE(c->fill_rect(Rect{0, 0, 1, 1}));
    ASSERT_TRUE(c->fill_rect(Rect{0, 0, 1, 1}));
    EXPECT_EQ(pixels(*c)[0], 0xFF000020u);

    c->set_blend_mode(BlendMode::blend);
    EXPECT_EQ(c->blend_mode(), BlendMode::blend);
}

TEST(SdlCanvas, BatchedRectanglesAndPolylinesLeaveNoGapBetweenChunks) {
    auto c = make(400, 3);
    c->set_draw_color(Color::argb(0xFF000000));
    ASSERT_TRUE(c->clear());
    c->set_draw_color(Color::argb(0xFFFFFFFF));
    std::vector<Rect> rects;
    for (std::int32_t x = 0; x < 300; ++x) rects.push_back(Rect{x, 0, 1, 1});
    ASSERT_TRUE(c->fill_rects(rects));
    std::vector<Point> line;
    for (std::int32_t x = 0; x < 300; ++x) line.push_back(Point{x, 2});
    ASSERT_TRUE(c->draw_lines(line));
    std::vector<Point> dots;
    for (std::int32_t x = 0; x < 300; x += 2) dots.push_back(Point{x, 1});
    ASSERT_TRUE(c->draw_points(dots));
    auto p = pixels(*c);
    for (std::int32_t x = 0; x < 400; ++x) {
        bool lit = x < 300;
        EXPECT_EQ(p[static_cast<std::size_t>(x)] == 0xFFFFFFFFu, lit) << "fill x=" << x;
        EXPECT_EQ(p[800 + static_cast<std::size_t>(x)] == 0xFFFFFFFFu, lit) << "line x=" << x;
        EXPECT_EQ(p[400 + static_cast<std::size_t>(x)] == 0xFFFFFFFFu, lit && x % 2 == 0) << "point x=" << x;
    }
}

TEST(SdlCanvas, OutlinesLinesAndPoints) {
    auto c = make(6, 6);
    c->set_draw_color(Color::argb(0xFF000000));
    ASSERT_TRUE(c->clear());
    c->set_draw_color(Color::argb(0xFFFFFFFF));
    ASSERT_TRUE(c->draw_rect(Rect{0, 0, 4, 3}));
    ASSERT_TRUE(c->draw_line(Point{5, 0}, Point{5, 5}));
    ASSERT_TRUE(c->draw_point(Point{2, 5}));
    auto p = pixels(*c);
    const char* expected[] = {"####.#", "#..#.#", "####.#", ".....#", ".....#", "..#..#"};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(p[static_cast<std::size_t>(y * 6 + x)] == 0xFFFFFFFFu, expected[y][x] == '#')
                << x << "," << y;
}

TEST(SdlCanvas, StreamingTextureUploadAndScaledCopy) {
    auto c = make(8, 4);
    c->set_draw_color(Color::argb(0xFF000000));
    ASSERT_TRUE(c->clear());
    auto texture = c->create_texture(canvas::TextureAccess::streaming, 2, 2);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    // Rows of 3 pixels, the third ignored.
    std::vector<std::uint32_t> source = {0xFF110000, 0xFF002200, 0xDEADBEEF, 0xFF000033, 0xFF444444};
    ASSERT_TRUE(c->update_texture(*texture, std::nullopt, source, 3));
    ASSERT_TRUE(c->copy_texture(*texture, std::nullopt, Rect{4, 0, 4, 4}));
    ASSERT_TRUE(c->copy_texture(*texture, Rect{1, 1, 1, 1}, Rect{0, 0, 1, 1}));
    auto p = pixels(*c);
    EXPECT_EQ(p[4], 0xFF110000u);
    EXPECT_EQ(p[5], 0xFF110000u);
    EXPECT_EQ(p[6], 0xFF002200u);
    EXPECT_EQ(p[3 * 8 + 4], 0xFF000033u);
    EXPECT_EQ(p[3 * 8 + 7], 0xFF444444u);
    EXPECT_EQ(p[0], 0xFF444444u);
    EXPECT_EQ(p[1], 0xFF000000u);

    // Half transparent texture blended over black.
    ASSERT_TRUE(c->update_texture(*texture, Rect{0, 0, 1, 1}, std::vector<std::uint32_t>{0xFFFFFFFF}, 1));
    ASSERT_TRUE(c->set_texture_blend_mode(*texture, BlendMode::add));
    ASSERT_TRUE(c->set_texture_alpha(*texture, 0));
    ASSERT_TRUE(c->copy_texture(*texture, Rect{0, 0, 1, 1}, Rect{1, 0, 1, 1}));
    EXPECT_EQ(pixels(*c)[1], 0xFF000000u);
}

TEST(SdlCanvas, TextureMisuseIsReportedNotCrashed) {
    auto c = make(4, 4);
    auto texture = c->create_texture(canvas::TextureAccess::static_pixels, 2, 2);
    ASSERT_TRUE(texture.has_value());
    std::vector<std::uint32_t> three(3, 0);
    EXPECT_EQ(c->update_texture(*texture, std::nullopt, three, 2).error(), "texture update given too few pixels");
    EXPECT_EQ(c->update_texture(*texture, Rect{1, 1, 2, 1}, three, 2).error(),
              "texture update area outside the texture");
    EXPECT_EQ(c->update_texture(*texture, std::nullopt, std::vector<std::uint32_t>(4, 0), 1).error(),
              "texture update given too few pixels");
    EXPECT_FALSE(c->create_texture(canvas::TextureAccess::streaming, 0, 2).has_value());
    c->destroy_texture(*texture);
    c->destroy_texture(*texture);
    EXPECT_EQ(c->copy_texture(*texture, std::nullopt, std::nullopt).error(), "unknown texture");
    auto again = c->create_texture(canvas::TextureAccess::static_pixels, 2, 2);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->value, texture->value);
}

TEST(SdlCanvas, SizedTextureFollowsTheWantedSize) {
    auto c = make(4, 4);
    canvas::SizedTexture sized;
    auto first = sized.ensure(*c, canvas::TextureAccess::streaming, 4, 4);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(sized.ensure(*c, canvas::TextureAccess::streaming, 4, 4).value(), *first);
    auto second = sized.ensure(*c, canvas::TextureAccess::streaming, 2, 4);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    EXPECT_EQ(c->copy_texture(*first, std::nullopt, std::nullopt).error(), "unknown texture");
    sized.release(*c);
    EXPECT_FALSE(sized.id().valid());
    EXPECT_EQ(c->copy_texture(*second, std::nullopt, std::nullopt).error(), "unknown texture");
}

TEST(SdlCanvas, LogicalSizeFollowsTheRenderTarget) {
    auto c = make(8, 6);
    ASSERT_TRUE(c->set_logical_size(canvas::Size{4, 3}));
    EXPECT_EQ(c->logical_size(), (canvas::Size{4, 3}));
}

}  // namespace
}  // namespace zorv_client::platform
