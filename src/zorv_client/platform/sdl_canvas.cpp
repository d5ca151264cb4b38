/*
 * Draws rectangles, lines, points and textures through an SDL renderer, or straight into the
 * output's pixels where the output is a surface in memory. Drawing settles a clear that was held
 * back, or drops it when it would be covered, and asks whether the target, scale, blend mode and
 * shape allow drawing in memory; if not, the library gets the request. The renderer's queue is
 * flushed before memory is written, so that earlier library drawing lands underneath. Textures
 * live in a table by id, and static ones keep a copy of their pixels from which copy plans are
 * built.
 */
#include "zorv_client/platform/sdl_canvas.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zorv_client/common/log_line.hpp"

#include "zorv_client/common/texture_update.hpp"
#include "zorv_client/platform/point_lines.hpp"
#include "zorv_client/platform/sdl_error.hpp"

namespace zorv_client::platform {
namespace {

using canvas::BlendMode;
using canvas::Result;

// A renderer that refuses a colour or a blend mode is broken beyond use.
[[noreturn]] void unrecoverable(const char* what) {
    write_log_line_to_stderr(std::string("SDL client error: ") + what + ": " + SDL_GetError());
    std::abort();
}

SDL_BlendMode to_sdl(BlendMode mode) {
    switch (mode) {
        case BlendMode::none: return SDL_BLENDMODE_NONE;
        case BlendMode::blend: return SDL_BLENDMODE_BLEND;
        case BlendMode::add: return SDL_BLENDMODE_ADD;
    }
    // Reached only by a value that none of the cases names.
    return SDL_BLENDMODE_NONE;
}

SDL_Rect to_sdl(canvas::Rect r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// Rectangles and points go to the renderer in chunks of this many.
constexpr std::size_t batch = 256;

// Sides up to this many pixels are copied in memory: the library's scaling
// arithmetic stays within 32 bits below it.
constexpr std::int32_t max_memory_side = 16384;
// Planned copies kept per texture (a texture is drawn at one or two sizes).
constexpr std::size_t plans_per_texture = 4;

// How a window's renderer draws lines: as points of its own (the library's
// default), unless SDL_RENDER_LINE_METHOD chose the driver's lines or
// triangles. The library reads the hint when it makes the renderer, just
// before the canvas is made.
SdlCanvas::Lines window_lines() {
    const char* method = SDL_GetHint(SDL_HINT_RENDER_LINE_METHOD);
    // An unset hint, like one that does not begin with a number, gives 0 and so counts as the
    // library's default.
    const int chosen = method != nullptr ? SDL_atoi(method) : 0;
    return chosen == 2 || chosen == 3 ? SdlCanvas::Lines::software : SdlCanvas::Lines::window;
}

// Whether r is a non-empty rectangle wholly within width by height, with sides short enough for a
// copy in memory. The sums are taken in 64 bits: x = 2147483647 with w = 1 would overflow 32 bits,
// but here gives 2147483648 and is compared as that.
bool inside(canvas::Rect r, std::uint32_t width, std::uint32_t height) {
    return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.w <= max_memory_side && r.h <= max_memory_side &&
           std::int64_t{r.x} + r.w <= std::int64_t{width} && std::int64_t{r.y} + r.h <= std::int64_t{height};
}

}  // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer) : renderer_(renderer), lines_(window_lines()) {
    // The software renderer of a window draws into the window's surface.
    SDL_RendererInfo info{};
    // Only the software renderer keeps a window's picture in memory the canvas can reach. With any
    // other, software_window_ is not set here, output_memory finds no surface and the library does
    // all the drawing.
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr &&
        std::string_view(info.name) == "software")
        software_window_ = SDL_RenderGetWindow(renderer_);
}

// Takes over both the renderer and the surface it draws into. A non-null owned_surface_ is also
// how the other methods tell an off-screen canvas from a window's.
SdlCanvas::SdlCanvas(SDL_Renderer* renderer, SDL_Surface* owned_surface, Lines lines)
    : renderer_(renderer), owned_surface_(owned_surface), lines_(lines) {}

// Makes a surface and then a software renderer that draws into it; if the renderer cannot be made,
// the surface is freed here, as no canvas exists yet to own it. Sides run from 1 to 16384 pixels.
std::expected<std::unique_ptr<SdlCanvas>, std::string> SdlCanvas::offscreen(std::uint32_t width, std::uint32_t height,
                                                                           Lines lines) {
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return std::unexpected("off-screen canvas size out of range");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return sdl_error();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        // The error text is taken before the surface is freed, so that no later SDL call can
        // change it.
        auto error = sdl_error();
        SDL_FreeSurface(surface);
        return error;
    }
    return std::unique_ptr<SdlCanvas>(new SdlCanvas(renderer, surface, lines));
}

// Textures go first, as they belong to the renderer, and the renderer goes before the surface it
// draws into. A window's renderer is not destroyed here: it stays with whoever passed it in, and
// must outlive the canvas because the textures are destroyed through it.
SdlCanvas::~SdlCanvas() {
    for (auto& [id, texture] : textures_) SDL_DestroyTexture(texture.texture);
    if (owned_surface_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(owned_surface_);
    }
}

Result SdlCanvas::set_logical_size(canvas::Size size) {
    return sdl_check(SDL_RenderSetLogicalSize(renderer_, static_cast<int>(size.width), static_cast<int>(size.height)));
}

// Settles first, so that a held-back clear is in the picture. The rows come out packed without
// padding, hence the pitch of width * 4 bytes: 800 pixels a row make 3200.
std::expected<std::vector<std::uint32_t>, std::string> SdlCanvas::read_pixels() {
    if (auto settled = settle(); !settled) return std::unexpected(settled.error());
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return sdl_error();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0)
        return sdl_error();
    return pixels;
}

void SdlCanvas::flush() {
    (void)settle();  // a failed clear shows as an old picture, as a failed clear does
    SDL_RenderFlush(renderer_);
}

