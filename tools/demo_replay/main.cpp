// demo_replay: writes the demo replay bundle.
//
//   demo_replay [--bundle-root DIR] [--out DIR] [--trace]
//
// The sortie is flown over the asset bundle at DIR (default
// bundles/runtime), whose bundle id the replay names, and written to the
// output folder (default bundles/demo_replay) as "manifest.json" and its
// chunk files. The same bundle always gives the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/demo_replay/recorder.hpp"

int main(int argc, char** argv) {
    std::filesystem::path bundle_root = "bundles/runtime";
    std::filesystem::path out = "bundles/demo_replay";
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--bundle-root" || arg == "--out") && i + 1 < argc) {
            (arg == "--out" ? out : bundle_root) = argv[++i];
        } else if (arg == "--trace") {
            trace = true;
        } else {
            std::fprintf(stderr, "usage: demo_replay [--bundle-root DIR] [--out DIR] [--trace]\n");
            return 2;
        }
    }
    auto recording = demo_replay::record_demo(zorv_assets::AssetBundleLocator(bundle_root), [&](const std::string& line) {
        if (trace) std::printf("%s\n", line.c_str());
    });
    if (!recording) {
        std::fprintf(stderr, "demo_replay: %s\n", recording.error().c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    auto written = zorv_replay::write_bundle(out, "manifest.json", recording->manifest, recording->chunks);
    if (!written) {
        std::fprintf(stderr, "demo_replay: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("demo_replay: wrote %zu chunk files to %s\n", recording->chunks.size(), out.string().c_str());
    return 0;
}
