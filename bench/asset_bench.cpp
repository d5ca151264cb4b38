// Asset bundle figures: the payload hash of a 200 MB bundle (the whole
// validation chain, which reads and digests every declared file) against
// `sha256sum` over the same files; terrain height queries per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_assets/sha256.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int payload_files = 50;
constexpr std::size_t payload_file_bytes = 4u << 20;  // 50 x 4 MiB = 200 MiB

// A bundle of random files, made once per run and removed at exit.
class PayloadBundle {
public:
    PayloadBundle() {
        root_ = fs::temp_directory_path() / ("zorv_asset_bench_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "data");
        std::mt19937_64 random(42);
        std::vector<std::uint8_t> bytes(payload_file_bytes);
        std::string assets;
        for (int i = 0; i < payload_files; ++i) {
            for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                std::uint64_t r = random();
                std::memcpy(bytes.data() + k, &r, 8);
            }
            std::string name = "data/blob_" + std::to_string(i) + ".bin";
            std::ofstream(root_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            files_ += " " + (root_ / name).string();
            assets += std::string(i ? "," : "") + R"({"asset_id":"blob_)" + std::to_string(i) +
                      R"(","category":"data","kind":"bin","status":"resolved","files":[{"role":"blob","path":")" + name +
                      R"(","format":"bin","sha256":")" + zorv_assets::sha256_hex(bytes) + "\"}]}";
        }
        std::ofstream(root_ / "manifest.json")
            << R"({"schema_version":"1","bundle_id":"bench","bundle_version":"1","generated_at_utc":"t",)"
            << R"("asset_root":"assets","assets":[)" << assets << "]}";
    }
    ~PayloadBundle() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    const std::string& file_list() const { return files_; }

private:
    fs::path root_;
    std::string files_;
};

const PayloadBundle& payload_bundle() {
    static PayloadBundle bundle;
    return bundle;
}

void BM_PayloadHash200MB(benchmark::State& state) {
    zorv_assets::AssetBundleLocator locator(payload_bundle().root());
    for (auto _ : state) {
        auto hash = zorv_assets::compute_bundle_payload_sha256_hex(locator);
        if (!hash) {
            state.SkipWithError(hash.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * payload_files *
                            static_cast<std::int64_t>(payload_file_bytes));
}
BENCHMARK(BM_PayloadHash200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_Sha256sum200MB(benchmark::State& state) {
    std::string command = "sha256sum" + payload_bundle().file_list() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * payload_files *
                            static_cast<std::int64_t>(payload_file_bytes));
}
BENCHMARK(BM_Sha256sum200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// A 1025 x 1025 grid of rolling hills with mixed diagonals and eight
// airfield pads, queried along a sweep that covers the whole grid.
zorv_assets::CanonicalWorld bench_world() {
    zorv_assets::CanonicalWorld world;
    auto& t = world.definition.terrain;
    t.width = t.height = 1025;
    t.cell_size_mm = 100'000;
    t.world_x_bias_mm = t.world_y_bias_mm = 51'200'000;
    world.height_samples.resize(std::size_t{1025} * 1025);
    world.diagonal_selector.resize(world.height_samples.size());
    world.tri_byte_a.resize(world.height_samples.size());
    world.tri_byte_b.resize(world.height_samples.size());
    std::mt19937 random(7);
    for (std::size_t i = 0; i < world.height_samples.size(); ++i) {
        world.height_samples[i] = static_cast<std::int32_t>(random() % 400'000);
        world.diagonal_selector[i] = static_cast<std::uint8_t>(random() & 1);
    }
    for (int f = 0; f < 8; ++f) {
        zorv_assets::WorldFieldDefinition field;
        field.field_id = "field_" + std::to_string(f);
        field.center_mm = {-40'000'000 + f * 10'000'000, 20'000'000 - f * 5'000'000};
        field.detail_half_extents_mm = zorv_assets::Pair32{1'500'000, 800'000};
        world.definition.fields.push_back(field);
    }
    world.populate_field_flattening_plans(nullptr);
    return world;
}

void BM_TerrainHeightQueries1025(benchmark::State& state) {
    const auto world = bench_world();
    const float span = 102'400'000.0f;
    const float origin = -51'200'000.0f;
    std::uint32_t i = 0;
    for (auto _ : state) {
        // A low-discrepancy walk over the grid.
        float x = origin + span * static_cast<float>((i * 2654435761u) >> 8) / 16777216.0f;
        float y = origin + span * static_cast<float>((i * 2246822519u) >> 8) / 16777216.0f;
        benchmark::DoNotOptimize(world.terrain_height_mm_at(x, y));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TerrainHeightQueries1025);

void BM_TerrainMaterialQueries1025(benchmark::State& state) {
    const auto world = bench_world();
    std::uint32_t i = 0;
    for (auto _ : state) {
        float x = -51'200'000.0f + 102'400'000.0f * static_cast<float>((i * 2654435761u) >> 8) / 16777216.0f;
        float y = -51'200'000.0f + 102'400'000.0f * static_cast<float>((i * 2246822519u) >> 8) / 16777216.0f;
        benchmark::DoNotOptimize(world.terrain_map_material_index_at(x, y));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TerrainMaterialQueries1025);

}  // namespace

BENCHMARK_MAIN();