// Carries out the clear that clear() held back, if there is one. Whatever draws or reads the
// output has to call this first, or the clear would later wipe out what was drawn after it was
// asked for.
Result SdlCanvas::settle() {
    if (!pending_clear_) return {};
    const canvas::Color colour = *pending_clear_;
    // Forgotten before it is tried, so that a clear that fails is reported once and not tried
    // again by the next call.
    pending_clear_.reset();
    Uint8 r = 0, g = 0, b = 0, a = 0;
    // The draw colour may have changed since the clear was asked for. After clear() in red and
    // set_draw_color() to blue, the clear runs in red and blue is put back for the drawing that
    // follows.
    if (SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a) != 0) unrecoverable("reading the draw colour failed");
    set_draw_color(colour);
    Result cleared = sdl_check(SDL_RenderClear(renderer_));
    set_draw_color(canvas::Color{r, g, b, a});
    return cleared;
}

canvas::Size SdlCanvas::logical_size() const {
    int width = 0;
    int height = 0;
    SDL_RenderGetLogicalSize(renderer_, &width, &height);
    // SDL reports 0 by 0 when no logical size is set; the output's own size then takes its place.
    if (width <= 0 || height <= 0) SDL_GetRendererOutputSize(renderer_, &width, &height);
    return canvas::Size{static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

void SdlCanvas::set_draw_color(canvas::Color color) {
    if (SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a) != 0)
        unrecoverable("setting the draw colour failed");
}

// A mode the canvas has no name for comes out as none. memory_fill does not go by this, as it has
// to tell such a mode from a real none.
BlendMode SdlCanvas::blend_mode() const {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    if (SDL_GetRenderDrawBlendMode(renderer_, &mode) != 0) unrecoverable("reading the blend mode failed");
    switch (mode) {
        case SDL_BLENDMODE_BLEND: return BlendMode::blend;
        case SDL_BLENDMODE_ADD: return BlendMode::add;
        default: return BlendMode::none;
    }
}

void SdlCanvas::set_blend_mode(BlendMode mode) {
    if (SDL_SetRenderDrawBlendMode(renderer_, to_sdl(mode)) != 0) unrecoverable("setting the blend mode failed");
}

Result SdlCanvas::clear() {
    // In memory at the logical size a clear of the whole output may be
    // covered before anyone sees it; elsewhere it clears at once.
    if (!memory_target()) return sdl_check(SDL_RenderClear(renderer_));
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a) != 0) unrecoverable("reading the draw colour failed");
    // The colour is kept with the clear, since the draw colour may change before settle() runs it.
    // A second clear replaces the first, which nothing would have shown.
    pending_clear_ = canvas::Color{r, g, b, a};
    return {};
}

// Where and how a fill may be written in memory, or nothing when the library has to draw it.
// Unlike in blend_mode(), a mode the canvas does not know gives nothing here: taken for none, it
// would be drawn as a plain overwrite.
std::optional<SdlCanvas::MemoryFill> SdlCanvas::memory_fill() {
    const auto drawn = drawn_memory();
    if (!drawn) return std::nullopt;
    MemoryFill fill{drawn->memory, BlendMode::none, drawn->shrink};
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    if (SDL_GetRenderDrawBlendMode(renderer_, &mode) != 0) unrecoverable("reading the blend mode failed");
    switch (mode) {
        case SDL_BLENDMODE_NONE: fill.mode = BlendMode::none; return fill;
        case SDL_BLENDMODE_BLEND: fill.mode = BlendMode::blend; return fill;
        case SDL_BLENDMODE_ADD: fill.mode = BlendMode::add; return fill;
        default: return std::nullopt;
    }
}

// All or nothing: one empty rectangle, or under a shrink one that scales_exactly refuses, returns
// the whole list undrawn for the library to draw. Callers settle first, since nothing here looks
// at a held-back clear.
bool SdlCanvas::fill_in_memory(std::span<const canvas::Rect> rects) {
    if (rects.empty() || !std::ranges::all_of(rects, [](canvas::Rect r) { return r.w > 0 && r.h > 0; })) return false;
    const auto fill = memory_fill();
    if (!fill || (fill->shrink && !std::ranges::all_of(rects, scales_exactly))) return false;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a) != 0) unrecoverable("reading the draw colour failed");
    const canvas::Color colour{r, g, b, a};
    // What the library still has queued must reach the surface before these pixels do, or it would
    // later land on top of them.
    SDL_RenderFlush(renderer_);
    for (const canvas::Rect rect : rects) {
        const canvas::Rect at = fill->shrink ? scaled_rect(rect, fill->shrink->scale_x, fill->shrink->scale_y, true) : rect;
        platform::fill_rect(fill->target, at, colour, fill->mode);
    }
    ++filled_in_memory_;
    return true;
}

Result SdlCanvas::fill_colored_rects(std::span<const canvas::ColoredRect> rects) {
    if (rects.empty()) return {};
    if (auto settled = settle(); !settled) return settled;
    const bool drawable = std::ranges::all_of(rects, [](const canvas::ColoredRect& r) { return r.rect.w > 0 && r.rect.h > 0; });
    const auto fill = drawable ? memory_fill() : std::nullopt;
    // One rectangle that cannot be placed sends the whole list to the base class, so a list is
    // never split between the two ways of drawing.
    if (!fill || (fill->shrink && !std::ranges::all_of(rects, scales_exactly, &canvas::ColoredRect::rect)))
        return Canvas::fill_colored_rects(rects);
    SDL_RenderFlush(renderer_);
    if (!fill->shrink) {
        platform::fill_colored_rects(fill->target, rects, fill->mode);
    } else {
        // Placed on the target a chunk at a time.
        std::array<canvas::ColoredRect, batch> placed;
        // 600 rectangles go as 256, 256 and 88, in the order given, which decides what shows where
        // they overlap.
        for (std::size_t from = 0; from < rects.size(); from += batch) {
            const std::size_t n = std::min(batch, rects.size() - from);
            for (std::size_t i = 0; i < n; ++i)
                placed[i] = {scaled_rect(rects[from + i].rect, fill->shrink->scale_x, fill->shrink->scale_y, true),
                             rects[from + i].color};
            platform::fill_colored_rects(fill->target, std::span(placed.data(), n), fill->mode);
        }
    }
    // Drawing in memory set no colour on the renderer. This leaves the draw colour at the last
    // rectangle's, and drawing that follows without setting its own will use it.
    set_draw_color(rects.back().color);
    filled_in_memory_ += rects.size();
    return {};
}

Result SdlCanvas::fill_rect(canvas::Rect rect) {
    if (auto settled = settle(); !settled) return settled;
    if (fill_in_memory(std::span(&rect, 1))) return {};
    SDL_Rect r = to_sdl(rect);
    return sdl_check(SDL_RenderFillRect(renderer_, &r));
}

