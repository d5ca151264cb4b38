// The 2D drawing surface of the window, as the HUD, the tactical map, the
// 3D view's presenter, the start-up screens and the gates see it. The
// platform layer implements it on the window library's renderer; tests use
// a recording implementation that logs every call as a line of text.
//
// Coordinates are logical canvas pixels (the active render target), y down.
// Drawing calls report a failure with the window library's error text; a
// failure to take a draw colour or a blend mode means a broken renderer and
// ends the program inside the implementation, so those calls return nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_client::canvas {

// Success, or the error text of the first failed call.
using Result = std::expected<void, std::string>;

// Red, green, blue and alpha bytes.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    // From a colour written 0xAARRGGBB.
    static constexpr Color argb(std::uint32_t value) {
        return Color{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                     static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 24)};
    }
    constexpr std::uint32_t to_argb() const {
        return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
    }
    friend constexpr bool operator==(Color, Color) = default;
};

// How drawn pixels combine with the canvas: copied, blended by the source
// alpha, or added (scaled by the source alpha).
enum class BlendMode : std::uint8_t { none, blend, add };

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend constexpr bool operator==(Rect, Rect) = default;
};

// A rectangle to fill in a colour of its own.
struct ColoredRect {
    Rect rect;
    Color color;
    friend constexpr bool operator==(ColoredRect, ColoredRect) = default;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend constexpr bool operator==(Size, Size) = default;
};

// Textures hold 0xAARRGGBB pixels. A static texture is written rarely, a
// streaming one every frame.
enum class TextureAccess : std::uint8_t { static_pixels, streaming };

// A texture of one canvas. 0 is no texture; handles are never reused by the
// canvas that made them.
struct TextureId {
    std::uint32_t value = 0;
    constexpr bool valid() const { return value != 0; }
    friend constexpr bool operator==(TextureId, TextureId) = default;
};

// A copy of a whole texture onto a rectangle of the canvas.
struct TextureCopy {
    TextureId texture;
    Rect destination;
    friend constexpr bool operator==(TextureCopy, TextureCopy) = default;
};

// Lends the caller's threads to a canvas for work in plain memory: calls
// band(first, count) for bands of rows covering [0, rows), each row in one
// band, possibly several bands at once on other threads, and returns when
// every band is done.
using RowBands =
    std::function<void(std::uint32_t rows, const std::function<void(std::uint32_t first, std::uint32_t count)>& band)>;

// Memory lent by a canvas: width x height pixels, row after row.
struct LentPixels {
    std::uint32_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the writer of a layer in place knows about it.
struct LayerWrite {
    // A copy the caller makes over the layer afterwards: it copies that
    // texture onto that rectangle, as the texture is now (pixels, blend
    // mode, alpha), before anything reads or presents the canvas. The
    // pixels the copy replaces whatever lies under them (its opaque ones)
    // may then be left unwritten.
    std::optional<TextureCopy> cover;
    // Threads to write the rows on, when the caller lends them (empty:
    // none). The canvas makes its window library calls before it hands the
    // rows out and none while they are written; the bands write only the
    // canvas's memory.
    RowBands bands;
};

// What the text routines are about to draw, for canvases that describe
// their calls (the recording canvas); drawing canvases ignore it.
struct TextRun {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string_view text;  // as given; `fold` says whether a-z draw as A-Z
    std::int32_t scale = 1;
    bool fold = true;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // The logical size: the active render target's width and height.
    virtual Size logical_size() const = 0;

    virtual void set_draw_color(Color color) = 0;
    virtual BlendMode blend_mode() const = 0;
    virtual void set_blend_mode(BlendMode mode) = 0;

    // Whole canvas in the draw colour (the blend mode does not apply).
    virtual Result clear() = 0;
    virtual Result fill_rect(Rect rect) = 0;
    // The same as filling each rectangle in turn.
    virtual Result fill_rects(std::span<const Rect> rects) = 0;
    // The same as setting each rectangle's colour as the draw colour and
    // filling it, in turn (the draw colour is then the last one's); stops
    // at the first failure.
    virtual Result fill_colored_rects(std::span<const ColoredRect> rects) {
        for (const ColoredRect& each : rects) {
            set_draw_color(each.color);
            if (auto filled = fill_rect(each.rect); !filled) return filled;
        }
        return {};
    }
    // One-pixel outline.
    virtual Result draw_rect(Rect rect) = 0;
    virtual Result draw_line(Point from, Point to) = 0;
    // A connected polyline through the points.
    virtual Result draw_lines(std::span<const Point> points) = 0;
    virtual Result draw_point(Point point) = 0;
    virtual Result draw_points(std::span<const Point> points) = 0;
    // The same as drawing each run of `points_each` points in turn, a run
    // of two as draw_line and a longer one as draw_lines (a stroke drawn at
    // a few offsets, a halo); stops at the first failure. Points past the
    // last whole run are not drawn.
    virtual Result draw_polylines(std::span<const Point> points, std::size_t points_each) {
        if (points_each < 2) return {};
        for (; points.size() >= points_each; points = points.subspan(points_each)) {
            const Result drawn =
                points_each == 2 ? draw_line(points[0], points[1]) : draw_lines(points.first(points_each));
            if (!drawn) return drawn;
        }
        return {};
    }

