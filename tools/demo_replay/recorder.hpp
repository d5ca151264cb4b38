// Records the project's own demo replay: one aircraft of each side flies a
// scripted sortie in the real simulation over the development bundle's
// terrain (a take-off, a dogfight with hits, the loser's crash, a bomb run
// with its burst), and every tick becomes a recorded frame as the game
// server would write it. The manifest names the bundle by its id and its
// payload hash.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_replay/bundle_writer.hpp"
#include "zorv_replay/records.hpp"

namespace demo_replay {

struct DemoRecording {
    zorv_replay::ReplayManifest manifest;
    std::vector<zorv_replay::PackedChunk> chunks;
};

// Runs the sortie and packs its frames. `trace`, when given, receives one
// line per aircraft each second of the flight.
std::expected<DemoRecording, std::string> record_demo(const zorv_assets::AssetBundleLocator& bundle,
                                                      const std::function<void(const std::string&)>& trace = {});

}  // namespace demo_replay
