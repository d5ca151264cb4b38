// Records the project's own demo replay: two aircraft fly a scripted sortie
// in the real simulation over the development bundle's terrain (take-off,
// turns, a gun run on the wingman, a bomb run on the forward airfield), and
// every tick becomes a recorded frame as the game server would write it.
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