Result SdlCanvas::fill_rects(std::span<const canvas::Rect> rects) {
    if (auto settled = settle(); !settled) return settled;
    if (fill_in_memory(rects)) return {};
    std::array<SDL_Rect, batch> chunk;
    while (!rects.empty()) {
        std::size_t n = std::min(rects.size(), batch);
        for (std::size_t i = 0; i < n; ++i) chunk[i] = to_sdl(rects[i]);
        // A failure ends the call with the earlier chunks already handed over and the rest not
        // drawn.
        if (auto r = sdl_check(SDL_RenderFillRects(renderer_, chunk.data(), static_cast<int>(n))); !r) return r;
        rects = rects.subspan(n);
    }
    return {};
}

canvas::Color SdlCanvas::draw_color() const {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    if (SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a) != 0) unrecoverable("reading the draw colour failed");
    return canvas::Color{r, g, b, a};
}

// As memory_fill, but only where lines are to look as a window's renderer draws them by default,
// and only at the logical size: under a shrink they are left to the library.
std::optional<SdlCanvas::MemoryFill> SdlCanvas::memory_lines() {
    if (lines_ != Lines::window) return std::nullopt;
    auto fill = memory_fill();
    if (!fill || fill->shrink) return std::nullopt;
    return fill;
}

// Draws each run of points_each points as a polyline of its own, all in the current draw colour.
// Returns false with nothing drawn when the runs are too short, a coordinate reaches 2^24 or the
// output cannot be written in memory. Callers settle first and pass whole runs only.
bool SdlCanvas::lines_in_memory(std::span<const canvas::Point> points, std::size_t points_each) {
    if (points_each < 2 || points.size() < points_each || !exact_line_points(points)) return false;
    const auto lines = memory_lines();
    if (!lines) return false;
    SDL_RenderFlush(renderer_);
    draw_point_polylines(lines->target, points, points_each, draw_color(), lines->mode);
    ++lined_in_memory_;
    return true;
}

Result SdlCanvas::draw_rect(canvas::Rect rect) {
    if (auto settled = settle(); !settled) return settled;
    // The library outlines a rectangle as the polyline round its edge
    // pixels.
    const std::int64_t right = std::int64_t{rect.x} + rect.w - 1;
    const std::int64_t bottom = std::int64_t{rect.y} + rect.h - 1;
    // The edges are worked out in 64 bits so that a rectangle near the end of the range cannot
    // wrap, and the bounds here make the two casts exact. What passes may still be too far out for
    // lines_in_memory, which then leaves it to the library.
    if (right > INT32_MIN && right < INT32_MAX && bottom > INT32_MIN && bottom < INT32_MAX) {
        const auto r = static_cast<std::int32_t>(right);
        const auto b = static_cast<std::int32_t>(bottom);
        // A rectangle at (10, 20), 5 wide and 4 high, has right = 14 and bottom = 23, so the
        // outline runs (10, 20), (14, 20), (14, 23), (10, 23) and back to (10, 20). By the rules
        // in point_lines.hpp the closing segment stops short of its end, so the first corner is
        // not blended twice.
        const std::array<canvas::Point, 5> outline{{{rect.x, rect.y}, {r, rect.y}, {r, b}, {rect.x, b}, {rect.x, rect.y}}};
        if (lines_in_memory(outline, outline.size())) return {};
    }
    SDL_Rect r = to_sdl(rect);
    return sdl_check(SDL_RenderDrawRect(renderer_, &r));
}

Result SdlCanvas::draw_line(canvas::Point from, canvas::Point to) {
    if (auto settled = settle(); !settled) return settled;
    const std::array<canvas::Point, 2> line{from, to};
    if (lines_in_memory(line, line.size())) return {};
    return sdl_check(SDL_RenderDrawLine(renderer_, from.x, from.y, to.x, to.y));
}

Result SdlCanvas::draw_lines(std::span<const canvas::Point> points) {
    if (auto settled = settle(); !settled) return settled;
    // The whole span is one run here. Fewer than two points are refused, and the loop below then
    // draws nothing for them either.
    if (lines_in_memory(points, points.size())) return {};
    // Chunks share their joining point so the polyline stays connected.
    std::array<SDL_Point, batch> chunk;
    while (points.size() >= 2) {
        std::size_t n = std::min(points.size(), batch);
        for (std::size_t i = 0; i < n; ++i) chunk[i] = SDL_Point{points[i].x, points[i].y};
        if (auto r = sdl_check(SDL_RenderDrawLines(renderer_, chunk.data(), static_cast<int>(n))); !r) return r;
        // The last point sent stays as the next chunk's first. 600 points go as 256, 256 and 90,
        // after which one point is left and the loop ends. As n is at least 2, each round moves on
        // by at least one point.
        points = points.subspan(n - 1);
    }
    return {};
}

// The points are taken in runs of points_each, and a run left incomplete at the end is not drawn
// in memory: of 11 points in runs of 4, 11 % 4 = 3 are left off and 8 are drawn. The test for
// points_each >= 2 stands before the remainder and so also keeps it from dividing by zero.
Result SdlCanvas::draw_polylines(std::span<const canvas::Point> points, std::size_t points_each) {
    if (auto settled = settle(); !settled) return settled;
    // Whole runs only, as the library would be handed them.
    if (points_each >= 2 && lines_in_memory(points.first(points.size() - points.size() % points_each), points_each))
        return {};
    return Canvas::draw_polylines(points, points_each);
}

Result SdlCanvas::draw_point(canvas::Point point) {
    return draw_points(std::span(&point, 1));
}

Result SdlCanvas::draw_points(std::span<const canvas::Point> points) {
    if (auto settled = settle(); !settled) return settled;
    // Points go to memory under the same conditions as lines: the window's line method, the
    // logical size and coordinates within 2^24. An empty span falls through to the loop below,
    // which does nothing with it.
    if (!points.empty() && exact_line_points(points)) {
        if (const auto lines = memory_lines()) {
            SDL_RenderFlush(renderer_);
            platform::draw_points(lines->target, points, draw_color(), lines->mode);
            ++lined_in_memory_;
            return {};
        }
    }
    std::array<SDL_Point, batch> chunk;
    while (!points.empty()) {
        std::size_t n = std::min(points.size(), batch);
        for (std::size_t i = 0; i < n; ++i) chunk[i] = SDL_Point{points[i].x, points[i].y};
        if (auto r = sdl_check(SDL_RenderDrawPoints(renderer_, chunk.data(), static_cast<int>(n))); !r) return r;
        points = points.subspan(n);
    }
    return {};
}

