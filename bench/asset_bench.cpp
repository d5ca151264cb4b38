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

}  // namespace

BENCHMARK_MAIN();
