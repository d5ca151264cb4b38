// The development bundle's forward cockpit art against the instruments the
// client draws over it: at every render target each instrument, drawn by
// the client's own panel code with the bundle's glyph sheets, lies on one
// plain colour of each aircraft type's frame image (inside a recess, clear
// of rims, needles and edges), and no instrument covers another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "support/development_bundle.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/view3d/cockpit/cockpit_instruments.hpp"

namespace {

using recording_canvas::RecordingCanvas;
using recording_canvas::target_sizes;
namespace state = zorv_client::state;
namespace view3d = zorv_client::view3d;
namespace assets = zorv_client::assets;

// The panel's readouts at their widest and in each of their forms: slow
// and fast, low and high, every readout of the display, every autopilot
// mode, a full and an empty bomb load.
struct PanelCase {
    const char* name;
    std::int32_t speed_mm_s;
    std::int32_t height_mm;
    std::uint16_t ammo;
    std::uint8_t bombs;
    std::uint8_t autopilot;
    enum Display { damage_state, damage_taken, hits_scored, skull_open, skull_closed } display;
};

constexpr PanelCase panel_cases[] = {
    {"slow, low, full load, level", 20'000, 0, 650, 4, 0, PanelCase::damage_state},
    {"fast, high, damage taken, climb", 446'800, 2'000'000'000, 650, 0, 1, PanelCase::damage_taken},
    {"hits scored, orbit", 200'000, 300'000'000, 8, 2, 2, PanelCase::hits_scored},
    {"skull open", 100'000, 30'000'000, 650, 1, 0, PanelCase::skull_open},
    {"skull closed", 100'000, 30'000'000, 650, 3, 1, PanelCase::skull_closed},
};

constexpr std::uint32_t panel_tick = 10'000;

state::ClientState panel_client(const PanelCase& c) {
    state::ClientState client("pilot", "test", "/nonexistent");
    zorv_protocol::AircraftSnapshot me;
    me.aircraft_id = "me";
    me.pilot_id = "pilot-me";
    me.is_spawned = true;
    me.linear_velocity = {c.speed_mm_s, 0, 0};
    me.height_above_ground_mm = c.height_mm;
    me.fuel_remaining_milli = 100'000;
    me.primary_ammo_remaining = c.ammo;
    me.bombs_remaining = c.bombs;
    me.status.smoke_present = true;  // "DMG SMK", the widest state
    client.aircraft.insert_or_assign("me", me);
    zorv_protocol::SessionMemberSnapshot member;
    member.player_id = "me";
    member.callsign = "me";
    member.aircraft_id = "me";
    client.members.insert_or_assign("me", member);
    client.local_player_id = "me";
    client.tick = panel_tick;
    const auto feedback = [](state::DamageFeedbackDirection direction) {
        return state::DamageFeedback{999, panel_tick - 10, 0, direction};
    };
    if (c.display == PanelCase::damage_taken)
        client.incoming_damage_feedback = feedback(state::DamageFeedbackDirection::Incoming);
    if (c.display == PanelCase::hits_scored)
        client.outgoing_damage_feedback = feedback(state::DamageFeedbackDirection::Outgoing);
    if (c.display == PanelCase::skull_open) client.damage_feedback_tick = panel_tick - 30;
    if (c.display == PanelCase::skull_closed) client.damage_feedback_tick = panel_tick;
    return client;
}

// A filled rectangle of the viewport, its four values 16 bits each.
std::uint64_t rect_key(const zorv_client::canvas::Rect& r) {
    const auto bits = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    return bits(r.x) << 48 | bits(r.y) << 32 | bits(r.w) << 16 | bits(r.h);
}

// The instruments by the tick of their appearance after power-up.
const std::map<std::uint32_t, std::string> instrument_names{
    {0, "power-up rings"},  {19, "power indicator"}, {21, "fuel gauge"},      {31, "autopilot icon"},
    {32, "compass"},        {38, "speed label"},     {40, "speed readout"},   {44, "altitude label"},
    {46, "altitude readout"}, {56, "display"},       {62, "gun ammunition"},  {64, "cartridge icon"},
    {70, "bomb load"}};

// Where the instruments lie on a viewport of `size` at the origin, over
// every case: for each screen pixel, the instruments drawn there as bits
// of a mask (bit i for the i-th of instrument_names). The instruments power
// up one after another: what is first drawn at an instrument's tick of
// appearance is that instrument's.
struct PanelPlaces {
    zorv_client::canvas::Size size;
    std::vector<std::uint32_t> masks;  // per pixel, rows from the top
};

PanelPlaces instrument_places(const assets::CockpitGlyphAssets& glyphs, zorv_client::canvas::Size size) {
    const view3d::ViewportRect viewport{0, 0, size.width, size.height};
    PanelPlaces places{size, std::vector<std::uint32_t>(std::size_t{size.width} * size.height, 0)};
    const auto draw = [&](state::ClientState& client, std::uint8_t autopilot, std::uint32_t elapsed) {
        client.cockpit_power_on_tick = panel_tick - elapsed;
        RecordingCanvas canvas(size);
        EXPECT_TRUE(view3d::draw_cockpit_instruments(canvas, viewport, client, glyphs, autopilot));
        std::vector<zorv_client::canvas::Rect> rects;
        for (const auto& fill : canvas.fills()) rects.push_back(fill.rect);
        return rects;
    };
    for (const PanelCase& c : panel_cases) {
        SCOPED_TRACE(c.name);
        state::ClientState client = panel_client(c);
        std::unordered_set<std::uint64_t> before;
        std::uint32_t bit = 0;
        for (const auto& [appearance, name] : instrument_names) {
            const auto now = draw(client, c.autopilot, appearance);
            std::size_t added = 0;
            for (const auto& [x, y, w, h] : now) {
                if (before.contains(rect_key({x, y, w, h}))) continue;
                ++added;
                for (std::int32_t py = std::max(y, 0); py < std::min<std::int64_t>(std::int64_t{y} + h, size.height); ++py)
                    for (std::int32_t px = std::max(x, 0); px < std::min<std::int64_t>(std::int64_t{x} + w, size.width); ++px)
                        places.masks[static_cast<std::size_t>(py) * size.width + static_cast<std::size_t>(px)] |= 1u << bit;
            }
            EXPECT_GT(added, 0u) << name << " appears " << appearance << " ticks after power-up";
            for (const auto& rect : now) before.insert(rect_key(rect));
            ++bit;
        }
        for (const auto& rect : draw(client, c.autopilot, 200))
            EXPECT_TRUE(before.contains(rect_key(rect))) << "a fill of no instrument at " << rect.x << "," << rect.y;
    }
    return places;
}

// The frame image's RGBA values (0xRRGGBBAA) under each instrument: each
// screen pixel shows the image's pixels its footprint covers when the
// image is stretched over the viewport.
std::vector<std::set<std::uint32_t>> art_under(const assets::RgbaImage& art, const PanelPlaces& places) {
    std::vector<std::set<std::uint32_t>> values(instrument_names.size());
    std::vector<std::optional<std::uint32_t>> last(instrument_names.size());
    const auto span = [](std::int64_t at, std::uint32_t screen, std::uint32_t image) {
        const std::int64_t first = at * image / screen;
        const std::int64_t last = ((at + 1) * image + screen - 1) / screen - 1;
        return std::pair{first, std::min<std::int64_t>(last, image - 1)};
    };
    for (std::size_t i = 0; i < places.masks.size(); ++i) {
        const std::uint32_t mask = places.masks[i];
        if (mask == 0) continue;
        const auto [x0, x1] = span(static_cast<std::int64_t>(i % places.size.width), places.size.width, art.width);
        const auto [y0, y1] = span(static_cast<std::int64_t>(i / places.size.width), places.size.height, art.height);
        for (std::int64_t ay = y0; ay <= y1; ++ay)
            for (std::int64_t ax = x0; ax <= x1; ++ax) {
                const std::uint8_t* p = &art.pixels[(static_cast<std::size_t>(ay) * art.width + ax) * 4];
                const std::uint32_t value =
                    std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
                for (std::size_t bit = 0; bit < values.size(); ++bit)
                    if (mask >> bit & 1u && last[bit] != value) {
                        values[bit].insert(value);
                        last[bit] = value;
                    }
            }
    }
    return values;
}

TEST(CockpitOverlayArt, EveryInstrumentLiesOnOnePlainColourAtEveryRenderTarget) {
    const assets::ClientRenderAssets& bundle = zorv_client::testing::development_bundle_assets();
    ASSERT_TRUE(bundle.cockpit_glyphs.has_value());
    std::vector<std::string> names;
    for (const auto& [appearance, name] : instrument_names) names.push_back(name);
    for (std::uint8_t target = 0; target < 4; ++target) {
        const auto size = target_sizes[target];
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const PanelPlaces places = instrument_places(*bundle.cockpit_glyphs, size);

        for (const auto& [profile_id, profile] : bundle.aircraft_profiles) {
            SCOPED_TRACE(profile_id);
            ASSERT_TRUE(profile.overlay_forward.has_value());
            const auto* art = std::get_if<assets::RgbaImage>(&*profile.overlay_forward);
            ASSERT_NE(art, nullptr) << "the forward frame image is drawn from its PNG";
            const auto values = art_under(*art, places);
            for (std::size_t bit = 0; bit < values.size(); ++bit) {
                EXPECT_EQ(values[bit].size(), 1u) << names[bit] << " lies on " << values[bit].size()
                                                  << " colours of the frame image";
                if (!values[bit].empty()) {
                    EXPECT_EQ(*values[bit].begin() & 0xFF, 0xFFu) << names[bit] << " lies on a see-through colour";
                }
            }
        }
        std::set<std::uint32_t> shared;
        for (std::uint32_t mask : places.masks)
            if (mask & (mask - 1)) shared.insert(mask);
        for (std::uint32_t mask : shared) {
            std::string which;
            for (std::size_t bit = 0; bit < names.size(); ++bit)
                if (mask >> bit & 1u) which += " [" + names[bit] + "]";
            ADD_FAILURE() << "instruments drawn over each other:" << which;
        }
    }
}

}  // namespace