// Lends the off-screen surface's own memory without copying it, so the span must not be used after
// the canvas is gone, and later drawing changes what it shows. A window's canvas gives an empty
// span, as does a surface with padded rows, since a flat span cannot express the gaps between
// them.
std::span<const std::uint32_t> SdlCanvas::offscreen_pixels() {
    if (owned_surface_ == nullptr || owned_surface_->pitch != owned_surface_->w * 4) return {};
    (void)settle();  // a failed clear shows as an old picture, as a failed clear does
    SDL_RenderFlush(renderer_);
    return {static_cast<const std::uint32_t*>(owned_surface_->pixels),
            static_cast<std::size_t>(owned_surface_->w) * static_cast<std::size_t>(owned_surface_->h)};
}

bool SdlCanvas::wants_drawn_layers() const {
    // A window's renderer that draws in memory at the logical size draws
    // lines there too, unless told to leave them to the library.
    if (owned_surface_ != nullptr) return false;
    if (lines_ == Lines::window) {
        if (const auto memory = output_memory(); memory && at_logical_size(*memory)) return false;
    }
    float scale_x = 0;
    float scale_y = 0;
    SDL_RenderGetScale(renderer_, &scale_x, &scale_y);
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer_, &viewport);
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    // What remains is a renderer that draws one to one over its whole output with no render target
    // set: only there does a pixel of a layer fall on exactly one pixel of the output.
    return scale_x == 1.0f && scale_y == 1.0f && viewport.x == 0 && viewport.y == 0 && viewport.w == width &&
           viewport.h == height && SDL_GetRenderTarget(renderer_) == nullptr;
}

std::expected<canvas::TextureId, std::string> SdlCanvas::create_texture(canvas::TextureAccess access,
                                                                         std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > 1u << 15 || height > 1u << 15)
        return std::unexpected("texture size out of range");
    int sdl_access = access == canvas::TextureAccess::streaming ? SDL_TEXTUREACCESS_STREAMING
                                                                : SDL_TEXTUREACCESS_STATIC;
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, sdl_access,
                                             static_cast<int>(width), static_cast<int>(height));
    if (texture == nullptr) return sdl_error();
    // A new texture replaces what it covers until set_texture_blend_mode chooses otherwise.
    if (SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) != 0) {
        auto error = sdl_error();
        SDL_DestroyTexture(texture);
        return error;
    }
    // Ids only count up, so the id of a destroyed texture is not handed out again and later calls
    // with it find nothing.
    canvas::TextureId id{next_texture_++};
    Texture record;
    record.texture = texture;
    record.access = access;
    record.width = width;
    record.height = height;
    // Static textures keep their pixels here as well, because copy plans are built from them. A
    // streaming texture gets no such copy, and its copies are left to the library.
    if (access == canvas::TextureAccess::static_pixels) record.pixels.assign(std::size_t{width} * height, 0);
    textures_.emplace(id.value, std::move(record));
    return id;
}

void SdlCanvas::destroy_texture(canvas::TextureId texture) {
    auto found = textures_.find(texture.value);
    if (found == textures_.end()) return;
    SDL_DestroyTexture(found->second.texture);
    textures_.erase(found);
}

// Null for an id that was never handed out or whose texture has been destroyed; the callers that
// report errors turn that into "unknown texture".
SdlCanvas::Texture* SdlCanvas::find(canvas::TextureId texture) {
    auto found = textures_.find(texture.value);
    return found == textures_.end() ? nullptr : &found->second;
}

Result SdlCanvas::update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                 std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) {
    Texture* t = find(texture);
    if (t == nullptr) return std::unexpected("unknown texture");
    auto r = canvas::texture_update_area({t->width, t->height}, area, pixels.size(), pitch_pixels);
    if (!r) return std::unexpected(std::move(r.error()));
    // SDL takes the pitch in bytes as an int.
    if (pitch_pixels > static_cast<std::size_t>(INT32_MAX / 4)) return std::unexpected("texture update given too few pixels");
    SDL_Rect sdl_area = to_sdl(*r);
    // SDL is updated first and the kept pixels only once that has worked, so that the two stay
    // alike when SDL refuses.
    if (auto updated = sdl_check(SDL_UpdateTexture(t->texture, &sdl_area, pixels.data(), static_cast<int>(pitch_pixels * 4)));
        !updated)
        return updated;
    if (t->access == canvas::TextureAccess::static_pixels) {
        const auto columns = static_cast<std::size_t>(r->w);
        // The source moves on by pitch_pixels a row, the kept copy by the texture's width. In a
        // texture 100 wide, an area at x = 5, y = 2 starts at 2 * 100 + 5 = 205.
        for (std::size_t row = 0; row < static_cast<std::size_t>(r->h); ++row)
            std::copy_n(pixels.data() + row * pitch_pixels, columns,
                        t->pixels.data() + (static_cast<std::size_t>(r->y) + row) * t->width + static_cast<std::size_t>(r->x));
        // One update has to span the whole texture to set this; partial ones that together tile it
        // do not. Once set it stays set, since later partial updates are copied in as well.
        t->pixels_known = t->pixels_known || (r->w == static_cast<std::int32_t>(t->width) &&
                                              r->h == static_cast<std::int32_t>(t->height));
        // The plans were worked out from the old pixels. Dropping them also ends the life of any
        // plan pointer taken from this texture.
        t->plans.clear();
    }
    return {};
}

Result SdlCanvas::set_texture_blend_mode(canvas::TextureId texture, BlendMode mode) {
    Texture* t = find(texture);
    if (t == nullptr) return std::unexpected("unknown texture");
    if (auto r = sdl_check(SDL_SetTextureBlendMode(t->texture, to_sdl(mode))); !r) return r;
    // Recorded only once SDL has taken the mode, because plan_in_memory and covers_canvas go by
    // this record and must agree with what the library would draw.
    t->blend = mode;
    return {};
}

