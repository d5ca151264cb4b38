#include "zorv_client/platform/sdl_canvas.hpp"

#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/video.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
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

// ---- Copies drawn in memory, against the window library's own drawing ----

using canvas::TextureAccess;

// Random pixels: any colour and alpha, or (binary) alpha only 0 or 255.
std::vector<std::uint32_t> random_pixels(std::size_t count, bool binary, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> out(count);
    for (auto& p : out) {
        p = static_cast<std::uint32_t>(random());
        if (binary) p = (p & 0x00FFFFFFu) | ((p & 0x10000000u) != 0 ? 0xFF000000u : 0u);
    }
    return out;
}

// Two off-screen canvases holding the same random picture: one draws the
// copies it can in memory, the other leaves every call to the library.
struct CanvasPair {
    std::unique_ptr<SdlCanvas> memory;
    std::unique_ptr<SdlCanvas> library;

    CanvasPair(std::uint32_t width, std::uint32_t height) : memory(make(width, height)), library(make(width, height)) {
        library->set_memory_copies(false);
        const auto background = random_pixels(std::size_t{width} * height, false, 7);
        each([&](SdlCanvas& c) {
            // A copy without blending: the library's own in both.
            auto texture = c.create_texture(TextureAccess::streaming, width, height);
            ASSERT_TRUE(texture.has_value());
            ASSERT_TRUE(c.update_texture(*texture, std::nullopt, background, width));
            ASSERT_TRUE(c.copy_texture(*texture, std::nullopt, std::nullopt));
            c.destroy_texture(*texture);
        });
    }
    void each(const std::function<void(SdlCanvas&)>& call) {
        call(*memory);
        call(*library);
    }
    void expect_same_pixels() { EXPECT_TRUE(pixels(*memory) == pixels(*library)); }
};

TEST(SdlCanvasMemoryCopies, StretchedAndAddedCopiesGiveTheLibrarysPixels) {
    struct Case {
        const char* name;
        canvas::Size texture;
        bool binary;
        std::optional<Rect> source;
        std::optional<Rect> destination;  // on a 320 x 240 canvas
        BlendMode blend;
        std::uint8_t alpha;
        bool in_memory;
    };
    const Case cases[] = {
        {"opaque runs stretched over the canvas", {64, 48}, true, {}, {}, BlendMode::blend, 255, true},
        {"opaque runs unscaled", {64, 48}, true, {}, Rect{3, 2, 64, 48}, BlendMode::blend, 255, true},
        {"translucent pixels stretched", {97, 61}, false, {}, Rect{5, 7, 301, 199}, BlendMode::blend, 255, true},
        {"translucent pixels shrunk", {200, 150}, false, {}, Rect{0, 0, 64, 48}, BlendMode::blend, 255, true},
        {"part of the texture", {97, 61}, false, Rect{3, 4, 20, 10}, Rect{10, 10, 50, 33}, BlendMode::blend, 255, true},
        {"added at full alpha", {40, 30}, false, {}, {}, BlendMode::add, 255, true},
        {"added at alpha 115", {40, 30}, false, {}, {}, BlendMode::add, 115, true},
        {"added at alpha 0", {40, 30}, false, {}, Rect{1, 1, 80, 60}, BlendMode::add, 0, true},
        {"added unscaled", {40, 30}, false, {}, Rect{1, 1, 40, 30}, BlendMode::add, 115, true},
        // Where the library's unscaled blend is the one drawn here:
        {"translucent pixels unscaled", {64, 48}, false, {}, Rect{3, 2, 64, 48}, BlendMode::blend, 255, true},
        // Reaching past the top or the bottom (a shaken cockpit frame):
        {"opaque runs past the bottom", {64, 48}, true, {}, Rect{0, 200, 320, 96}, BlendMode::blend, 255, true},
        {"translucent pixels past the top", {97, 61}, false, {}, Rect{0, -30, 320, 250}, BlendMode::blend, 255, true},
        {"added past the top", {40, 30}, false, {}, Rect{0, -17, 320, 240}, BlendMode::add, 115, true},
        {"added past the bottom", {40, 30}, false, {}, Rect{7, 100, 301, 200}, BlendMode::add, 255, true},
        {"added past both", {40, 30}, false, Rect{2, 3, 30, 20}, Rect{0, -9, 320, 260}, BlendMode::add, 200, true},
        // Left to the library:
        {"blended at a texture alpha", {64, 48}, true, {}, {}, BlendMode::blend, 115, false},
        {"not blended", {64, 48}, false, {}, {}, BlendMode::none, 255, false},
        {"partly off the canvas", {64, 48}, true, {}, Rect{300, 200, 64, 48}, BlendMode::blend, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasPair pair(320, 240);
        const auto texels = random_pixels(std::size_t{c.texture.width} * c.texture.height, c.binary, 11);
        pair.each([&](SdlCanvas& canvas) {
            auto texture = canvas.create_texture(TextureAccess::static_pixels, c.texture.width, c.texture.height);
            ASSERT_TRUE(texture.has_value());
            ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, texels, c.texture.width));
            ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, c.blend));
            ASSERT_TRUE(canvas.set_texture_alpha(*texture, c.alpha));
            // Twice: the second copy draws from the plan the first made.
            ASSERT_TRUE(canvas.copy_texture(*texture, c.source, c.destination));
            ASSERT_TRUE(canvas.copy_texture(*texture, c.source, c.destination));
        });
        const bool clipped = c.destination && (c.destination->y < 0 || c.destination->y + c.destination->h > 240);
        const bool unscaled_blend = c.destination &&
                                    ((c.destination->w == static_cast<std::int32_t>(c.texture.width) &&
                                      c.destination->h == static_cast<std::int32_t>(c.texture.height)) ||
                                     clipped) &&
                                    c.blend == BlendMode::blend && !c.binary;
        const bool in_memory = c.in_memory && (!unscaled_blend || pair.memory->draws_unscaled_blends());
        EXPECT_EQ(pair.memory->drawn_in_memory(), in_memory ? 2u : 0u);
        pair.expect_same_pixels();
    }
}

