// The bottom layer of the tactical map: a top-down picture of the terrain
// in which every map pixel takes the colour of the terrain material under
// its sample point. The texture renderer rasterises the viewport into a
// pixel vector, uploads it into one streaming texture and copies that, and
// only copies the kept texture again while nothing that shapes the picture
// has changed; the immediate renderer draws every pixel as a point, every
// frame, keeping nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/item_runner.hpp"
#include "zorv_client/map/map_geometry.hpp"
#include "zorv_client/map/terrain_row_sampler.hpp"

namespace zorv_client::map {

using canvas::Canvas;
using Nanoseconds = std::chrono::nanoseconds;

enum class MapTerrainRenderer : std::uint8_t { texture, immediate };

// Immediate when ZORV_MAP_RENDERER is exactly "immediate" once Unicode
// white space is trimmed from both ends; texture otherwise (also unset or
// not valid UTF-8). Read once at start-up.
MapTerrainRenderer map_terrain_renderer_from_env(const Environment& environment);
// "texture" or "immediate", for the start-up line "map_renderer=".
std::string_view map_terrain_renderer_name(MapTerrainRenderer renderer);

// Pixels outside the terrain grid.
inline constexpr std::uint32_t map_outside_color = 0xFF0A0E18;

// The opaque 0xAARRGGBB colour of a material index: the palette entry when
// the palette has one, else the colour of the index's range.
std::uint32_t map_material_color(std::span<const zorv_assets::Rgb24> palette, std::uint8_t index);

// The terrain fields of the map's statistics.
struct MapTerrainStats {
    Nanoseconds raster{0};
    Nanoseconds upload{0};
    Nanoseconds cache_blit{0};
    std::uint32_t cache_hits = 0;
    std::uint32_t cache_misses = 0;
    std::uint32_t pixels = 0;
};

// What the picture held by a `MapRasterBuffer` shows.
struct MapRasterKey {
    std::string world_id;
    Rect viewport;
    WorldPoint centre;
    std::int32_t scale = 0;
    friend bool operator==(const MapRasterKey&, const MapRasterKey&) = default;
};

// The terrain picture kept from frame to frame: made empty by the frame
// loop before the first frame and lent to every map frame.
class MapRasterBuffer {
public:
    // Puts the pixels onto `viewport`: written in place where the canvas
    // can (and the texture, if any, dropped), else uploaded into the
    // texture (made when missing) and copied; the time taken, or the error
    // text.
    std::expected<Nanoseconds, std::string> put_on_canvas(Canvas& canvas, Rect viewport);
    // After a render-target change: drops the texture, both keys, the size
    // and the pixels, so the next frame rebuilds everything.
    void invalidate(Canvas& canvas);

    canvas::TextureId texture() const { return texture_; }
    const std::optional<MapRasterKey>& raster_key() const { return raster_key_; }
    const std::optional<std::string>& color_table_key() const { return color_table_key_; }
    const std::array<std::uint32_t, 256>& color_table() const { return color_table_; }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    canvas::Size size() const { return size_; }

private:
    friend std::expected<MapTerrainStats, std::string> draw_map_terrain(
        Canvas& canvas, MapRasterBuffer& buffer, const zorv_assets::CanonicalWorld& world, std::string_view world_id,
        const MapProjection& projection, MapTerrainRenderer renderer, ItemRunner* rows);

    canvas::TextureId texture_;
    std::vector<std::uint32_t> pixels_;
    std::array<std::uint32_t, 256> color_table_{};
    std::optional<std::string> color_table_key_;
    std::optional<MapRasterKey> raster_key_;
    canvas::Size size_;
    std::vector<TerrainColumn> columns_;  // working space of the rasterisation
};

// Draws the terrain of `world` (whose id is `world_id`) into the viewport
// of `projection` with the chosen renderer. The texture renderer samples
// its picture in bands of rows on `rows` when given, else on the calling
// thread; the pixels are the same either way.
std::expected<MapTerrainStats, std::string> draw_map_terrain(Canvas& canvas, MapRasterBuffer& buffer,
                                                             const zorv_assets::CanonicalWorld& world,
                                                             std::string_view world_id,
                                                             const MapProjection& projection,
                                                             MapTerrainRenderer renderer, ItemRunner* rows = nullptr);

}  // namespace zorv_client::map