Result SdlCanvas::set_texture_alpha(canvas::TextureId texture, std::uint8_t alpha) {
    Texture* t = find(texture);
    if (t == nullptr) return std::unexpected("unknown texture");
    if (auto r = sdl_check(SDL_SetTextureAlphaMod(t->texture, alpha)); !r) return r;
    // plan_in_memory goes by this too: below 255 a blended copy is left to the library, while an
    // added one can still be drawn in memory with the alpha passed along.
    t->alpha = alpha;
    return {};
}

// The output's pixels, if the canvas may write them itself. That takes a surface that needs no
// locking, in one of two 32-bit formats with the same place for each colour, and neither a render
// target nor a clip rectangle set, because writes in memory go past both.
std::optional<MemoryTarget> SdlCanvas::output_memory() const {
    if (!memory_copies_) return std::nullopt;
    SDL_Surface* surface = owned_surface_;
    // Asked for anew on every call, because a window's surface does not stay valid when the window
    // changes size.
    if (surface == nullptr && software_window_ != nullptr) surface = SDL_GetWindowSurface(software_window_);
    if (surface == nullptr || surface->pixels == nullptr || SDL_MUSTLOCK(surface) || surface->pitch % 4 != 0) return std::nullopt;
    // Colour channels come out the same whether the output keeps an alpha
    // byte or ignores it.
    const Uint32 format = surface->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return std::nullopt;
    if (SDL_GetRenderTarget(renderer_) != nullptr || SDL_RenderIsClipEnabled(renderer_)) return std::nullopt;
    // SDL gives the pitch in bytes, the target wants it in pixels: 3200 bytes are 800 pixels. It
    // can exceed the width where rows are padded, so rows must be stepped by the pitch.
    return MemoryTarget{static_cast<std::uint32_t*>(surface->pixels), static_cast<std::size_t>(surface->pitch / 4),
                        static_cast<std::uint32_t>(surface->w), static_cast<std::uint32_t>(surface->h)};
}

// Whether canvas coordinates are the output's pixels as they stand: a scale of exactly 1 and a
// viewport that starts at the origin and spans the whole surface.
bool SdlCanvas::at_logical_size(const MemoryTarget& memory) const {
    float scale_x = 0;
    float scale_y = 0;
    SDL_RenderGetScale(renderer_, &scale_x, &scale_y);
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer_, &viewport);
    return scale_x == 1.0f && scale_y == 1.0f && viewport.x == 0 && viewport.y == 0 &&
           viewport.w == static_cast<int>(memory.width) && viewport.h == static_cast<int>(memory.height);
}

// The scales by which the library shrinks a larger logical size onto this output, or nothing when
// it does something else: enlarges, keeps to whole-number scales, letterboxes or has a viewport of
// its own.
std::optional<SdlCanvas::Shrink> SdlCanvas::shrink_onto(const MemoryTarget& memory) const {
    if (SDL_RenderGetIntegerScale(renderer_)) return std::nullopt;
    int logical_w = 0;
    int logical_h = 0;
    SDL_RenderGetLogicalSize(renderer_, &logical_w, &logical_h);
    float scale_x = 0;
    float scale_y = 0;
    SDL_RenderGetScale(renderer_, &scale_x, &scale_y);
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer_, &viewport);
    // Written as negations, the tests on the scales turn away NaN too. A scale of exactly 1 on
    // either axis does not pass as a shrink.
    if (logical_w <= 0 || logical_h <= 0 || !(scale_x > 0.0f && scale_x < 1.0f) || !(scale_y > 0.0f && scale_y < 1.0f) ||
        viewport.x != 0 || viewport.y != 0 || viewport.w <= 0 || viewport.h <= 0)
        return std::nullopt;
    // The library keeps the whole output as the viewport only when the
    // logical size has the output's aspect (as it compares them); else it
    // letterboxes, and the bars are left to it.
    const float wanted = static_cast<float>(logical_w) / static_cast<float>(logical_h);
    const float real = static_cast<float>(memory.width) / static_cast<float>(memory.height);
    // A logical 1920 by 1080 on an output of 1280 by 720 gives about 1.7778 for both and passes;
    // on 1280 by 800 the output's 1.6 is off by far more than 0.0001.
    if (!(std::fabs(static_cast<double>(wanted - real)) < 0.0001)) return std::nullopt;
    return Shrink{scale_x, scale_y,
                  canvas::Size{static_cast<std::uint32_t>(viewport.w), static_cast<std::uint32_t>(viewport.h)}};
}

// For callers that work at the logical size only, such as clear() and lend_pixels(). Under a
// shrink it gives nothing, where drawn_memory() still gives the memory along with the scales.
std::optional<MemoryTarget> SdlCanvas::memory_target() const {
    const auto memory = output_memory();
    if (!memory || !at_logical_size(*memory)) return std::nullopt;
    return memory;
}

// The memory together with how to place things on it: an empty shrink means that coordinates are
// used as they stand, a filled one that each rectangle has to be scaled first.
std::optional<SdlCanvas::DrawnMemory> SdlCanvas::drawn_memory() const {
    const auto memory = output_memory();
    if (!memory) return std::nullopt;
    if (at_logical_size(*memory)) return DrawnMemory{*memory, std::nullopt};
    if (const auto shrink = shrink_onto(*memory)) return DrawnMemory{*memory, shrink};
    return std::nullopt;
}

