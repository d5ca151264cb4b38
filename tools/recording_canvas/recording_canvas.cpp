/*
 * Turns canvas calls into lines of text and keeps enough state beside them for a test to inspect
 * afterwards. Calls that can fail log first and then ask next_call whether to fail, so a failed
 * call still shows in the log but leaves the recorded fills and textures as they were. Between
 * begin_text and end_text the log is silent: end_text writes one line for the whole text, while
 * fills made meanwhile are kept with in_text set. Textures get ascending ids and stay in the map
 * after destroy_texture, marked as not alive.
 */
#include "tools/recording_canvas/recording_canvas.hpp"

#include <algorithm>
#include <cstdio>

#include "tools/recording_canvas/cpu_texture.hpp"

namespace recording_canvas {
namespace {

std::string point_text(canvas::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string area_text(const std::optional<canvas::Rect>& rect) { return rect ? to_string(*rect) : "all"; }

}  // namespace

std::string to_string(canvas::Rect r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

std::string to_string(canvas::Color color) {
    char text[16];
    // Eight padded hex digits, so opaque red reads 0xFFFF0000; with the prefix and the terminator
    // that takes 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(color.to_argb()));
    return text;
}

std::string to_string(canvas::BlendMode mode) {
    switch (mode) {
        case canvas::BlendMode::none: return "none";
        case canvas::BlendMode::blend: return "blend";
        case canvas::BlendMode::add: return "add";
    }
    return "?";
}

std::string RecordingCanvas::log_text() const {
    std::string text;
    for (const auto& line : log_) text += line + "\n";
    return text;
}

std::vector<std::string> RecordingCanvas::lines_starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& line : log_)
        if (line.starts_with(prefix)) out.push_back(line);
    return out;
}

// Textures, the last written pixels and an armed failure survive. As the count restarts at 0, an
// index given to fail_call earlier can be hit again.
void RecordingCanvas::clear_log() {
    log_.clear();
    fills_.clear();
    texts_.clear();
    calls_ = 0;
}

// Indices start at 0: right after clear_log, fail_call(2) makes the third counted call fail. One
// failure is armed at a time, a later call replacing it, and an index already passed is not
// reached until clear_log restarts the count.
void RecordingCanvas::fail_call(std::size_t index, std::string message) {
    fail_at_ = index;
    fail_message_ = std::move(message);
}

// Calls made while a text is open are counted too, although they log nothing, so an index cannot
// simply be read off the log's line numbers.
canvas::Result RecordingCanvas::next_call() {
    std::size_t index = calls_++;
    if (fail_at_ && *fail_at_ == index) return std::unexpected(fail_message_);
    return {};
}

// Drops the line while a text is open; this is what folds a text's own drawing into the single
// line of end_text.
void RecordingCanvas::write(std::string line) {
    if (!open_text_) log_.push_back(std::move(line));
}

// Finds live textures only, so a destroyed id is answered like one that never existed. The pointer
// stays good while others are added, since map entries do not move and none is erased here.
RecordingCanvas::Texture* RecordingCanvas::find(canvas::TextureId id) {
    auto found = textures_.find(id.value);
    return found == textures_.end() || !found->second.alive ? nullptr : &found->second;
}

// Unlike find, this also returns destroyed textures, so a test can still read their last pixels
// and see alive as false.
const RecordingCanvas::Texture* RecordingCanvas::texture(canvas::TextureId id) const {
    auto found = textures_.find(id.value);
    return found == textures_.end() ? nullptr : &found->second;
}

void RecordingCanvas::set_draw_color(canvas::Color color) {
    color_ = color;
    write("color " + to_string(color));
}

void RecordingCanvas::set_blend_mode(canvas::BlendMode mode) {
    blend_ = mode;
    write("blend " + to_string(mode));
}

canvas::Result RecordingCanvas::clear() {
    write("clear");
    return next_call();
}

canvas::Result RecordingCanvas::fill_rect(canvas::Rect rect) {
    write("fill " + to_string(rect));
    if (auto r = next_call(); !r) return r;
    // Reached only when the call succeeds. Colour and blend mode are stored with the fill because
    // later calls change the current ones.
    fills_.push_back(Fill{rect, color_, blend_, open_text_.has_value()});
    return {};
}

// Counts as one call however many rectangles it gets: three rectangles give one log line, one step
// of the count and three entries in fills(). An empty span still logs "fills" and is counted.
canvas::Result RecordingCanvas::fill_rects(std::span<const canvas::Rect> rects) {
    std::string line = "fills";
    for (const auto& rect : rects) line += " " + to_string(rect);
    write(std::move(line));
    if (auto r = next_call(); !r) return r;
    for (const auto& rect : rects) fills_.push_back(Fill{rect, color_, blend_, open_text_.has_value()});
    return {};
}

canvas::Result RecordingCanvas::draw_rect(canvas::Rect rect) {
    write("rect " + to_string(rect));
    return next_call();
}

canvas::Result RecordingCanvas::draw_line(canvas::Point from, canvas::Point to) {
    write("line " + point_text(from) + " " + point_text(to));
    return next_call();
}

canvas::Result RecordingCanvas::draw_lines(std::span<const canvas::Point> points) {
    std::string line = "lines";
    for (const auto& p : points) line += " " + point_text(p);
    write(std::move(line));
    return next_call();
}

canvas::Result RecordingCanvas::draw_point(canvas::Point point) {
    write("point " + point_text(point));
    return next_call();
}

canvas::Result RecordingCanvas::draw_points(std::span<const canvas::Point> points) {
    std::string line = "points";
    for (const auto& p : points) line += " " + point_text(p);
    write(std::move(line));
    return next_call();
}

std::expected<canvas::TextureId, std::string> RecordingCanvas::create_texture(canvas::TextureAccess access,
                                                                              std::uint32_t width,
                                                                              std::uint32_t height) {
    // The id is spent before the call can fail: if creating texture 1 fails, the next attempt is
    // logged and stored as 2.
    std::uint32_t id = next_texture_++;
    write("texture.create " + std::to_string(id) +
          (access == canvas::TextureAccess::streaming ? " streaming " : " static ") + std::to_string(width) + "x" +
          std::to_string(height));
    if (auto r = next_call(); !r) return std::unexpected(r.error());
    Texture texture;
    texture.access = access;
    texture.size = {width, height};
    // Width is widened before the multiplication so that the product is not cut to 32 bits. Pixels
    // start as 0, transparent black.
    texture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    textures_.emplace(id, std::move(texture));
    return canvas::TextureId{id};
}

// Has no result to fail with, so it is not counted. An unknown or already destroyed id changes
// nothing and is not logged.
void RecordingCanvas::destroy_texture(canvas::TextureId id) {
    Texture* texture = find(id);
    if (texture == nullptr) return;
    write("texture.destroy " + std::to_string(id.value));
    texture->alive = false;
}

canvas::Result RecordingCanvas::update_texture(canvas::TextureId id, std::optional<canvas::Rect> area,
                                               std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) {
    write("texture.update " + std::to_string(id.value) + " " + area_text(area));
    // An injected failure comes before the lookup, so it wins over "unknown texture", and the call
    // is counted in both cases.
    if (auto r = next_call(); !r) return r;
    Texture* texture = find(id);
    if (texture == nullptr) return std::unexpected("unknown texture");
    return write_texture_pixels(texture->pixels, texture->size, area, pixels, pitch_pixels);
}

canvas::Result RecordingCanvas::set_texture_blend_mode(canvas::TextureId id, canvas::BlendMode mode) {
    write("texture.blend " + std::to_string(id.value) + " " + to_string(mode));
    if (auto r = next_call(); !r) return r;
    Texture* texture = find(id);
    if (texture == nullptr) return std::unexpected("unknown texture");
    texture->blend = mode;
    return {};
}

canvas::Result RecordingCanvas::set_texture_alpha(canvas::TextureId id, std::uint8_t alpha) {
    write("texture.alpha " + std::to_string(id.value) + " " + std::to_string(alpha));
    if (auto r = next_call(); !r) return r;
    Texture* texture = find(id);
    if (texture == nullptr) return std::unexpected("unknown texture");
    texture->alpha = alpha;
    return {};
}

// No pixels move and the rectangles are logged unchecked; the id must belong to a live texture.
canvas::Result RecordingCanvas::copy_texture(canvas::TextureId id, std::optional<canvas::Rect> source,
                                             std::optional<canvas::Rect> destination) {
    write("copy " + std::to_string(id.value) + " " + area_text(source) + " -> " + area_text(destination));
    if (auto r = next_call(); !r) return r;
    if (find(id) == nullptr) return std::unexpected("unknown texture");
    return {};
}

// The destination is checked against the logical size, not a texture. A refusal returns false
// before anything is logged or stored, and the call is never counted for fail_call.
bool RecordingCanvas::write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                                   canvas::Rect destination) {
    if (!in_place_pixels_ || !canvas::texture_update_area(size_, destination, pixels.size(), pitch_pixels))
        return false;
    write("pixels " + to_string(destination));
    written_rect_ = destination;
    // The copy is packed to the rectangle's own width: for a 4x2 destination and a pitch of 6, 8
    // pixels are kept, the second row coming from source indices 6 to 9.
    written_pixels_.assign(static_cast<std::size_t>(destination.w) * static_cast<std::size_t>(destination.h), 0);
    write_texture_pixels(written_pixels_, {static_cast<std::uint32_t>(destination.w),
                                           static_cast<std::uint32_t>(destination.h)},
                         std::nullopt, pixels, pitch_pixels);
    return true;
}

