// Whether this test program runs under a sanitizer that owns the memory
// (AddressSanitizer or ThreadSanitizer): such a program reserves far more
// address space than an ordinary one, so a limit on it does not apply.
#pragma once

namespace zorv_client::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool under_memory_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool under_memory_sanitizer = true;
#else
inline constexpr bool under_memory_sanitizer = false;
#endif
#else
inline constexpr bool under_memory_sanitizer = false;
#endif

}  // namespace zorv_client::testing