// Works out how a copy would be drawn in memory without drawing it, so that write_in_memory and
// rows_replaced_by can ask ahead of the copy itself. Gives nothing when the library has to draw
// it. The result points into t.plans, so it holds only until that list changes, through another
// plan or an update of the texture.
std::optional<SdlCanvas::MemoryCopy> SdlCanvas::plan_in_memory(Texture& t, std::optional<canvas::Rect> source,
                                                               std::optional<canvas::Rect> destination,
                                                               const MemoryTarget& target) {
    // A blended copy is planned only at full alpha, an added one at any. Copies in mode none are
    // not planned at all and go to the library.
    const bool blended = t.blend == BlendMode::blend && t.alpha == 255;
    const bool added = t.blend == BlendMode::add;
    if (!t.pixels_known || !(blended || added)) return std::nullopt;
    const canvas::Rect src = source.value_or(
        canvas::Rect{0, 0, static_cast<std::int32_t>(t.width), static_cast<std::int32_t>(t.height)});
    const canvas::Rect dst = destination.value_or(target.area());
    // The destination lies across the target; it may reach past its top or
    // bottom (a cockpit frame shaken by gunfire). The library then scales
    // the whole copy into a surface of its own and blits that surface's
    // rows inside the target unscaled.
    const canvas::Rect across{dst.x, 0, dst.w, 1};
    if (!inside(src, t.width, t.height) || !inside(across, target.width, target.height) || dst.h <= 0 ||
        dst.h > max_memory_side)
        return std::nullopt;
    const std::int64_t top = std::max<std::int64_t>(0, -std::int64_t{dst.y});
    const std::int64_t bottom = std::min<std::int64_t>(dst.h, std::int64_t{target.height} - dst.y);
    if (top >= bottom) return std::nullopt;
    const bool clipped = top > 0 || bottom < dst.h;
    const auto width = static_cast<std::uint32_t>(dst.w);
    const auto height = static_cast<std::uint32_t>(dst.h);
    // The place on the target is not part of the match, so a copy that only moves keeps its plan;
    // another source area or another size needs a new one.
    auto plan = std::find_if(t.plans.begin(), t.plans.end(), [&](const CopyPlan& p) {
        return p.source() == src && p.width() == width && p.height() == height;
    });
    if (plan == t.plans.end()) {
        // At the limit the plan made first is dropped, however recently it was used.
        if (t.plans.size() == plans_per_texture) t.plans.erase(t.plans.begin());
        t.plans.emplace_back(t.pixels, t.width, src, width, height);
        plan = std::prev(t.plans.end());
    }
    // Unscaled blends of translucent pixels take a route of their own in
    // the library, drawn here only where it is the one drawn here.
    const bool unscaled = (src.w == dst.w && src.h == dst.h) || clipped;
    // draws_unscaled_blends() stands last because its first call runs a trial of the library's
    // blits; the cheaper tests spare it where the answer does not matter.
    if (blended && unscaled && plan->has_translucent() && !draws_unscaled_blends()) return std::nullopt;
    return MemoryCopy{&*plan,
                      dst,
                      blended,
                      blended && unscaled,
                      static_cast<std::uint32_t>(top),
                      static_cast<std::uint32_t>(bottom - top),
                      clipped};
}

namespace {

// Whether the library draws a copy onto `destination` at all: it drops one
// that does not meet its logical viewport.
bool meets_viewport(canvas::Size logical_viewport, canvas::Rect destination) {
    // Both rectangles are in logical units, so callers pass the destination as it was before
    // scaling.
    const SDL_FRect asked{static_cast<float>(destination.x), static_cast<float>(destination.y),
                          static_cast<float>(destination.w), static_cast<float>(destination.h)};
    const SDL_FRect viewport{0.0f, 0.0f, static_cast<float>(logical_viewport.width),
                             static_cast<float>(logical_viewport.height)};
    return SDL_HasIntersectionF(&asked, &viewport) == SDL_TRUE;
}

}  // namespace

// Draws the copy in memory, or returns false with nothing drawn so that the caller hands it to the
// library. The destination is first placed on the output, then a plan is found or made for its
// final size, and only then are pixels touched. Callers settle a held-back clear beforehand.
bool SdlCanvas::copy_in_memory(Texture& t, std::optional<canvas::Rect> source,
                               std::optional<canvas::Rect> destination, const canvas::RowBands& bands) {
    const auto drawn = drawn_memory();
    if (!drawn) return false;
    if (const auto& shrink = drawn->shrink) {
        // A copy onto a rectangle the library draws (one meeting its
        // logical viewport), where its scaling puts it.
        if (!destination || !meets_viewport(shrink->viewport, *destination) || !scales_exactly(*destination))
            return false;
        destination = scaled_rect(*destination, shrink->scale_x, shrink->scale_y, false);
    }
    const MemoryTarget& target = drawn->memory;
    const auto copy = plan_in_memory(t, source, destination, target);
    if (!copy) return false;
    // Flushed only once it is certain that the copy is drawn here; a refusal above leaves the
    // library's queue as it was.
    SDL_RenderFlush(renderer_);
    // From here on plain memory only: the rows inside the target, on the
    // bands' threads when lent.
    const std::uint8_t alpha = t.alpha;
    const auto rows = [&](std::uint32_t first, std::uint32_t count) {
        const std::int32_t x = copy->destination.x, y = copy->destination.y;
        first += copy->first_line;
        // The two blended routes are given no alpha, because plan_in_memory lets a blended copy
        // through only at 255.
        if (!copy->blended)
            copy->plan->draw_added_rows(target, x, y, first, count, alpha);
        else if (copy->unscaled)
            copy->plan->draw_unscaled_blended_rows(target, x, y, first, count);
        else
            copy->plan->draw_blended_rows(target, x, y, first, count);
    };
    // The lambda refers to locals of this call, so bands must have finished every line by the time
    // it returns.
    if (bands)
        bands(copy->lines, rows);
    else
        rows(0, copy->lines);
    ++drawn_in_memory_;
    return true;
}

namespace {

// Whether the library blends unscaled as unscaled_blend_pixel does: every
// source alpha over all source channel values and a spread of destination
// values, blitted between surfaces of the renderer's pixel format.
bool library_blends_unscaled_as_drawn_here() {
    constexpr int side = 256;  // a row per source alpha, a column per source value
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    // A surface that could not be made counts as a difference, which leaves these blends to the
    // library.
    bool same = source != nullptr && destination != nullptr &&
                SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND) == 0;
    std::vector<std::uint32_t> before(static_cast<std::size_t>(side) * side);
    for (std::uint32_t round = 0; same && round < 16; ++round) {
        for (std::uint32_t a = 0; a < side; ++a) {
            auto* from = static_cast<std::uint32_t*>(source->pixels) + a * (source->pitch / 4);
            auto* to = static_cast<std::uint32_t*>(destination->pixels) + a * (destination->pitch / 4);
            for (std::uint32_t k = 0; k < side; ++k) {
                const std::uint32_t d = (k * 13 + round * 101 + a) & 0xFF;
                // Along a row, red = k and green = 255 - k each take every value from 0 to 255,
                // once for each alpha. The 16 rounds of 256 by 256 pixels compare 1048576 pairs in
                // all.
                from[k] = a << 24 | k << 16 | (255 - k) << 8 | ((k * 7 + round * 37) & 0xFF);
                // The destination's green, round * 16 + (k >> 4), runs from 0 at the start of
                // round 0 to 240 + 15 = 255 at the end of round 15, so the rounds together reach
                // every value.
                to[k] = ((k * 3 + round * 59) & 0xFF) << 24 | d << 16 | (round * 16 + (k >> 4)) << 8 | (k ^ d);
                // The blit overwrites the destination, and the comparison below needs what was
                // there before it.
                before[a * side + k] = to[k];
            }
        }
        if (SDL_BlitSurface(source, nullptr, destination, nullptr) != 0) same = false;
        for (std::uint32_t a = 0; same && a < side; ++a) {
            const auto* from = static_cast<const std::uint32_t*>(source->pixels) + a * (source->pitch / 4);
            const auto* to = static_cast<const std::uint32_t*>(destination->pixels) + a * (destination->pitch / 4);
            for (std::uint32_t k = 0; same && k < side; ++k)
                same = to[k] == unscaled_blend_pixel(from[k], before[a * side + k]);
        }
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(destination);
    return same;
}

}  // namespace