// Where a canvas draws unscaled blends in memory, the library's own
// unscaled blend is unscaled_blend_pixel for every source alpha and every
// pair of source and destination values of each channel.
TEST(SdlCanvasMemoryCopies, TheLibrarysUnscaledBlendIsTheOneDrawnHere) {
    auto canvas = make(8, 8);
    if (!canvas->draws_unscaled_blends())
        GTEST_SKIP() << "the window library blends unscaled otherwise here: such copies are left to it";
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(source != nullptr && destination != nullptr);
    ASSERT_EQ(SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND), 0);
    // Row a: source alpha a; column v: the source channels' values.
    for (std::uint32_t a = 0; a < 256; ++a) {
        auto* row = static_cast<std::uint32_t*>(source->pixels) + a * (source->pitch / 4);
        for (std::uint32_t v = 0; v < 256; ++v) row[v] = a << 24 | v << 16 | (255 - v) << 8 | (v ^ 0x55);
    }
    std::size_t differing = 0;
    for (std::uint32_t d = 0; d < 256 && differing == 0; ++d) {
        const std::uint32_t under = d << 24 | d << 16 | (255 - d) << 8 | (d * 7 & 255);
        for (std::uint32_t a = 0; a < 256; ++a) {
            auto* row = static_cast<std::uint32_t*>(destination->pixels) + a * (destination->pitch / 4);
            std::fill(row, row + 256, under);
        }
        ASSERT_EQ(SDL_BlitSurface(source, nullptr, destination, nullptr), 0);
        for (std::uint32_t a = 0; a < 256; ++a) {
            const auto* from = static_cast<const std::uint32_t*>(source->pixels) + a * (source->pitch / 4);
            const auto* to = static_cast<const std::uint32_t*>(destination->pixels) + a * (destination->pitch / 4);
            for (std::uint32_t v = 0; v < 256; ++v) {
                if (to[v] == unscaled_blend_pixel(from[v], under)) continue;
                if (++differing <= 3) ADD_FAILURE() << std::hex << from[v] << " over " << under << ": " << to[v];
            }
        }
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(destination);
    EXPECT_EQ(differing, 0u);
}

// Every texture alpha and source alpha, each source pixel meeting four
// background pixels.
TEST(SdlCanvasMemoryCopies, EveryAlphaBlendsAndAddsAsTheLibraryDoes) {
    std::vector<std::uint32_t> texels(256 * 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            texels[y * 256 + x] = x << 24 | (y * 4) << 16 | (255 - y * 4) << 8 | ((x * 7 + y * 13) & 255);
    for (const BlendMode blend : {BlendMode::blend, BlendMode::add}) {
        for (const int alpha : {255, 200, 115, 1}) {
            if (blend == BlendMode::blend && alpha != 255) continue;  // the library's, not drawn here
            SCOPED_TRACE(std::to_string(static_cast<int>(blend)) + " alpha " + std::to_string(alpha));
            CanvasPair pair(512, 128);
            pair.each([&](SdlCanvas& canvas) {
                auto texture = canvas.create_texture(TextureAccess::static_pixels, 256, 64);
                ASSERT_TRUE(texture.has_value());
                ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, texels, 256));
                ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, blend));
                ASSERT_TRUE(canvas.set_texture_alpha(*texture, static_cast<std::uint8_t>(alpha)));
                ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, std::nullopt));
            });
            EXPECT_EQ(pair.memory->drawn_in_memory(), 1u);
            pair.expect_same_pixels();
        }
    }
}

TEST(SdlCanvasMemoryCopies, ACockpitSizedImageOverTheLargestTarget) {
    CanvasPair pair(1920, 1440);
    auto texels = random_pixels(640 * 480, true, 3);
    // Smoothed edges: a band of translucent pixels.
    for (std::size_t i = 640 * 200; i < 640 * 210; ++i) texels[i] = (texels[i] & 0x00FFFFFFu) | 0x7F000000u;
    pair.each([&](SdlCanvas& canvas) {
        auto texture = canvas.create_texture(TextureAccess::static_pixels, 640, 480);
        ASSERT_TRUE(texture.has_value());
        ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, texels, 640));
        ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, BlendMode::blend));
        ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, Rect{0, 0, 1920, 1440}));
    });
    EXPECT_EQ(pair.memory->drawn_in_memory(), 1u);
    pair.expect_same_pixels();
}

