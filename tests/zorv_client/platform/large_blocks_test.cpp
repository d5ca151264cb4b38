// Blocks of a mebibyte and more go back to the system as they are freed,
// even after a larger block has come and gone (which raises the C library's
// own thresholds past them).
#include "zorv_client/platform/large_blocks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "support/sanitizers.hpp"

namespace zorv_client::platform {
namespace {

// A block of `bytes` whose every page was written, so that the compiler
// keeps it.
void* written_block(std::size_t bytes) {
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    for (std::size_t i = 0; i < bytes; i += 4096) block[i] = 1;
    return const_cast<char*>(block);
}

// What the allocator holds of the system's memory: its heap and the blocks
// it mapped on their own.
std::size_t held_of_the_system() {
    const auto info = mallinfo2();
    return info.arena + info.hblkhd;
}

TEST(LargeBlocks, GoBackToTheSystemAsTheyAreFreedAfterALargerBlockWasFreed) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the allocator is not the GNU C library's";
#else
    if (testing::under_memory_sanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps blocks of its own";
    // As the client does at its start, before any frame came and went.
    give_back_large_blocks_on_free();
    // A frame's worth freed: the allocator would now keep blocks up to its
    // size in its heap, and the heap's top up to twice that.
    std::free(written_block(std::size_t{24} << 20));
    constexpr std::size_t kBlocks = 16;
    constexpr std::size_t kBlockBytes = std::size_t{3} << 19;
    std::array<void*, kBlocks> blocks{};
    const std::size_t before = held_of_the_system();
    for (void*& block : blocks) block = written_block(kBlockBytes);
    EXPECT_GE(held_of_the_system(), before + kBlocks * kBlockBytes / 2);
    for (void* block : blocks) std::free(block);
    EXPECT_LT(held_of_the_system(), before + kBlockBytes) << "the freed blocks' memory stayed with the allocator";
#endif
}

}  // namespace
}  // namespace zorv_client::platform
