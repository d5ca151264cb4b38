/*
 * Checks the count of heap bytes that strings, frames and manifests hold. heap_block_bytes turns a
 * requested size into the block it takes, and held_bytes adds up such blocks for a value and what
 * is nested in it. Expected sums are built from actual capacities, so they follow the library's
 * growth.
 */
#include "zorv_replay/held_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorv_replay {
namespace {

namespace proto = zorv_protocol;

TEST(HeldBytes, HeapBlocksAsTheAllocatorLaysThemOut) {
    // The nonzero sizes follow one rule: add 8, round up to a multiple of 16, take at least 32. So
    // 40 gives 48, while 41 gives 49 and rounds to 64.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 32}, {24, 32}, {25, 48}, {40, 48}, {41, 64},
                                                         {424, 432}, {1000, 1008}};
    for (const auto& [asked, taken] : cases) EXPECT_EQ(heap_block_bytes(asked), taken) << asked;
}

TEST(HeldBytes, ShortTextsLiveInTheirStringLongOnesInABlock) {
    EXPECT_EQ(held_bytes(std::string()), 0u);
    EXPECT_EQ(held_bytes(std::string("c0.json.gz")), 0u);
    std::string long_text(100, 'x');
    // The added byte is the terminating null. After the reserve below the text is still 100 long,
    // yet the larger capacity is what counts.
    EXPECT_EQ(held_bytes(long_text), heap_block_bytes(long_text.capacity() + 1));
    long_text.reserve(1000);
    EXPECT_EQ(held_bytes(long_text), heap_block_bytes(long_text.capacity() + 1));
}

// A frame's lists count by their capacity, and what their elements hold
// counts too; an empty frame holds nothing.
TEST(HeldBytes, AFrameHoldsItsListsAndTheirTexts) {
    ReplayFrame frame{ReplayEventFrame{}};
    auto& events = std::get<ReplayEventFrame>(frame.value);
    events.session_id = "s1";
    EXPECT_EQ(held_bytes(frame), 0u);

    proto::AircraftDespawnedEvent gone;
    gone.aircraft_id = std::string(40, 'a');
    // Room for three with one element stored: the list must count as three elements.
    events.events.reserve(3);
    events.events.push_back(proto::AuthoritativeEvent{gone});
    const std::size_t list = heap_block_bytes(events.events.capacity() * sizeof(proto::AuthoritativeEvent));
    EXPECT_EQ(list, heap_block_bytes(3 * sizeof(proto::AuthoritativeEvent)));
    const std::size_t id = held_bytes(std::get<proto::AircraftDespawnedEvent>(events.events[0].value).aircraft_id);
    EXPECT_EQ(id, heap_block_bytes(41));
    EXPECT_EQ(held_bytes(frame), list + id);

    events.session_id = std::string(64, 's');
    EXPECT_EQ(held_bytes(frame), list + id + held_bytes(events.session_id));

    ReplayFrame keyframe{proto::SessionSnapshot{}};
    auto& aircraft = std::get<proto::SessionSnapshot>(keyframe.value).aircraft;
    // The first aircraft keeps its defaults and adds nothing beyond its slot in the list.
    aircraft.resize(2);
    aircraft[1].aircraft_id = std::string(30, 'k');
    EXPECT_EQ(held_bytes(keyframe), heap_block_bytes(aircraft.capacity() * sizeof(proto::AircraftSnapshot)) +
                                        held_bytes(aircraft[1].aircraft_id));
}

TEST(HeldBytes, AManifestHoldsItsRecords) {
    ReplayManifest manifest;
    EXPECT_EQ(held_bytes(manifest), 0u);
    // Default entries hold no text, so just the list and the label count: 20 letters and the null
    // ask for 21 bytes.
    manifest.keyframes.resize(4);
    manifest.label = std::string(20, 'l');
    EXPECT_EQ(held_bytes(manifest),
              heap_block_bytes(manifest.keyframes.capacity() * sizeof(ReplayKeyframeIndexEntry)) + heap_block_bytes(21));
}

}  // namespace
}  // namespace zorv_replay