// Copies drawn in the bands of a lender (bands of 5 rows, the last first):
// the library's pixels, those drawn in memory band by band, only over the
// rows inside the canvas.
TEST(SdlCanvasMemoryCopies, CopiesInBandsGiveTheLibrarysPixels) {
    struct Case {
        const char* name;
        bool binary;
        Rect destination;
        BlendMode blend;
        std::size_t bands;  // bands handed out
    };
    const Case cases[] = {
        {"opaque runs stretched", true, {0, 0, 320, 240}, BlendMode::blend, 48},
        {"translucent pixels stretched", false, {5, 7, 301, 199}, BlendMode::blend, 40},
        {"added", false, {0, 0, 320, 240}, BlendMode::add, 48},
        {"added past the top: the rows inside", false, {0, -40, 320, 240}, BlendMode::add, 40},
        {"opaque runs past the bottom: the rows inside", true, {0, 200, 320, 96}, BlendMode::blend, 8},
        {"partly off the canvas (the library's)", true, {300, 200, 64, 48}, BlendMode::blend, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t handed = 0;
        const canvas::RowBands lent = [&](std::uint32_t rows,
                                          const std::function<void(std::uint32_t, std::uint32_t)>& band) {
            for (std::uint32_t first = (rows - 1) / 5 * 5;; first -= 5) {
                band(first, std::min<std::uint32_t>(5, rows - first));
                ++handed;
                if (first == 0) break;
            }
        };
        CanvasPair pair(320, 240);
        const auto texels = random_pixels(64 * 48, c.binary, 14);
        pair.each([&](SdlCanvas& canvas) {
            auto texture = canvas.create_texture(TextureAccess::static_pixels, 64, 48);
            ASSERT_TRUE(texture.has_value());
            ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, texels, 64));
            ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, c.blend));
            ASSERT_TRUE(canvas.copy_texture_in_bands(*texture, std::nullopt, c.destination, lent));
        });
        EXPECT_EQ(handed, c.bands);
        pair.expect_same_pixels();
    }
}

TEST(SdlCanvasMemoryCopies, TexturePixelsFollowTheirUpdates) {
    CanvasPair pair(64, 48);
    const auto first = random_pixels(16, true, 1);
    const auto second = random_pixels(16, false, 2);
    std::size_t in_memory = 0;
    pair.each([&](SdlCanvas& canvas) {
        auto texture = canvas.create_texture(TextureAccess::static_pixels, 4, 4);
        ASSERT_TRUE(texture.has_value());
        ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, BlendMode::blend));
        // Only part of it written: the rest is the library's, drawn by it.
        ASSERT_TRUE(canvas.update_texture(*texture, Rect{0, 0, 2, 2}, first, 4));
        ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, Rect{0, 0, 32, 24}));
        in_memory = canvas.drawn_in_memory();
        // Written whole, then again: the copy shows the latest pixels.
        ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, first, 4));
        ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, Rect{32, 0, 32, 24}));
        ASSERT_TRUE(canvas.update_texture(*texture, Rect{1, 1, 2, 2}, second, 4));
        ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, Rect{0, 24, 32, 24}));
    });
    EXPECT_EQ(in_memory, 0u);
    EXPECT_EQ(pair.memory->drawn_in_memory(), 2u);
    pair.expect_same_pixels();
}

TEST(SdlCanvasMemoryCopies, LayersAreWrittenInPlaceOnlyAtTheLogicalSize) {
    auto c = make(8, 4);
    const std::vector<std::uint32_t> layer = {0xFF010101, 0xFF020202, 0x00030303, 0xFF040404, 0xFF050505, 0xFF060606};
    c->set_draw_color(Color::argb(0xFF000000));
    ASSERT_TRUE(c->clear());
    // Rows of 2 pixels, 3 apart; the alpha is written as it is.
    EXPECT_TRUE(c->write_pixels(layer, 3, Rect{5, 1, 2, 2}));
    auto p = pixels(*c);
    EXPECT_EQ(p[1 * 8 + 5], 0xFF010101u);
    EXPECT_EQ(p[1 * 8 + 6], 0xFF020202u);
    EXPECT_EQ(p[2 * 8 + 5], 0xFF040404u);
    EXPECT_EQ(p[2 * 8 + 6], 0xFF050505u);
    EXPECT_EQ(p[1 * 8 + 7], 0xFF000000u);
    EXPECT_EQ(c->drawn_in_memory(), 1u);

    // Outside the canvas, too few pixels, or memory copies off: refused.
    EXPECT_FALSE(c->write_pixels(layer, 3, Rect{7, 0, 2, 2}));
    EXPECT_FALSE(c->write_pixels(layer, 3, Rect{0, 0, 2, 3}));
    c->set_memory_copies(false);
    EXPECT_FALSE(c->write_pixels(layer, 3, Rect{0, 0, 2, 2}));
    c->set_memory_copies(true);
    // A logical size below the output scales every call: the library draws.
    ASSERT_TRUE(c->set_logical_size(canvas::Size{4, 2}));
    EXPECT_FALSE(c->write_pixels(layer, 3, Rect{0, 0, 2, 2}));
    auto texture = c->create_texture(TextureAccess::static_pixels, 2, 2);
    ASSERT_TRUE(texture.has_value());
    ASSERT_TRUE(c->update_texture(*texture, std::nullopt, layer, 3));
    ASSERT_TRUE(c->set_texture_blend_mode(*texture, BlendMode::blend));
    ASSERT_TRUE(c->copy_texture(*texture, std::nullopt, Rect{0, 0, 4, 2}));
    EXPECT_EQ(c->drawn_in_memory(), 1u);
}

