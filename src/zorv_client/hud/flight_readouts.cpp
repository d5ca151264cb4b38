/*
 * Turns an aircraft snapshot into six short strings and draws them along the top of the screen,
 * with a line of key hints along the bottom and a large prompt in between. Formatting is apart
 * from drawing: the strip gets finished text and colours, so a missing aircraft is settled
 * beforehand by placeholders. Positions come from layout metrics, apart from the readouts' fixed
 * pixel spacing. The drawing functions hand the first canvas error back to the caller.
 */
#include "zorv_client/hud/flight_readouts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/right_rail.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;

// "{:+03}": the sign always, zero-padded to three characters with it.
std::string signed_padded(std::int64_t value) {
    // The width of 3 includes the sign: 5 gives "+05", -5 gives "-05", 0 gives "+00", and 123
    // grows to "+123". The buffer has room for the longest 64-bit number with its sign.
    char text[32];
    std::snprintf(text, sizeof text, "%+03lld", static_cast<long long>(value));
    return text;
}

std::int64_t milli_to_whole(std::int32_t milli) { return round_half_away(static_cast<float>(milli) / 1000.0f); }

}  // namespace

// The placeholders and the values fill the fields in the order Readouts declares them, so
// reordering that struct changes what a null aircraft shows.
Readouts readouts_for(const zorv_protocol::AircraftSnapshot* aircraft) {
    if (aircraft == nullptr) return Readouts{"---", "--", "---", "---", "--", "0M"};
    Readouts r;
    // The heading counts clockwise from north; the yaw counter-clockwise
    // from east.
    float heading = std::fmod(90.0f - static_cast<float>(aircraft->attitude.yaw) / 1000.0f, 360.0f);
    // fmod keeps the sign of its first argument, so yaws above 90 degrees come out negative: a yaw
    // of 180000 gives 90 - 180 = -90, and adding 360 gives 270, west.
    if (heading < 0.0f) heading += 360.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%03lld", static_cast<long long>(round_half_away(heading)));
    r.heading = text;

    const auto& v = aircraft->linear_velocity;
    // The squares are taken in double because a component of 50000 already squares to 2.5 billion,
    // more than a signed 32-bit integer holds.
    const double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                    static_cast<double>(v.z) * v.z);
    // Rounding happens twice, first to whole thousandths and then to whole units. Components
    // 30000, 40000 and 0 give 50000 and show "50"; a length of 1499.6 goes into the second
    // rounding as 1.5.
    const std::int64_t speed_mm = std::max<std::int64_t>(round_half_away(length), 0);
    r.speed = std::to_string(round_half_away(static_cast<double>(speed_mm) / 1000.0));

    r.pitch = signed_padded(milli_to_whole(aircraft->attitude.pitch));
    r.roll = signed_padded(milli_to_whole(aircraft->attitude.roll));
    const std::int32_t z = v.z;
    // The sign comes from the raw value and the digits from its magnitude, so -400 shows "-0" and
    // 400 shows "+0". Negating after the conversion to float keeps the lowest 32-bit value from
    // overflowing.
    r.vertical_speed = z >= 0 ? "+" + std::to_string(round_half_away(static_cast<float>(z) / 1000.0f))
                              : "-" + std::to_string(round_half_away(-static_cast<float>(z) / 1000.0f));
    r.height = height_text(aircraft->height_above_ground_mm);
    return r;
}

Result draw_readouts_strip(Canvas& canvas, const LayoutContext& layout, const Readouts& readouts) {
    const std::int32_t strip_w = layout(SCREEN_WIDTH) + layout(RAIL_OFFSET_X);
    if (auto r = fill(canvas, Rect{0, 0, strip_w, layout(SPACE_16)}, colors::strip_fill); !r) return r;
    if (auto r = line(canvas, {0, layout(SPACE_15)}, {layout(SCREEN_WIDTH) + layout(RAIL_GAP_OFFSET_X), layout(SPACE_15)},
                      colors::rule);
        !r)
        return r;
    // Pointers avoid copying the strings; they stay valid because the readouts outlive this call.
    const std::pair<std::string_view, const std::string*> pairs[] = {
        {"HDG", &readouts.heading}, {"SPD", &readouts.speed},          {"PIT", &readouts.pitch},
        {"ROL", &readouts.roll},    {"VSI", &readouts.vertical_speed}, {"AGL", &readouts.height},
    };
    // Matched to the pairs by index, so a new readout needs its colour at the same position.
    const Color value_colors[] = {colors::light_blue, colors::light_blue, colors::value,
                                  colors::value,      colors::value,      colors::green};
    // Fixed pixels at every render target.
    std::int32_t x = 8;
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        auto end = draw_label_value(canvas, x, 3, pairs[i].first, *pairs[i].second, value_colors[i],
                                    layout.text_scale_large());
        if (!end) return std::unexpected(end.error());
        // There are no fixed columns: a value that ends at 60 puts the next label at 72, so a
        // longer value shifts everything after it.
        x = *end + 12;
    }
    return {};
}

Result draw_key_strip(Canvas& canvas, const LayoutContext& layout) {
    const std::int32_t strip_w = layout(SCREEN_WIDTH) + layout(RAIL_OFFSET_X);
    const std::int32_t top = layout(SCREEN_HEIGHT) + layout(OFFSET_MINUS_14);
    if (auto r = fill(canvas, Rect{0, top, strip_w, layout(SPACE_14)}, colors::strip_fill); !r) return r;
    if (auto r = line(canvas, {0, top}, {layout(SCREEN_WIDTH) + layout(RAIL_GAP_OFFSET_X), top}, colors::rule); !r)
        return r;
    const std::int32_t scale = layout.text_scale();
    const std::int32_t room = strip_w - text::text_width(key_strip_text, scale);
    // The left margin shrinks before the text is cut: with a margin metric of 8, room of 100 gives
    // 8 and room of 5 gives 5. Negative room starts the text at 0, so its beginning stays visible.
    const std::int32_t x = room < 0 ? 0 : std::min(room, layout(SPACE_8));
    const std::int32_t y = top + (layout(SPACE_14) - 7 * scale) / 2;
    return text_at(canvas, x, y, key_strip_text, colors::label, scale);
}

Result draw_prompt(Canvas& canvas, const LayoutContext& layout, Prompt prompt) {
    if (prompt == Prompt::none) return {};
    const std::string_view message = prompt == Prompt::respawn ? "PRESS R TO RESPAWN" : "PRESS I FOR IGNITION";
    const std::int32_t scale = 2 * layout.text_scale_large();
    const std::int32_t x = (layout(SCREEN_WIDTH) - text::text_width(message, scale)) / 2;
    // The text is seven rows at twice the large scale, 14 times that scale high, so its bottom
    // edge rests on the line a quarter of the screen's width down.
    const std::int32_t y = layout(QUARTER_SCREEN_WIDTH) - 14 * layout.text_scale_large();
    const std::pair<std::int32_t, std::int32_t> halo[] = {{-1, 0}, {1, 0}};
    return text::draw_additive_text(canvas, x, y, message, Color::argb(0xD8FFB848), scale, halo,
                                    Color::argb(0x28FF7E20));
}

}  // namespace zorv_client::hud
