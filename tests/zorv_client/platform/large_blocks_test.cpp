// Blocks of a mebibyte and more are mapped on their own, and so given back
// to the system as they are freed, even after a larger block has come and
// gone (which raises the C library's own threshold past them).
#include "zorv_client/platform/large_blocks.hpp"

#include <gtest/gtest.h>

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

TEST(LargeBlocks, AreMappedOnTheirOwnAfterALargerBlockWasFreed) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the allocator is not the GNU C library's";
#else
    if (testing::under_memory_sanitizer) GTEST_SKIP() << "the sanitizer's allocator maps its own blocks";
    std::free(written_block(std::size_t{24} << 20));
    give_back_large_blocks_on_free();
    for (const std::size_t bytes : {large_block_bytes, std::size_t{2} << 20, std::size_t{12} << 20}) {
        SCOPED_TRACE(bytes);
        const auto mapped_before = mallinfo2().hblks;
        void* block = written_block(bytes);
        EXPECT_EQ(mallinfo2().hblks, mapped_before + 1);
        std::free(block);
        EXPECT_EQ(mallinfo2().hblks, mapped_before);
    }
#endif
}

}  // namespace
}  // namespace zorv_client::platform
