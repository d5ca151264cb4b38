#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"

namespace zorv_client::view3d::testing {

namespace {

constexpr std::uint32_t samples = 65;

bool lake_cell(std::uint32_t i, std::uint32_t j) { return i >= 36 && i <= 41 && j >= 36 && j <= 41; }

}  // namespace

std::int32_t synthetic_terrain_height_sample(std::uint32_t i, std::uint32_t j) {
    std::int32_t h = 0;
    if (j > 44) h += std::min<std::int32_t>(static_cast<std::int32_t>(j - 44) * 100'000, 800'000) +
                     static_cast<std::int32_t>((i * 37 + j * 11) % 5) * 10'000;
    if (i > 48) h += static_cast<std::int32_t>(i - 48) * 30'000;
    if (i < 26 && j < 26) h += static_cast<std::int32_t>((i * 53 + j * 29) % 7) * 20'000;
    return h;
}

zorv_assets::CanonicalWorld synthetic_terrain_world() {
    zorv_assets::CanonicalWorld world;
    world.profile_id = "synthetic";
    auto& d = world.definition;
    d.schema_version = "1";
    d.world_id = "synthetic_terrain";
    d.terrain.width = samples;
    d.terrain.height = samples;
    d.terrain.cell_size_mm = terrain_world_cell_mm;
    d.terrain.world_x_bias_mm = 16'000'000;
    d.terrain.world_y_bias_mm = 16'000'000;
    d.terrain.sample_format = "i32_le";
    d.presentation.projection_center_px = {320, 240};
    d.presentation.projection_scale_px = {480, 480};
    d.presentation.near_band_max_mm = 2'000'000;
    d.presentation.mid_band_max_mm = 8'000'000;
    d.presentation.far_band_max_mm = 24'000'000;

    world.height_samples.resize(samples * samples);
    world.tri_byte_a.resize(samples * samples);
    world.tri_byte_b.resize(samples * samples);
    world.diagonal_selector.resize(samples * samples);
    for (std::uint32_t j = 0; j < samples; ++j) {
        for (std::uint32_t i = 0; i < samples; ++i) {
            const std::size_t index = j * samples + i;
            world.height_samples[index] = synthetic_terrain_height_sample(i, j);
            std::uint8_t material = terrain_world_plain_material;
            if (i >= 32 && j < 32) material = terrain_world_quadrant_material;
            if (j >= 44) material = terrain_world_ridge_material;
            world.tri_byte_a[index] = material;
            world.tri_byte_b[index] = material;
            if (lake_cell(i, j)) {
                world.tri_byte_a[index] = 121;
                world.tri_byte_b[index] = (i == 41 && j == 41) ? terrain_world_plain_material : 121;
            }
            world.diagonal_selector[index] = (i + 2 * j) % 5 == 0 ? 1 : 0;
        }
    }

    world.palette_rgb24.resize(256);
    for (std::uint32_t i = 0; i < 256; ++i) {
        world.palette_rgb24[i] = {static_cast<std::uint8_t>(60 + (i * 7) % 100),
                                  static_cast<std::uint8_t>(90 + (i * 11) % 110),
                                  static_cast<std::uint8_t>(40 + (i * 3) % 60)};
    }
    for (std::uint32_t k = 0; k <= 5; ++k) {
        world.palette_rgb24[121 + k] = {static_cast<std::uint8_t>(30 + 8 * k), static_cast<std::uint8_t>(70 + 10 * k),
                                        static_cast<std::uint8_t>(150 + 12 * k)};
    }
    for (std::uint32_t i = 224; i < 256; ++i) {
        const std::uint32_t k = i - 224;
        world.palette_rgb24[i] = {static_cast<std::uint8_t>(90 + 3 * k), static_cast<std::uint8_t>(140 + 2 * k),
                                  static_cast<std::uint8_t>(230 - k)};
    }

    zorv_assets::FieldFlatteningPlan pad;
    pad.reference_x_mm = -5'000'000;
    pad.reference_y_mm = -5'000'000;
    pad.center_x_mm = -5'000'000;
    pad.center_y_mm = -5'000'000;
    pad.half_extent_x_mm = 750'000;
    pad.half_extent_y_mm = 400'000;
    pad.falloff_mm = 300'000;
    world.field_flattening_plans.push_back(pad);
    return world;
}

}  // namespace zorv_client::view3d::testing