    // A new texture of 0xAARRGGBB pixels, blend mode none, alpha 255.
    virtual std::expected<TextureId, std::string> create_texture(TextureAccess access, std::uint32_t width,
                                                                 std::uint32_t height) = 0;
    // Unknown or invalid handles are ignored.
    virtual void destroy_texture(TextureId texture) = 0;
    // Writes `area` (the whole texture when none) from rows of
    // `pitch_pixels` pixels each.
    virtual Result update_texture(TextureId texture, std::optional<Rect> area, std::span<const std::uint32_t> pixels,
                                  std::size_t pitch_pixels) = 0;
    virtual Result set_texture_blend_mode(TextureId texture, BlendMode mode) = 0;
    virtual Result set_texture_alpha(TextureId texture, std::uint8_t alpha) = 0;
    // Copies `source` of the texture (all of it when none) onto
    // `destination` (the whole canvas when none), scaling to fit.
    virtual Result copy_texture(TextureId texture, std::optional<Rect> source, std::optional<Rect> destination) = 0;
    // copy_texture with threads lent for the rows (see RowBands), which a
    // canvas may use or not.
    virtual Result copy_texture_in_bands(TextureId texture, std::optional<Rect> source,
                                         std::optional<Rect> destination, const RowBands& /*bands*/) {
        return copy_texture(texture, source, destination);
    }

    // Writes rows of `pitch_pixels` pixels 1:1 onto `destination`, replacing
    // what is there, alpha included: for a layer that covers its rectangle
    // with opaque pixels (the 3D scene), drawn without a texture. Only a
    // canvas that draws into memory at its logical size can; it returns
    // false, having written nothing, when it cannot (or when the rectangle
    // is not wholly inside it or the pixels do not cover it), and the caller
    // then copies the layer through a texture.
    virtual bool write_pixels(std::span<const std::uint32_t> /*pixels*/, std::size_t /*pitch_pixels*/,
                              Rect /*destination*/) {
        return false;
    }
    // write_pixels, told more about the layer (see LayerWrite); a canvas
    // may use what it is told or not.
    virtual bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, Rect destination,
                             const LayerWrite& /*how*/) {
        return write_pixels(pixels, pitch_pixels, destination);
    }
    // The canvas's own pixels under `destination`, for a layer drawn there
    // in place instead of written by write_layer: only where the canvas
    // draws into memory at its logical size, `destination` is all of it
    // and its rows lie one after another. What was drawn before is settled
    // first. The caller replaces every pixel, as write_layer would, before
    // its next call on the canvas. None where the canvas cannot.
    virtual std::optional<LentPixels> lend_pixels(Rect /*destination*/) { return std::nullopt; }
    // Which rows of `area` copying the texture as `copy` says would replace
    // wholly, the texture as it is now (pixels, blend mode, alpha): one flag
    // per row of the area, top down, set when the copy's opaque pixels
    // cover the row's every pixel inside the area. Empty when the canvas
    // cannot tell. A layer drawn in place or written under that copy may
    // leave those rows as they are.
    virtual void rows_replaced_by(const TextureCopy& /*copy*/, Rect /*area*/, std::vector<std::uint8_t>& rows) {
        rows.clear();
    }

    // Brackets the fills of one drawn text. Only describing canvases care.
    virtual void begin_text(const TextRun& /*run*/) {}
    virtual void end_text() {}

    // Whether a scene of many small drawing calls is better drawn in memory
    // first and put on this canvas as one picture of its logical size: true
    // for a window canvas that queues its calls for the window library,
    // which carries out each at the present at a cost of its own, and that
    // shows such a picture pixel for pixel (no scaling). A scene drawn that
    // way looks as drawn here: the same pixels where this canvas draws in
    // memory itself, and blends rounded as the software renderer rounds
    // them where the window's driver blends.
    virtual bool wants_drawn_layers() const { return false; }
};

// A texture that follows a wanted size: `ensure` destroys and recreates it
// when the size changes, `release` drops it (after a render-target change,
// or before the canvas goes). The owner calls `release` before the canvas
// is destroyed.
class SizedTexture {
public:
    // The texture at the wanted size, created on first use or on a change.
    std::expected<TextureId, std::string> ensure(Canvas& canvas, TextureAccess access, std::uint32_t width,
                                                 std::uint32_t height) {
        if (id_.valid() && width == width_ && height == height_ && access == access_) return id_;
        release(canvas);
        auto created = canvas.create_texture(access, width, height);
        if (!created) return created;
        id_ = *created;
        access_ = access;
        width_ = width;
        height_ = height;
        return id_;
    }
    void release(Canvas& canvas) {
        if (id_.valid()) canvas.destroy_texture(id_);
        id_ = {};
        width_ = 0;
        height_ = 0;
    }
    TextureId id() const { return id_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    TextureId id_;
    TextureAccess access_ = TextureAccess::streaming;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// Restores the blend mode in force at construction when it goes out of scope.
class BlendModeScope {
public:
    BlendModeScope(Canvas& canvas, BlendMode mode) : canvas_(canvas), previous_(canvas.blend_mode()) {
        canvas_.set_blend_mode(mode);
    }
    ~BlendModeScope() { canvas_.set_blend_mode(previous_); }
    BlendModeScope(const BlendModeScope&) = delete;
    BlendModeScope& operator=(const BlendModeScope&) = delete;

private:
    Canvas& canvas_;
    BlendMode previous_;
};

}  // namespace zorv_client::canvas
