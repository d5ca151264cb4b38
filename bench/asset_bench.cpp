// Asset bundle figures: the payload hash of a 200 MB bundle (the whole
// validation chain, which reads and digests every declared file) against
// `sha256sum` over the same files; terrain height queries per second; and
// how loading the development world's render assets scales: its load time
// and peak heap at its committed size (257 x 257 samples) and at four times
// the sample count (513 x 513 over the same land), the larger against the
// smaller; and building the airfield flattening plans of 1,500
// airfields among 1,500 structures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <new>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_wording.hpp"
#include "tools/bundle_generator/development_bundle.hpp"
#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_assets/world_scale_contract.hpp"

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

// Airfield flattening plans of a crowded world: 1,500 airfields 20 m apart
// (all within a structure's reach of one another), 1,500 structures of
// three parts each among them, and a contract that assigns a layout to
// every airfield by its id.
void BM_FlatteningPlans1500(benchmark::State& state) {
    constexpr int count = 1500;
    zorv_assets::CanonicalWorld world;
    world.definition.terrain.cell_size_mm = 10'000;
    zorv_assets::WorldScaleContractDefinition contract;
    for (int l = 0; l < 3; ++l) {
        zorv_assets::WorldFieldLayoutDefinition layout;
        layout.layout_id = "layout_" + std::to_string(l);
        layout.field_pad_size_mm = {40'000 + 10'000 * l, 30'000};
        contract.layout_families.push_back(layout);
        zorv_assets::WorldFieldLayoutAssignment assignment;
        assignment.assignment_id = "assign_" + std::to_string(l);
        assignment.layout_id = layout.layout_id;
        contract.field_layout_assignments.push_back(assignment);
    }
    std::mt19937 random(11);
    for (int f = 0; f < count; ++f) {
        zorv_assets::WorldFieldDefinition field;
        field.field_id = "field_" + std::to_string(f);
        field.center_mm = {(f % 39) * 20'000 - 390'000, (f / 39) * 20'000 - 390'000};
        field.detail_half_extents_mm = zorv_assets::Pair32{5'000, 3'000};
        contract.field_layout_assignments[static_cast<std::size_t>(f % 3)].field_ids.push_back(field.field_id);
        world.definition.fields.push_back(field);
    }
    for (int c = 0; c < count; ++c) {
        zorv_assets::WorldConstructParentDefinition construct;
        construct.construct_id = "construct_" + std::to_string(c);
        construct.anchor_mm = {static_cast<std::int32_t>(random() % 780'000) - 390'000,
                               static_cast<std::int32_t>(random() % 780'000) - 390'000, 0};
        for (int k = 0; k < 3; ++k) {
            zorv_assets::WorldConstructChildDefinition part;
            part.child_id = "part";
            part.offset_mm = {k * 3'000, -k * 2'000, 0};
            construct.children.push_back(part);
        }
        world.definition.constructs.push_back(construct);
    }
    for (auto _ : state) {
        world.populate_field_flattening_plans(&contract);
        benchmark::DoNotOptimize(world.field_flattening_plans.data());
    }
    state.counters["plans"] = static_cast<double>(world.field_flattening_plans.size());
}
BENCHMARK(BM_FlatteningPlans1500)->Unit(benchmark::kMillisecond);

// The heap held through operator new, and its peak since the last reset.
std::atomic<std::int64_t> heap_held{0};
std::atomic<std::int64_t> heap_peak{0};

void reset_heap_peak() { heap_peak = heap_held.load(); }

// A development bundle of the given terrain density, written once per run
// and removed at exit.
class DensityBundle {
public:
    explicit DensityBundle(std::int32_t density)
        : root_(fs::temp_directory_path() / ("zorv_world_bench_" + std::to_string(::getpid()) + "_" + std::to_string(density))) {
        written_ = bundle_generator::write_development_bundle(root_, {.terrain_density = density}).has_value();
    }
    ~DensityBundle() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    bool written() const { return written_; }

private:
    fs::path root_;
    bool written_ = false;
};

struct LoadFigures {
    double milliseconds = 0;
    double peak_mib = 0;
};

// The figures of each density's load, for the lines printed after the runs.
std::map<std::int64_t, LoadFigures> world_loads;

// Loads the render assets (manifest, world, meshes, overlays, glyphs and
// the scale check) of the development world at density 1 (257 x 257
// samples at 125 m) and 2 (513 x 513 at 62.5 m). Reports the mean load
// time and the peak heap above what was held before the load.
void BM_LoadDevelopmentWorld(benchmark::State& state) {
    const auto density = static_cast<std::int32_t>(state.range(0));
    const DensityBundle bundle(density);
    if (!bundle.written()) {
        state.SkipWithError("the development bundle could not be written");
        return;
    }
    const zorv_assets::AssetBundleLocator locator(bundle.root());
    double total_ms = 0, peak_mib = 0;
    for (auto _ : state) {
        reset_heap_peak();
        const std::int64_t before = heap_held.load();
        const auto start = std::chrono::steady_clock::now();
        std::string reports;
        auto assets = zorv_client::assets::load_render_assets(locator, &reports);
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!assets) {
            state.SkipWithError(assets.error().message().c_str());
            return;
        }
        peak_mib = std::max(peak_mib, static_cast<double>(heap_peak.load() - before) / (1024.0 * 1024.0));
        benchmark::DoNotOptimize(assets);
    }
    const LoadFigures figures{total_ms / static_cast<double>(state.iterations()), peak_mib};
    world_loads[density] = figures;
    const std::int64_t samples = (256 * density + 1);
    state.counters["samples"] = static_cast<double>(samples * samples);
    state.counters["load_ms"] = figures.milliseconds;
    state.counters["peak_MiB"] = figures.peak_mib;
}
BENCHMARK(BM_LoadDevelopmentWorld)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// "development_world 513 x 513 load: 92.8 ms, 1.36x the time of the
// 257 x 257 load of 67.9 ms", and the same of the peak heap.
void print_world_load_scaling() {
    const auto small = world_loads.find(1), large = world_loads.find(2);
    if (small == world_loads.end() || large == world_loads.end()) return;
    using zorv_bench::Unit;
    std::puts(zorv_bench::time_line("development_world 513 x 513 load", Unit::seconds, large->second.milliseconds / 1e3,
                                    "the 257 x 257 load", small->second.milliseconds / 1e3)
                  .c_str());
    constexpr double mib = 1 << 20;
    std::puts(zorv_bench::size_line("development_world 513 x 513 peak heap", Unit::bytes, large->second.peak_mib * mib,
                                    "the 257 x 257 load's peak heap", small->second.peak_mib * mib)
                  .c_str());
}

}  // namespace

// Every allocation of the program is counted, so that the world loads can
// report their peak heap.
void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const auto held = heap_held += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = heap_peak.load();
    while (held > peak && !heap_peak.compare_exchange_weak(peak, held)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    heap_held -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_world_load_scaling();
    benchmark::Shutdown();
    return 0;
}