// The canvas lends its memory for the whole canvas only, at its logical
// size, with memory copies on. What was drawn before is in the memory when
// it is lent (a clear still held back is dropped: the layer covers it), and
// what the borrower writes is what the canvas shows.
TEST(SdlCanvasMemoryCopies, ItsMemoryIsLentOnlyForTheWholeCanvasAtItsLogicalSize) {
    auto c = make(4, 2);
    c->set_draw_color(Color{1, 2, 3, 255});
    ASSERT_TRUE(c->fill_rect(Rect{0, 0, 1, 1}));
    c->set_draw_color(Color{0, 0, 0, 255});
    ASSERT_TRUE(c->clear());
    EXPECT_FALSE(c->lend_pixels(Rect{0, 0, 3, 2}));
    EXPECT_FALSE(c->lend_pixels(Rect{1, 0, 4, 2}));
    c->set_memory_copies(false);
    EXPECT_FALSE(c->lend_pixels(Rect{0, 0, 4, 2}));
    c->set_memory_copies(true);
    const auto lent = c->lend_pixels(Rect{0, 0, 4, 2});
    ASSERT_TRUE(lent);
    EXPECT_EQ(lent->width, 4u);
    EXPECT_EQ(lent->height, 2u);
    EXPECT_EQ(lent->pixels[0], 0xFF010203u);  // the fill, the clear dropped
    for (std::uint32_t i = 0; i < 8; ++i) lent->pixels[i] = 0xFF000000u | i;
    EXPECT_EQ(c->drawn_in_memory(), 1u);
    const auto shown = pixels(*c);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(shown[i], 0xFF000000u | i) << i;
    ASSERT_TRUE(c->set_logical_size(canvas::Size{2, 1}));
    EXPECT_FALSE(c->lend_pixels(Rect{0, 0, 2, 1}));
    EXPECT_FALSE(c->lend_pixels(Rect{0, 0, 4, 2}));
}

// A layer written under a cover that is then copied over it: the pixels
// are the library's (the layer through a texture, then the copy) whether
// the canvas leaves out what the cover replaces or, for a cover it does not
// draw in memory, writes the whole layer, and whether it writes the rows
// itself or in the bands of a lender (bands of 7 rows, the last first).
// Before the copy, the pixels under
// the cover's opaque ones are the old picture only where they were left out.
TEST(SdlCanvasMemoryCopies, LayersWrittenUnderACoverGiveTheLibrarysPixels) {
    const canvas::RowBands lent = [](std::uint32_t rows, const std::function<void(std::uint32_t, std::uint32_t)>& band) {
        for (std::uint32_t first = (rows - 1) / 7 * 7;; first -= 7) {
            band(first, std::min<std::uint32_t>(7, rows - first));
            if (first == 0) break;
        }
    };
    struct Case {
        const char* name;
        bool binary;  // the cover's alpha only 0 or 255
        std::optional<Rect> clear;  // a held-back clear first
        Rect layer;
        Rect cover;
        BlendMode blend;
        std::uint8_t alpha;
        bool left_out;  // pixels under the cover left out
    };
    const Case cases[] = {
        {"a cockpit-like cover stretched over the layer", false, {}, {0, 0, 160, 120}, {0, 0, 160, 120},
         BlendMode::blend, 255, true},
        {"after a clear of the whole canvas", true, Rect{0, 0, 160, 120}, {0, 0, 160, 120}, {0, 0, 160, 120},
         BlendMode::blend, 255, true},
        {"a cover moved down", false, {}, {0, 0, 160, 120}, {0, 9, 160, 111}, BlendMode::blend, 255, true},
        {"a layer on part of the canvas", true, Rect{0, 0, 160, 120}, {20, 10, 100, 90}, {0, 0, 160, 120},
         BlendMode::blend, 255, true},
        // Where the library's unscaled blend is the one drawn here:
        {"translucent pixels unscaled", false, {}, {0, 0, 160, 120}, {3, 2, 64, 48}, BlendMode::blend, 255, true},
        // The whole layer is written:
        {"an added cover", true, {}, {0, 0, 160, 120}, {0, 0, 160, 120}, BlendMode::add, 255, false},
        {"a cover blended at a texture alpha", true, {}, {0, 0, 160, 120}, {0, 0, 160, 120}, BlendMode::blend, 115,
         false},
        {"a cover partly off the canvas", true, {}, {0, 0, 160, 120}, {100, 0, 64, 48}, BlendMode::blend, 255, false},
    };
    for (const bool bands : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (bands ? " in bands" : ""));
        CanvasPair pair(160, 120);
        const auto texels = random_pixels(64 * 48, c.binary, 12);
        const auto layer = random_pixels(160 * 120, false, 13);
        std::vector<std::uint32_t> before_copy;
        pair.each([&](SdlCanvas& canvas) {
            auto texture = canvas.create_texture(TextureAccess::static_pixels, 64, 48);
            ASSERT_TRUE(texture.has_value());
            ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, texels, 64));
            ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, c.blend));
            ASSERT_TRUE(canvas.set_texture_alpha(*texture, c.alpha));
            if (c.clear) {
                canvas.set_draw_color(Color::argb(0xFF080C18));
                ASSERT_TRUE(canvas.clear());
            }
            const Rect d = c.layer;
            const canvas::LayerWrite how{canvas::TextureCopy{*texture, c.cover}, bands ? lent : canvas::RowBands{}};
            if (!canvas.write_layer(layer, 160, d, how)) {
                auto through = canvas.create_texture(TextureAccess::streaming, 160, 120);
                ASSERT_TRUE(through.has_value());
                ASSERT_TRUE(canvas.update_texture(*through, std::nullopt, layer, 160));
                ASSERT_TRUE(canvas.copy_texture(*through, Rect{0, 0, d.w, d.h}, d));
            }
            if (&canvas == pair.memory.get()) before_copy = pixels(canvas);
            ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, c.cover));
        });
        pair.expect_same_pixels();
        // Where the cover is opaque, the layer's pixel shows before the copy
        // only when nothing was left out.
        std::size_t layer_shown = 0, opaque = 0;
        for (std::int32_t y = 0; y < c.cover.h; ++y) {
            for (std::int32_t x = 0; x < c.cover.w; ++x) {
                const std::int32_t cx = c.cover.x + x, cy = c.cover.y + y;
                if (cx >= 160 || cy >= 120 || cx < c.layer.x || cy < c.layer.y || cx >= c.layer.x + c.layer.w ||
                    cy >= c.layer.y + c.layer.h)
                    continue;
                const std::uint32_t texel = texels[nearest_source_index(static_cast<std::uint32_t>(y), 48,
                                                                        static_cast<std::uint32_t>(c.cover.h)) * 64 +
                                                   nearest_source_index(static_cast<std::uint32_t>(x), 64,
                                                                        static_cast<std::uint32_t>(c.cover.w))];
                if (texel >> 24 != 255) continue;
                ++opaque;
                layer_shown += before_copy[static_cast<std::size_t>(cy) * 160 + cx] ==
                               layer[static_cast<std::size_t>(cy - c.layer.y) * 160 + (cx - c.layer.x)];
            }
        }
        EXPECT_GT(opaque, 0u);
        const bool unscaled_blend = c.cover.w == 64 && c.cover.h == 48 && c.blend == BlendMode::blend && !c.binary;
        const bool left_out = c.left_out && (!unscaled_blend || pair.memory->draws_unscaled_blends());
        EXPECT_EQ(layer_shown, left_out ? 0u : opaque);
    }
}