// The trial blends over a million pixels when the library agrees, so it runs once and its answer
// is kept for every later plan.
bool SdlCanvas::draws_unscaled_blends() {
    if (!unscaled_blend_known_) unscaled_blend_known_ = library_blends_unscaled_as_drawn_here();
    return *unscaled_blend_known_;
}

// Whether a copy overwrites every pixel of the output, so that a clear held back beneath it would
// never be seen. Only mode none can do that, as the other modes take in what lies below. A false
// answer costs no more than a clear that was not needed; a wrong true would leave old pixels
// showing.
bool SdlCanvas::covers_canvas(const Texture& t, std::optional<canvas::Rect> source,
                              std::optional<canvas::Rect> destination) const {
    if (t.blend != BlendMode::none) return false;
    const auto target = memory_target();
    if (!target) return false;
    // A source reaching out of the texture is cut, and the destination
    // with it.
    if (source && !(source->x >= 0 && source->y >= 0 && source->w > 0 && source->h > 0 &&
                    std::int64_t{source->x} + source->w <= std::int64_t{t.width} &&
                    std::int64_t{source->y} + source->h <= std::int64_t{t.height}))
        return false;
    if (!destination) return true;
    const canvas::Rect d = *destination;
    // The destination may reach past the edges. On an output 800 wide, x = -10 with w = 820 ends
    // at 810 and covers the width; x = 1 would leave the first column uncovered.
    return d.x <= 0 && d.y <= 0 && std::int64_t{d.x} + d.w >= std::int64_t{target->width} &&
           std::int64_t{d.y} + d.h >= std::int64_t{target->height};
}

Result SdlCanvas::copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                               std::optional<canvas::Rect> destination) {
    return copy_texture_in_bands(texture, source, destination, {});
}

// Drops or settles a held-back clear, then tries the copy in memory and falls back to the library,
// which does not use the bands. An unknown id is turned away before any of this, so the clear
// stays held back.
Result SdlCanvas::copy_texture_in_bands(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                        std::optional<canvas::Rect> destination, const canvas::RowBands& bands) {
    Texture* t = find(texture);
    if (t == nullptr) return std::unexpected("unknown texture");
    // Has to come before settle(), which would otherwise clear pixels that the copy is about to
    // replace.
    if (pending_clear_ && covers_canvas(*t, source, destination)) pending_clear_.reset();
    if (auto settled = settle(); !settled) return settled;
    if (copy_in_memory(*t, source, destination, bands)) return {};
    SDL_Rect src{};
    SDL_Rect dst{};
    if (source) src = to_sdl(*source);
    if (destination) dst = to_sdl(*destination);
    // SDL takes a null rectangle for the whole texture or the whole target, so an absent one is
    // passed as null and not as the empty rectangle it was set up with.
    return sdl_check(SDL_RenderCopy(renderer_, t->texture, source ? &src : nullptr, destination ? &dst : nullptr));
}

// Writes a layer that has one pixel for each logical unit of its destination, shrunk onto the
// output. All the checks come before settle(), so a refused layer changes neither the picture nor
// a clear held back.
bool SdlCanvas::write_shrunk(const MemoryTarget& target, const Shrink& shrink, std::span<const std::uint32_t> pixels,
                             std::size_t pitch_pixels, canvas::Rect destination, const canvas::RowBands& bands) {
    if (destination.w <= 0 || destination.h <= 0 || !meets_viewport(shrink.viewport, destination) ||
        !scales_exactly(destination) ||
        !canvas::texture_update_area({static_cast<std::uint32_t>(destination.w), static_cast<std::uint32_t>(destination.h)},
                                     std::nullopt, pixels.size(), pitch_pixels))
        return false;
    // Below a scale of 1 the layer always shrinks: the library stretches it.
    const canvas::Rect to = scaled_rect(destination, shrink.scale_x, shrink.scale_y, false);
    // A layer that would reach past the output is refused here, not cut to fit.
    if (!inside(to, target.width, target.height)) return false;
    const auto columns = static_cast<std::uint32_t>(destination.w);
    const auto width = static_cast<std::uint32_t>(to.w);
    // Which source column an output column shows is the same in every row, so it is worked out
    // once and kept until either width changes. For 1920 columns shrunk to 1280 the table has 1280
    // entries, each an index below 1920.
    if (stretch_columns_from_ != columns || stretch_columns_.size() != width) {
        stretch_columns_.resize(width);
        for (std::uint32_t x = 0; x < width; ++x) stretch_columns_[x] = nearest_source_index(x, columns, width);
        stretch_columns_from_ = columns;
    }
    // clear() holds nothing back under a shrink, so this finds work only if the scale has changed
    // since the clear.
    if (!settle()) return false;
    SDL_RenderFlush(renderer_);
    // From here on plain memory only: the rows may be written on the
    // caller's threads.
    const auto rows = static_cast<std::uint32_t>(destination.h);
    const auto write_band = [&](std::uint32_t first, std::uint32_t count) {
        write_stretched_rows(target, to, pixels, pitch_pixels, rows, stretch_columns_, first, count);
    };
    const auto lines = static_cast<std::uint32_t>(to.h);
    // The rows read stretch_columns_ and the locals above by reference, so bands must not return
    // before every line is written.
    if (bands)
        bands(lines, write_band);
    else
        write_band(0, lines);
    ++drawn_in_memory_;
    return true;
}

