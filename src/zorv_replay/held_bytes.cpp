#include "zorv_replay/held_bytes.hpp"

#include <functional>

#include "zorv_replay/record_walk.hpp"

namespace zorv_replay {

std::size_t heap_block_bytes(std::size_t bytes) {
    if (bytes == 0) return 0;
    const std::size_t rounded = (bytes + 8 + 15) & ~std::size_t{15};
    return rounded < 32 ? 32 : rounded;
}

namespace {

// The heap blocks of each list, map entry and box on the walk, and the text
// of each long string.
struct HeldBlocks {
    std::size_t bytes = 0;
    void text(const std::string& text) { bytes += held_bytes(text); }
    void list(std::size_t, std::size_t item_bytes, std::size_t capacity) {
        bytes += heap_block_bytes(capacity * item_bytes);
    }
    // A tree node: three links and a colour word before each entry.
    void map(std::size_t entries, std::size_t entry_bytes) {
        bytes += entries * heap_block_bytes(4 * sizeof(void*) + entry_bytes);
    }
    void box(std::size_t bytes_of_box) { bytes += heap_block_bytes(bytes_of_box); }
};

template <class T>
std::size_t held_by(const T& value) {
    HeldBlocks blocks;
    walk_record(value, blocks);
    return blocks.bytes;
}

}  // namespace

std::size_t held_bytes(const std::string& text) {
    // A short text lives inside the string object itself.
    const auto* self = reinterpret_cast<const char*>(&text);
    const char* data = text.data();
    if (std::less_equal<const char*>{}(self, data) && std::less<const char*>{}(data, self + sizeof(text))) return 0;
    return heap_block_bytes(text.capacity() + 1);
}

std::size_t held_bytes(const ReplayFrame& frame) { return held_by(frame); }
std::size_t held_bytes(const ReplayManifest& manifest) { return held_by(manifest); }

}  // namespace zorv_replay