// The rows a cover replaces wholly, as the canvas tells them, are those
// whose every pixel inside the area takes an opaque texel (by the nearest
// texel, as the copy steps), and each of them comes out the same when the
// copy is drawn over black and over white. A cover the canvas does not
// draw in memory is not told about.
TEST(SdlCanvasMemoryCopies, RowsACoverReplacesAreTheRowsItsCopyHidesWholly) {
    // A 5 x 6 texture, opaque but for: a hole at (4, 1), an alpha of 254 at
    // (0, 3), a hole at (2, 5).
    std::vector<std::uint32_t> texels(5 * 6, 0xFF336699u);
    texels[1 * 5 + 4] = 0x00336699u;
    texels[3 * 5 + 0] = 0xFE336699u;
    texels[5 * 5 + 2] = 0x00336699u;
    struct Case {
        const char* name;
        Rect cover;
        Rect area;
        BlendMode blend;
        std::uint8_t alpha;
        std::size_t replaced;  // rows told, none when not told at all
    };
    const std::size_t not_told = ~std::size_t{0};
    const Case cases[] = {
        {"unscaled over the canvas", {0, 0, 5, 6}, {0, 0, 5, 6}, BlendMode::blend, 255, 3},
        {"stretched", {0, 0, 16, 13}, {0, 0, 16, 13}, BlendMode::blend, 255, 7},
        {"an area clear of the holes' columns", {0, 0, 16, 13}, {4, 0, 5, 13}, BlendMode::blend, 255, 11},
        {"a cover moved down, the area reaching above it", {0, 4, 16, 9}, {0, 0, 16, 13}, BlendMode::blend, 255, 6},
        {"an area wider than the cover", {2, 0, 10, 13}, {0, 0, 16, 13}, BlendMode::blend, 255, 0},
        {"an added cover", {0, 0, 16, 13}, {0, 0, 16, 13}, BlendMode::add, 255, not_told},
        {"a cover blended at a texture alpha", {0, 0, 16, 13}, {0, 0, 16, 13}, BlendMode::blend, 115, not_told},
        {"a cover partly off the canvas", {8, 0, 16, 13}, {0, 0, 16, 13}, BlendMode::blend, 255, not_told},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = make(16, 13);
        auto texture = canvas->create_texture(TextureAccess::static_pixels, 5, 6);
        ASSERT_TRUE(texture.has_value());
        ASSERT_TRUE(canvas->update_texture(*texture, std::nullopt, texels, 5));
        ASSERT_TRUE(canvas->set_texture_blend_mode(*texture, c.blend));
        ASSERT_TRUE(canvas->set_texture_alpha(*texture, c.alpha));
        std::vector<std::uint8_t> rows{9};
        canvas->rows_replaced_by(canvas::TextureCopy{*texture, c.cover}, c.area, rows);
        if (c.replaced == not_told) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.area.h));
        std::vector<std::vector<std::uint32_t>> drawn;
        for (const std::uint32_t under : {0xFF000000u, 0xFFFFFFFFu}) {
            canvas->set_blend_mode(BlendMode::none);
            canvas->set_draw_color(Color::argb(under));
            ASSERT_TRUE(canvas->fill_rect(Rect{0, 0, 16, 13}));
            ASSERT_TRUE(canvas->copy_texture(*texture, std::nullopt, c.cover));
            drawn.push_back(pixels(*canvas));
        }
        std::size_t replaced = 0;
        for (std::int32_t y = 0; y < c.area.h; ++y) {
            const std::int32_t cy = c.area.y + y;
            bool opaque = cy >= c.cover.y && cy < c.cover.y + c.cover.h;
            bool hidden = true;
            for (std::int32_t x = c.area.x; x < c.area.x + c.area.w; ++x) {
                opaque = opaque && x >= c.cover.x && x < c.cover.x + c.cover.w &&
                         texels[nearest_source_index(static_cast<std::uint32_t>(cy - c.cover.y), 6,
                                                     static_cast<std::uint32_t>(c.cover.h)) * 5 +
                                nearest_source_index(static_cast<std::uint32_t>(x - c.cover.x), 5,
                                                     static_cast<std::uint32_t>(c.cover.w))] >> 24 == 255;
                const std::size_t at = static_cast<std::size_t>(cy) * 16 + static_cast<std::size_t>(x);
                hidden = hidden && drawn[0][at] == drawn[1][at];
            }
            EXPECT_EQ(rows[static_cast<std::size_t>(y)], opaque ? 1 : 0) << "row " << y;
            if (opaque) {
                EXPECT_TRUE(hidden) << "row " << y;
            }
            replaced += opaque;
        }
        EXPECT_EQ(replaced, c.replaced);
    }
}

