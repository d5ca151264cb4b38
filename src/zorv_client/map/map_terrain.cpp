/*
 * Paints the ground of the map by looking up the terrain material at a grid of world points, one
 * per viewport pixel. One path draws each point directly and keeps nothing; the other fills a
 * pixel buffer, in bands that may be spread over threads, and puts it on the canvas as written
 * rows or through a texture. A key of world, viewport, centre and scale tells whether the kept
 * picture still fits. It is cleared before a rebuild and set again only once the picture is on the
 * canvas, so a failure in between makes the next frame rebuild.
 */
#include "zorv_client/map/map_terrain.hpp"

#include <algorithm>

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::map {

namespace {

using Clock = std::chrono::steady_clock;

// The colour of each material range when the palette has no entry for it.
std::uint32_t fallback_material_color(std::uint8_t index) {
    // The bounds are tested in rising order, so each line covers only what the earlier ones left:
    // index 100 fails the first two tests and takes the third colour.
    if (index < 48) return 0xFF2A4E2A;
    if (index < 96) return 0xFF485E30;
    if (index < 112) return 0xFF605230;
    if (index < 128) return 0xFF23527A;
    if (index < 176) return 0xFF58624A;
    return 0xFF424840;
}

// The world points sampled for the pixels of one viewport: column c of
// row r shows (x0 + c x scale, row_y(r)), every step saturating.
struct SampleGrid {
    std::int32_t x0 = 0;
    std::int32_t scale = 1;
    std::int32_t centre_y = 0;
    std::int32_t half_height = 0;

    // Column 0 lies half a viewport left of the centre: with a width of 640 and a scale of 100,
    // `x0` is the centre minus 32000 and column 320 falls on the centre.
    explicit SampleGrid(const MapProjection& p)
        : x0(saturating_add(p.centre.x, saturating_mul(-(p.viewport.w / 2), p.scale))),
          scale(p.scale),
          centre_y(p.centre.y),
          half_height(p.viewport.h / 2) {}

    std::int32_t row_y(std::int32_t row) const {
        // Subtracted because rows count downwards while world y grows upwards. With a height of
        // 480, row 0 lies 240 steps above the centre and row 240 on it.
        return saturating_sub(centre_y, saturating_mul(row - half_height, scale));
    }
};

// A negative extent becomes zero here; a plain cast would turn it into a huge unsigned size.
std::uint32_t dimension(std::int32_t v) { return v > 0 ? static_cast<std::uint32_t>(v) : 0; }

std::expected<MapTerrainStats, std::string> draw_immediate(Canvas& canvas, const zorv_assets::CanonicalWorld& world,
                                                           const MapProjection& projection) {
    const auto start = Clock::now();
    const Rect& v = projection.viewport;
    const SampleGrid grid(projection);
    for (std::int32_t row = 0; row < v.h; ++row) {
        const auto y = static_cast<float>(grid.row_y(row));
        // Stepped with a saturating addition along the row, which visits the sample points without
        // a product per pixel.
        std::int32_t x = grid.x0;
        for (std::int32_t column = 0; column < v.w; ++column) {
            const auto index = world.terrain_map_material_index_at(static_cast<float>(x), y);
            // `index` is tested for presence, not for its value: material 0 still gets its own
            // colour.
            const std::uint32_t color = index ? map_material_color(world.palette_rgb24, *index) : map_outside_color;
            canvas.set_draw_color(canvas::Color::argb(color));
            if (auto r = canvas.draw_point(clamped_point(std::int64_t{v.x} + column, std::int64_t{v.y} + row)); !r)
                return std::unexpected(r.error());
            x = saturating_add(x, grid.scale);
        }
    }
    MapTerrainStats stats;
    stats.raster = Clock::now() - start;
    stats.pixels = dimension(v.w) * dimension(v.h);
    return stats;
}

}  // namespace

MapTerrainRenderer map_terrain_renderer_from_env(const Environment& environment) {
    const auto value = environment.text("ZORV_MAP_RENDERER");
    if (value && trim_whitespace(*value) == "immediate") return MapTerrainRenderer::immediate;
    return MapTerrainRenderer::texture;
}

std::string_view map_terrain_renderer_name(MapTerrainRenderer renderer) {
    return renderer == MapTerrainRenderer::immediate ? "immediate" : "texture";
}

std::uint32_t map_material_color(std::span<const zorv_assets::Rgb24> palette, std::uint8_t index) {
    if (index < palette.size()) {
        const auto& [r, g, b] = palette[index];
        // Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: the entry (0x12, 0x34,
        // 0x56) gives 0xFF123456.
        return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | std::uint32_t{b};
    }
    return fallback_material_color(index);
}

std::expected<Nanoseconds, std::string> MapRasterBuffer::put_on_canvas(Canvas& canvas, Rect viewport) {
    // Nothing to show counts as success, so a viewport without area does not end the map frame
    // with an error.
    if (size_.width == 0 || size_.height == 0 || pixels_.empty()) return Nanoseconds{0};
    const std::size_t expected = std::size_t{size_.width} * size_.height;
    if (pixels_.size() < expected) {
        return std::unexpected("map raster buffer too small: expected " + std::to_string(expected) + ", got " +
                               std::to_string(pixels_.size()));
    }
    const auto start = Clock::now();
    // The picture is opaque and drawn 1:1: where the canvas can, its rows
    // are written in place of a texture's upload and copy. A texture kept
    // from before would show an older picture: it goes.
    if (canvas.write_pixels(std::span<const std::uint32_t>(pixels_.data(), expected), size_.width, viewport)) {
        // Without a texture, a later cache hit comes back through this function and puts the kept
        // pixels out again.
        if (texture_.valid()) canvas.destroy_texture(texture_);
        texture_ = {};
        return Clock::now() - start;
    }
    if (!texture_.valid()) {
        auto created = canvas.create_texture(canvas::TextureAccess::streaming, size_.width, size_.height);
        if (!created) return std::unexpected(created.error());
        // The new texture is stored only after its blend mode is set; on failure it is destroyed
        // here, since no member would hold it for a later clean-up.
        if (auto r = canvas.set_texture_blend_mode(*created, canvas::BlendMode::none); !r) {
            canvas.destroy_texture(*created);
            return std::unexpected(r.error());
        }
        texture_ = *created;
    }
    // The update relies on the texture having the size of the picture: `draw_map_terrain` drops
    // the texture whenever that size changes.
    if (auto r = canvas.update_texture(texture_, std::nullopt, pixels_, size_.width); !r)
        return std::unexpected(r.error());
    if (auto r = canvas.copy_texture(texture_, std::nullopt, viewport); !r) return std::unexpected(r.error());
    return Clock::now() - start;
}

void MapRasterBuffer::invalidate(Canvas& canvas) {
    if (texture_.valid()) canvas.destroy_texture(texture_);
    texture_ = {};
    raster_key_.reset();
    color_table_key_.reset();
    size_ = {};
    // `clear` keeps the vector's capacity, so rebuilding at the same or a smaller size needs no
    // new pixel memory.
    pixels_.clear();
}

std::expected<MapTerrainStats, std::string> draw_map_terrain(Canvas& canvas, MapRasterBuffer& buffer,
                                                             const zorv_assets::CanonicalWorld& world,
                                                             std::string_view world_id,
                                                             const MapProjection& projection,
                                                             MapTerrainRenderer renderer, ItemRunner* rows) {
    // Leaves before the buffer is touched, so the cache counters stay zero and a kept picture and
    // its key remain as they were.
    if (renderer == MapTerrainRenderer::immediate) return draw_immediate(canvas, world, projection);

    const Rect& v = projection.viewport;
    MapTerrainStats stats;
    auto& key = buffer.raster_key_;
    // The key holds all that fixes the sample points, so moving the centre by a single unit is
    // enough for a rebuild.
    if (key && key->viewport == v && key->centre == projection.centre && key->scale == projection.scale &&
        key->world_id == world_id) {
        // The kept picture again: the texture's copy (a texture holds the
        // kept picture), else written or uploaded as a new one would be.
        const auto start = Clock::now();
        if (buffer.texture_.valid()) {
            if (auto r = canvas.copy_texture(buffer.texture_, std::nullopt, v); !r) return std::unexpected(r.error());
        } else if (auto r = buffer.put_on_canvas(canvas, v); !r) {
            // A failed upload may leave a texture the key cannot vouch for.
            key.reset();
            return std::unexpected(r.error());
        }
        stats.cache_blit = Clock::now() - start;
        stats.cache_hits = 1;
        return stats;
    }
    key.reset();

    // Only the id is compared, so the palette must stay the same for as long as a world keeps its
    // id. The table has an entry for each value of a byte, which settles the palette fallback once
    // per world instead of once per pixel.
    if (buffer.color_table_key_ != world_id) {
        for (std::size_t i = 0; i < buffer.color_table_.size(); ++i)
            buffer.color_table_[i] = map_material_color(world.palette_rgb24, static_cast<std::uint8_t>(i));
        buffer.color_table_key_ = std::string(world_id);
    }

    const auto start = Clock::now();
    const canvas::Size size{dimension(v.w), dimension(v.h)};
    // A moved centre or a new scale keeps the texture and overwrites its content; only another
    // size discards it.
    if (buffer.size_ != size) {
        if (buffer.texture_.valid()) canvas.destroy_texture(buffer.texture_);
        buffer.texture_ = {};
        buffer.size_ = size;
    }
    const std::size_t width = size.width;
    buffer.pixels_.resize(width * size.height, 0);
    const SampleGrid grid(projection);
    // Built once, before the first band, and then shared by them all. `buffer.columns_` is lent to
    // it and must be left alone until the bands are done.
    const TerrainRowSampler sampler(world, grid.x0, grid.scale, width, buffer.columns_);
    // Each band of rows writes only its own rows of the picture.
    constexpr std::uint32_t band_rows = 32;
    // Rounded up so that a partial band counts: 100 rows make (100 + 31) / 32 = 4 bands, the last
    // one cut to 4 rows by the `min` below. A height of zero makes none.
    const std::size_t bands = (std::size_t{size.height} + band_rows - 1) / band_rows;
    auto sample_band = [&](std::size_t band) {
        const auto first = static_cast<std::uint32_t>(band * band_rows);
        const std::uint32_t end = std::min(size.height, first + band_rows);
        for (std::uint32_t row = first; row < end; ++row) {
            const std::span<std::uint32_t> out(buffer.pixels_.data() + std::size_t{row} * width, width);
            sampler.sample_row(grid.row_y(static_cast<std::int32_t>(row)), buffer.color_table_, map_outside_color, out);
        }
    };
    if (rows) {
        // Every band has to be finished when `run` returns: the lambda refers to locals of this
        // call, and the pixels are read right afterwards.
        rows->run(bands, sample_band);
    } else {
        for (std::size_t band = 0; band < bands; ++band) sample_band(band);
    }
    stats.raster = Clock::now() - start;

    auto uploaded = buffer.put_on_canvas(canvas, v);
    if (!uploaded) return std::unexpected(uploaded.error());
    stats.upload = *uploaded;
    key = MapRasterKey{std::string(world_id), v, projection.centre, projection.scale};
    stats.cache_misses = 1;
    stats.pixels = size.width * size.height;
    return stats;
}

}  // namespace zorv_client::map
