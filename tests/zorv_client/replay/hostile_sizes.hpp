// The sizes of the hostile replay bundles that the tests load and play
// (tools/hostile_replay_bundles), where a sanitizer changes them.
#pragma once

#include <cstddef>

#include "support/sanitizers.hpp"
#include "tools/hostile_replay_bundles/hostile_bundles.hpp"

namespace zorv_client::replay::testing {

// The index pile: a lookup loads it in moments, one scan of the frames per
// entry would take hours. Half of it under a sanitizer.
inline constexpr std::size_t index_pile_frames =
    zorv_client::testing::under_memory_sanitizer ? hostile_replay_bundles::kIndexPileFrames / 2
                                                 : hostile_replay_bundles::kIndexPileFrames;
inline constexpr std::size_t index_pile_entries =
    zorv_client::testing::under_memory_sanitizer ? hostile_replay_bundles::kIndexPileEntries / 2
                                                 : hostile_replay_bundles::kIndexPileEntries;

// The fire storms: enough ticks that twenty frames are drawn while they
// last, few enough to write and load quickly (fewer still under a
// sanitizer, whose client loads them many times slower).
inline constexpr std::size_t fire_storm_ticks = zorv_client::testing::under_memory_sanitizer ? 120 : 300;

// The text of a full frame: as long as the loader takes, a quarter of it
// under a sanitizer.
inline constexpr std::size_t full_frame_bytes = zorv_client::testing::under_memory_sanitizer
                                                    ? hostile_replay_bundles::kMaxFrameTextBytes / 4
                                                    : hostile_replay_bundles::kMaxFrameTextBytes;

}  // namespace zorv_client::replay::testing