// A clear is held back in memory and dropped when the next call covers the
// canvas without blending: whatever comes next, the pixels are the
// library's.
TEST(SdlCanvasMemoryCopies, AClearHeldBackShowsWhereverTheNextCallLeavesItVisible) {
    struct Case {
        const char* name;
        BlendMode blend;
        std::optional<Rect> source;  // of a 16 x 12 texture
        std::optional<Rect> destination;
        bool write_instead = false;  // write_pixels onto the destination
    };
    const Case cases[] = {
        {"a copy over all of it", BlendMode::none, {}, {}},
        {"a copy over more than all of it", BlendMode::none, {}, Rect{-4, -4, 80, 60}},
        {"a copy over part of it", BlendMode::none, {}, Rect{0, 0, 64, 40}},
        {"a copy from beyond the texture", BlendMode::none, Rect{8, 0, 16, 12}, {}},
        {"a blended copy over all of it", BlendMode::blend, {}, {}},
        {"a layer written over all of it", BlendMode::none, {}, Rect{0, 0, 64, 48}, true},
        {"a layer written over part of it", BlendMode::none, {}, Rect{8, 8, 16, 12}, true},
    };
    const auto texels = random_pixels(16 * 12, false, 9);
    const auto layer = random_pixels(64 * 48, false, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasPair pair(64, 48);
        pair.each([&](SdlCanvas& canvas) {
            auto texture = canvas.create_texture(TextureAccess::static_pixels, 16, 12);
            ASSERT_TRUE(texture.has_value());
            ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, texels, 16));
            ASSERT_TRUE(canvas.set_texture_blend_mode(*texture, c.blend));
            canvas.set_draw_color(Color::argb(0xFF080C18));
            ASSERT_TRUE(canvas.clear());
            canvas.set_draw_color(Color::argb(0xFFFFFFFF));  // the clear keeps its own colour
            if (c.write_instead) {
                if (!canvas.write_pixels(layer, 64, *c.destination)) {
                    // The library's canvas: the same layer through a texture.
                    auto through = canvas.create_texture(TextureAccess::streaming, 64, 48);
                    ASSERT_TRUE(through.has_value());
                    ASSERT_TRUE(canvas.update_texture(*through, std::nullopt, layer, 64));
                    const Rect d = *c.destination;
                    ASSERT_TRUE(canvas.copy_texture(*through, Rect{0, 0, d.w, d.h}, d));
                }
            } else {
                ASSERT_TRUE(canvas.copy_texture(*texture, c.source, c.destination));
            }
        });
        pair.expect_same_pixels();
    }
}

// Every alpha of the draw colour over a noisy picture, each colour in a
// rectangle of its own, then rectangles reaching off the canvas, filled
// one by one and in batches: in memory, the library's pixels. Empty or
// negative rectangles are left to the library (which still fills them).
TEST(SdlCanvasMemoryCopies, FilledRectanglesGiveTheLibrarysPixels) {
    std::vector<Rect> grid;
    for (std::int32_t i = 0; i < 256; ++i) grid.push_back(Rect{i % 16 * 4, i / 16 * 3, 4, 3});
    const std::vector<Rect> reaching_out{{-3, -2, 8, 6}, {60, 40, 10, 10}, {-100, 10, 400, 2}, {20, -50, 3, 200}};
    const std::vector<Rect> degenerate{{5, 5, 0, 3}, {9, 9, -4, 2}, {30, 30, 2, 0}};
    for (const BlendMode blend : {BlendMode::none, BlendMode::blend, BlendMode::add}) {
        SCOPED_TRACE(static_cast<int>(blend));
        CanvasPair pair(64, 48);
        pair.each([&](SdlCanvas& canvas) {
            canvas.set_blend_mode(blend);
            for (std::uint32_t i = 0; i < grid.size(); ++i) {
                canvas.set_draw_color(Color::argb(i << 24 | (i * 37 & 255) << 16 | (255 - i) << 8 | (i * 101 & 255)));
                ASSERT_TRUE(canvas.fill_rect(grid[i]));
            }
            canvas.set_draw_color(Color::argb(0x9C40E010));
            ASSERT_TRUE(canvas.fill_rects(reaching_out));
            canvas.set_draw_color(Color::argb(0x3DF08020));
            for (const Rect r : reaching_out) ASSERT_TRUE(canvas.fill_rect(r));
            for (const Rect r : degenerate) ASSERT_TRUE(canvas.fill_rect(r));
            ASSERT_TRUE(canvas.fill_rects(degenerate));
        });
        EXPECT_EQ(pair.memory->filled_in_memory(), grid.size() + 1 + reaching_out.size());
        EXPECT_EQ(pair.library->filled_in_memory(), 0u);
        pair.expect_same_pixels();
    }
}

