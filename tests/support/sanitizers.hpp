// Whether this test program runs under a sanitizer that owns the memory
// (AddressSanitizer or ThreadSanitizer): such a program reserves far more
// address space than an ordinary one, so a limit on it does not apply.
#pragma once

#include <cstdlib>
#include <string>

namespace zorv_client::testing {

// GCC before 14 has no __has_feature: it names what it sanitizes with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__.
#if defined(__has_feature)
#define ZORV_TESTING_HAS_FEATURE(feature) __has_feature(feature)
#else
#define ZORV_TESTING_HAS_FEATURE(feature) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    ZORV_TESTING_HAS_FEATURE(address_sanitizer) || ZORV_TESTING_HAS_FEATURE(thread_sanitizer)
inline constexpr bool under_memory_sanitizer = true;
#else
inline constexpr bool under_memory_sanitizer = false;
#endif

// Whether this test program runs under ThreadSanitizer, which does not
// follow a process that starts threads after a fork.
#if defined(__SANITIZE_THREAD__) || ZORV_TESTING_HAS_FEATURE(thread_sanitizer)
inline constexpr bool under_thread_sanitizer = true;
#else
inline constexpr bool under_thread_sanitizer = false;
#endif

#undef ZORV_TESTING_HAS_FEATURE

// The AddressSanitizer options of a child process that runs on a real X
// display: this process's own, with the leak check off. The window
// library's message-bus and X libraries keep allocations past their
// unloading that the checker cannot attribute; the client's own code is
// leak-checked on the dummy drivers elsewhere.
inline std::string asan_options_without_leak_check() {
    const char* own = std::getenv("ASAN_OPTIONS");
    return (own && *own ? std::string(own) + ":" : std::string()) + "detect_leaks=0";
}

}  // namespace zorv_client::testing
