// What replay records hold in memory beyond their own objects: every heap
// block they own (the text of a long string, the elements of a list, a boxed
// value), each counted at the size a general-purpose allocator gives it, so
// that a loader can bound what a replay takes once it is read.
#pragma once

#include <cstddef>
#include <string>

#include "zorv_replay/records.hpp"

namespace zorv_replay {

// The bytes a heap block asked for `bytes` takes (json::heap_block_bytes:
// as glibc lays its blocks out; other allocators are alike). 0 for 0.
std::size_t heap_block_bytes(std::size_t bytes);

// The heap blocks the value owns, all the way down (json::owned_heap_bytes);
// its own object is not counted (it lives wherever its owner puts it).
std::size_t held_bytes(const std::string& text);
std::size_t held_bytes(const ReplayFrame& frame);
std::size_t held_bytes(const ReplayManifest& manifest);

}  // namespace zorv_replay
