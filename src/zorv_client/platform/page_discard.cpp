#include "zorv_client/platform/page_discard.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zorv_client::platform {

void discard_pages(void* begin, void* end) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto to = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (from >= to) return;
    // Advice only: a refusal leaves the pages to the free.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace zorv_client::platform