// The common body of write_pixels and write_layer. False means that no pixel of the layer was
// written and the caller has to draw it some other way.
bool SdlCanvas::write_in_memory(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                                canvas::Rect destination, const canvas::LayerWrite& how) {
    const auto drawn = drawn_memory();
    if (!drawn) return false;
    if (drawn->shrink) return write_shrunk(drawn->memory, *drawn->shrink, pixels, pitch_pixels, destination, how.bands);
    const MemoryTarget& target = drawn->memory;
    // The same check that update_texture makes, with the output in place of the texture.
    if (!canvas::texture_update_area({target.width, target.height}, destination, pixels.size(), pitch_pixels))
        return false;
    // A blended copy drawn here replaces the pixels under its opaque runs.
    std::optional<PlannedCover> planned;
    // The layer is written around the cover only if that copy would itself be drawn here, blended
    // and with all its lines on the target; otherwise the cover is ignored and the layer written
    // in full. The caller has to draw the copy afterwards, since the layer does not fill the
    // pixels it was counted on to replace.
    if (how.cover) {
        Texture* t = find(how.cover->texture);
        const auto copy = t != nullptr ? plan_in_memory(*t, std::nullopt, how.cover->destination, target) : std::nullopt;
        if (copy && copy->blended && !copy->clipped)
            planned = PlannedCover{copy->plan, copy->destination.x, copy->destination.y};
    }
    // Done only after the checks above, so a refused layer leaves the clear in place for whatever
    // is drawn instead.
    if (destination == target.area()) pending_clear_.reset();
    if (!settle()) return false;
    SDL_RenderFlush(renderer_);
    // From here on plain memory only: the rows may be written on the
    // caller's threads.
    const auto columns = static_cast<std::uint32_t>(destination.w);
    const auto write_band = [&](std::uint32_t first, std::uint32_t count) {
        // Bands count the layer's rows from 0. With a pitch of 800, a band from row 3 starts 3 *
        // 800 = 2400 pixels in and is written from destination.y + 3 down.
        const std::span<const std::uint32_t> rows = pixels.subspan(first * pitch_pixels);
        const std::int32_t y = destination.y + static_cast<std::int32_t>(first);
        if (planned)
            write_rows_around(target, destination.x, y, rows, pitch_pixels, columns, count, *planned);
        else
            write_rows(target, destination.x, y, rows, pitch_pixels, columns, count);
    };
    const auto rows = static_cast<std::uint32_t>(destination.h);
    if (how.bands)
        how.bands(rows, write_band);
    else
        write_band(0, rows);
    ++drawn_in_memory_;
    return true;
}

// Tells for each row of area whether the copy's opaque runs cover all of it, so that nothing
// beneath has to be drawn there. rows comes back empty when the copy would not be drawn here as a
// blended one with all its lines on the target; otherwise it has area.h entries, 1 for a covered
// row and 0 for any other.
void SdlCanvas::rows_replaced_by(const canvas::TextureCopy& copy, canvas::Rect area, std::vector<std::uint8_t>& rows) {
    rows.clear();
    const auto target = memory_target();
    if (!target || area.w <= 0 || area.h <= 0) return;
    Texture* t = find(copy.texture);
    // Only a copy drawn here replaces pixels as its plan says.
    const auto planned = t != nullptr ? plan_in_memory(*t, std::nullopt, copy.destination, *target) : std::nullopt;
    if (!planned || !planned->blended || planned->clipped) return;
    const CopyPlan& plan = *planned->plan;
    const canvas::Rect& at = planned->destination;
    // The area's columns in the copy's own: [from, to).
    const std::int64_t from = std::int64_t{area.x} - at.x;
    const std::int64_t to = from + area.w;
    rows.assign(static_cast<std::size_t>(area.h), 0);
    // A copy that does not span the area's columns cannot cover a whole row, so every entry stays
    // 0.
    if (from < 0 || to > std::int64_t{plan.width()}) return;
    for (std::int32_t i = 0; i < area.h; ++i) {
        const std::int64_t line = std::int64_t{area.y} + i - at.y;
        // A row above or below the copy keeps its 0.
        if (line < 0 || line >= std::int64_t{plan.height()}) continue;
        // The runs lie left to right: the opaque ones must leave no column
        // of [from, to) uncovered.
        std::int64_t next = from;
        // next is the first column not yet known to be covered. For [from, to) = [20, 70) and
        // opaque runs [0, 40) and [40, 80) it goes from 20 to 40 to 80, and the row counts as
        // covered. Were the second run translucent, it would stop at 40 and the row would not.
        for (const CopyPlan::Run& run : plan.runs_of_line(static_cast<std::uint32_t>(line))) {
            if (next >= to || std::int64_t{run.x} > next) break;
            // Checked before opacity, so a translucent run that ends left of the columns still
            // wanted does no harm.
            if (std::int64_t{run.x} + run.length <= next) continue;
            if (!run.opaque) break;
            next = std::max<std::int64_t>(next, std::int64_t{run.x} + run.length);
        }
        rows[static_cast<std::size_t>(i)] = next >= to ? 1 : 0;
    }
}

// Hands out the output's own memory for the caller to fill, in place of a copy from a buffer.
// Nothing is lent under a shrink or for less than the whole output.
std::optional<canvas::LentPixels> SdlCanvas::lend_pixels(canvas::Rect destination) {
    const auto target = memory_target();
    // The lent pixels come with a width but no pitch, so the output's rows must follow each other
    // without padding.
    if (!target || target->pitch_pixels != target->width || destination != target->area()) return std::nullopt;
    // The layer replaces every pixel: a clear held back is not needed.
    pending_clear_.reset();
    if (!settle()) return std::nullopt;
    SDL_RenderFlush(renderer_);
    ++drawn_in_memory_;
    // The pointer leads straight into the output: a pixel the caller does not write keeps the
    // older picture, as the clear has been dropped.
    return canvas::LentPixels{target->pixels, target->width, target->height};
}

bool SdlCanvas::write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                             canvas::Rect destination) {
    // With a default LayerWrite this is write_layer without anything special asked for.
    return write_in_memory(pixels, pitch_pixels, destination, canvas::LayerWrite{});
}

bool SdlCanvas::write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, canvas::Rect destination,
                            const canvas::LayerWrite& how) {
    return write_in_memory(pixels, pitch_pixels, destination, how);
}

}  // namespace zorv_client::platform
