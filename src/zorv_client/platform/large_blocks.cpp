#include "zorv_client/platform/large_blocks.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorv_client::platform {

void give_back_large_blocks_on_free() {
#if defined(__GLIBC__)
    // A fixed threshold also ends the allocator's raising of it.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(large_block_bytes));
#endif
}

}  // namespace zorv_client::platform
