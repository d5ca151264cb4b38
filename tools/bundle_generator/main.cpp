// Writes the project's development asset bundle (bundles/runtime):
//
//     bundle_generator <output folder> [--terrain-density N]
//
// N samples the same land N x N times as densely (default 1: 257 x 257
// samples at 125 m); the committed bundle is the default.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "tools/bundle_generator/development_bundle.hpp"

int main(int argc, char** argv) {
    bundle_generator::BundleOptions options;
    const char* out = nullptr;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--terrain-density" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.terrain_density);
            usable = error == std::errc() && end == value.data() + value.size();
        } else if (!out && !arg.starts_with("--")) {
            out = argv[i];
        } else {
            usable = false;
        }
    }
    if (!out || !usable) {
        std::fprintf(stderr, "usage: bundle_generator <output folder> [--terrain-density N]\n");
        return 2;
    }
    if (auto written = bundle_generator::write_development_bundle(out, options); !written) {
        std::fprintf(stderr, "bundle_generator: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