bool RecordingCanvas::write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                                  canvas::Rect destination, const canvas::LayerWrite& how) {
    if (!write_pixels(pixels, pitch_pixels, destination)) return false;
    if (how.cover) write("under " + std::to_string(how.cover->texture.value) + " -> " + to_string(how.cover->destination));
    return true;
}

// Opens the text, which silences write until end_text. Folding touches only the letters a to z,
// leaving other bytes as they are. A second begin_text before end_text replaces the open text,
// which then leaves no line.
void RecordingCanvas::begin_text(const canvas::TextRun& run) {
    Text text;
    text.x = run.x;
    text.y = run.y;
    text.text = std::string(run.text);
    if (run.fold)
        for (char& c : text.text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    text.scale = run.scale;
    open_text_ = std::move(text);
}

void RecordingCanvas::end_text() {
    if (!open_text_) return;
    Text text = std::move(*open_text_);
    // Must be closed before the write below, which would otherwise drop the line. Colour and blend
    // mode are those in force now, not at begin_text.
    open_text_.reset();
    text.color = color_;
    text.blend = blend_;
    write("text " + std::to_string(text.x) + "," + std::to_string(text.y) + " s" + std::to_string(text.scale) + " " +
          to_string(text.color) + " \"" + text.text + "\"");
    texts_.push_back(std::move(text));
}

}  // namespace recording_canvas