// Rectangles each in a colour of its own, in every blend mode, over a noisy
// picture: in memory, the library's pixels, and the draw colour is the last
// rectangle's. A batch with an empty rectangle is left to the library.
TEST(SdlCanvasMemoryCopies, ColoredRectanglesGiveTheLibrarysPixels) {
    std::vector<canvas::ColoredRect> grid;
    for (std::uint32_t i = 0; i < 256; ++i)
        grid.push_back({Rect{static_cast<std::int32_t>(i % 16 * 4), static_cast<std::int32_t>(i / 16 * 3), 5, 4},
                        Color::argb(i << 24 | (i * 37 & 255) << 16 | (255 - i) << 8 | (i * 101 & 255))});
    grid.push_back({Rect{-3, 40, 80, 20}, Color::argb(0x9C40E010)});  // reaching off the canvas
    std::vector<canvas::ColoredRect> with_empty(grid.begin(), grid.begin() + 20);
    with_empty.push_back({Rect{5, 5, 0, 3}, Color::argb(0xFF00FF00)});
    with_empty.push_back({Rect{9, 9, 3, 3}, Color::argb(0x80FF0000)});
    for (const BlendMode blend : {BlendMode::none, BlendMode::blend, BlendMode::add}) {
        SCOPED_TRACE(static_cast<int>(blend));
        CanvasPair pair(64, 48);
        pair.each([&](SdlCanvas& canvas) {
            canvas.set_blend_mode(blend);
            ASSERT_TRUE(canvas.fill_colored_rects(grid));
            Uint8 r = 0, g = 0, b = 0, a = 0;
            ASSERT_EQ(SDL_GetRenderDrawColor(canvas.renderer(), &r, &g, &b, &a), 0);
            EXPECT_EQ((Color{r, g, b, a}), grid.back().color);
            ASSERT_TRUE(canvas.fill_colored_rects(with_empty));
        });
        EXPECT_EQ(pair.memory->filled_in_memory(), grid.size() + with_empty.size() - 1);
        pair.expect_same_pixels();
    }
}

// A layer as the 3D view puts it on a canvas: written in place where the
// canvas can, else through a texture without blending.
void put_layer(SdlCanvas& canvas, const std::vector<std::uint32_t>& layer, std::size_t pitch, Rect destination,
               const canvas::RowBands& bands = {}) {
    if (canvas.write_layer(layer, pitch, destination, canvas::LayerWrite{std::nullopt, bands})) return;
    auto texture = canvas.create_texture(TextureAccess::streaming, static_cast<std::uint32_t>(destination.w),
                                         static_cast<std::uint32_t>(destination.h));
    ASSERT_TRUE(texture.has_value());
    ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, layer, pitch));
    ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, destination));
    canvas.destroy_texture(*texture);
}

// A render target larger than the window: the library shrinks every call
// onto the output. Where the canvas shrinks onto all of its memory it draws
// the layers, fills and copies there, each where the library's scaling puts
// it, with the library's pixels: at exact and inexact scales, rectangles
// shrunk below a pixel, on the logical viewport's edges, reaching past it
// and wholly outside it. A letterboxed logical size is left to the library.
TEST(SdlCanvasMemoryCopies, OnAShrunkCanvasEveryCallGivesTheLibrarysPixels) {
    struct Case {
        const char* name;
        canvas::Size logical;  // on a 320 x 240 output
        // The two layers and the copies the library draws inside the output
        // (a copy shrunk below a pixel or past the right edge is its own).
        std::size_t drawn_in_memory;
    };
    const Case cases[] = {
        {"a third", {960, 720}, 7},
        {"a half", {640, 480}, 7},
        {"a sixth", {1920, 1440}, 6},
        {"an inexact scale", {500, 375}, 7},
        {"letterboxed", {960, 600}, 0},
    };
    const auto translucent = random_pixels(97 * 61, false, 21);
    const auto binary = random_pixels(64 * 48, true, 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = static_cast<std::int32_t>(c.logical.width);
        const auto h = static_cast<std::int32_t>(c.logical.height);
        const auto layer = random_pixels(c.logical.width * c.logical.height, false, 23);
        std::vector<canvas::ColoredRect> lettering;
        for (std::int32_t i = 0; i < 300; ++i)
            lettering.push_back({Rect{i * 37 % w, i * 53 % h, 1 + i % 4, 1 + i % 3},
                                 Color::argb(static_cast<std::uint32_t>(i) * 0x01030507u | 0x40000000u)});
        const std::vector<Rect> edges{{w - 2, h - 2, 3, 3}, {-5, 10, 8, 4}, {w - 1, 0, 1, 1}, {0, h - 1, w, 1}};
        CanvasPair pair(320, 240);
        pair.each([&](SdlCanvas& canvas) {
            ASSERT_TRUE(canvas.set_logical_size(c.logical));
            put_layer(canvas, layer, c.logical.width, Rect{0, 0, w, h});
            put_layer(canvas, layer, c.logical.width, Rect{7, 5, 101, 77});
            for (const BlendMode blend : {BlendMode::none, BlendMode::blend, BlendMode::add}) {
                canvas.set_blend_mode(blend);
                ASSERT_TRUE(canvas.fill_colored_rects(lettering));
                canvas.set_draw_color(Color::argb(0x9C40E010));
                ASSERT_TRUE(canvas.fill_rects(edges));
                ASSERT_TRUE(canvas.fill_rect(Rect{w / 3, h / 4, w / 2, 1}));
            }
            auto glass = canvas.create_texture(TextureAccess::static_pixels, 97, 61);
            auto frame = canvas.create_texture(TextureAccess::static_pixels, 64, 48);
            ASSERT_TRUE(glass.has_value() && frame.has_value());
            ASSERT_TRUE(canvas.update_texture(*glass, std::nullopt, translucent, 97));
            ASSERT_TRUE(canvas.update_texture(*frame, std::nullopt, binary, 64));
            ASSERT_TRUE(canvas.set_texture_blend_mode(*glass, BlendMode::blend));
            ASSERT_TRUE(canvas.set_texture_blend_mode(*frame, BlendMode::blend));
            ASSERT_TRUE(canvas.copy_texture(*frame, std::nullopt, Rect{0, 0, w, h}));
            ASSERT_TRUE(canvas.copy_texture(*frame, std::nullopt, Rect{0, -h / 5, w, h}));      // shaken up
            ASSERT_TRUE(canvas.copy_texture(*glass, Rect{3, 4, 20, 10}, Rect{11, 9, 61, 31}));  // part of it
            ASSERT_TRUE(canvas.copy_texture(*glass, std::nullopt, Rect{w - 2, 0, 5, 40}));      // on the edge
            ASSERT_TRUE(canvas.copy_texture(*glass, std::nullopt, Rect{w, 0, 40, 40}));         // beyond it
            ASSERT_TRUE(canvas.copy_texture(*glass, std::nullopt, Rect{20, 20, 2, 2}));         // below a pixel
            ASSERT_TRUE(canvas.set_texture_blend_mode(*glass, BlendMode::add));
            ASSERT_TRUE(canvas.set_texture_alpha(*glass, 115));
            ASSERT_TRUE(canvas.copy_texture(*glass, std::nullopt, Rect{w / 2, h / 2, w / 3, h / 2}));
        });
        EXPECT_EQ(pair.memory->drawn_in_memory(), c.drawn_in_memory);
        // Every rectangle of every fill (the batches of edges counting one).
        EXPECT_EQ(pair.memory->filled_in_memory(), c.drawn_in_memory > 0 ? 3 * (lettering.size() + 2) : 0);
        EXPECT_EQ(pair.library->drawn_in_memory() + pair.library->filled_in_memory(), 0u);
        pair.expect_same_pixels();
    }
}

