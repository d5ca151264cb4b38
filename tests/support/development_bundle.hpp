// The render assets of the project's development bundle (bundles/runtime),
// loaded once per test program, its load reports kept off standard error; a
// failed load throws with its message.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "support/source_tree.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"

namespace zorv_client::testing {

inline const assets::ClientRenderAssets& development_bundle_assets() {
    static const assets::ClientRenderAssets loaded = [] {
        zorv_assets::AssetBundleLocator locator(runtime_bundle_dir);
        std::string reports;
        auto assets = assets::load_render_assets(locator, &reports);
        if (!assets) throw std::runtime_error(assets.error().message());
        return std::move(*assets);
    }();
    return loaded;
}

}  // namespace zorv_client::testing