// A layer written stretched in the bands of a lender: every output row
// once, the library's pixels.
TEST(SdlCanvasMemoryCopies, AShrunkLayerIsWrittenInBands) {
    std::size_t handed = 0;
    const canvas::RowBands lent = [&](std::uint32_t rows, const std::function<void(std::uint32_t, std::uint32_t)>& band) {
        for (std::uint32_t first = 0; first < rows; first += 7, ++handed) band(first, std::min<std::uint32_t>(7, rows - first));
    };
    const auto layer = random_pixels(960 * 720, false, 24);
    CanvasPair pair(320, 240);
    pair.each([&](SdlCanvas& canvas) {
        ASSERT_TRUE(canvas.set_logical_size({960, 720}));
        put_layer(canvas, layer, 960, Rect{0, 0, 960, 720}, lent);
    });
    EXPECT_EQ(handed, (240u + 6) / 7);
    EXPECT_EQ(pair.memory->drawn_in_memory(), 1u);
    pair.expect_same_pixels();
}

// A window's software renderer (the dummy video driver's only one) draws
// into the window's surface: at the logical size the canvas writes there
// too; scaled to a larger window it leaves the drawing to the library.
TEST(SdlCanvasMemoryCopies, TheWindowsSoftwareRendererIsWrittenInPlaceAtItsLogicalSize) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto video = VideoSystem::start();
    ASSERT_TRUE(video.has_value()) << video.error();
    auto window = open_game_window(*video, "memory copies", {64, 48}, false, true);
    ASSERT_TRUE(window.has_value()) << window.error();
    auto info = (*window)->renderer_info();
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->driver, "software");
    canvas::Canvas& c = (*window)->canvas();
    const std::vector<std::uint32_t> layer(64 * 48, 0xFF336699u);
    ASSERT_TRUE((*window)->set_logical_size({64, 48}));
    c.set_draw_color(Color::argb(0xFF000000));
    ASSERT_TRUE(c.clear());
    EXPECT_TRUE(c.write_pixels(layer, 64, Rect{0, 0, 64, 48}));
    auto shown = (*window)->read_output_rgba({64, 48});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    // Read back as RGBA bytes.
    EXPECT_EQ((*shown)[0], 0x33);
    EXPECT_EQ((*shown)[1], 0x66);
    EXPECT_EQ((*shown)[2], 0x99);
    EXPECT_EQ((*shown)[(64 * 48 - 1) * 4 + 2], 0x99);

    // Fills blended and added there give the library's colours (read on
    // an off-screen canvas that leaves every call to the library).
    auto library = make(64, 48);
    library->set_memory_copies(false);
    for (canvas::Canvas* each : {&c, static_cast<canvas::Canvas*>(library.get())}) {
        if (each == library.get()) {
            each->set_blend_mode(BlendMode::none);
            each->set_draw_color(Color::argb(0xFF336699));
            ASSERT_TRUE(each->fill_rect(Rect{0, 0, 64, 48}));
        }
        each->set_blend_mode(BlendMode::blend);
        each->set_draw_color(Color::argb(0x80F0A010));
        ASSERT_TRUE(each->fill_rect(Rect{2, 2, 20, 10}));
        each->set_blend_mode(BlendMode::add);
        each->set_draw_color(Color::argb(0xC0406080));
        ASSERT_TRUE(each->fill_rect(Rect{10, 5, 20, 10}));
    }
    auto* window_canvas = dynamic_cast<SdlCanvas*>(&c);
    ASSERT_NE(window_canvas, nullptr);
    EXPECT_EQ(window_canvas->filled_in_memory(), 2u);
    shown = (*window)->read_output_rgba({64, 48});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    const auto expected = pixels(*library);
    for (const std::size_t i : {std::size_t{0}, std::size_t{2 * 64 + 2}, std::size_t{7 * 64 + 15}, std::size_t{9 * 64 + 25}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*shown)[i * 4 + 0], (expected[i] >> 16) & 0xFFu);
        EXPECT_EQ((*shown)[i * 4 + 1], (expected[i] >> 8) & 0xFFu);
        EXPECT_EQ((*shown)[i * 4 + 2], expected[i] & 0xFFu);
    }

    ASSERT_TRUE((*window)->set_logical_size({32, 24}));
    EXPECT_FALSE(c.write_pixels(layer, 32, Rect{0, 0, 32, 24}));
}

}  // namespace
}  // namespace zorv_client::platform
