// A 64-bit FNV-1a hash of bytes, for telling two runs' pictures (or any
// other buffers) apart: equal inputs give equal hashes; different ones
// almost surely not. The frame digests are made of it, and the tests that
// compare drawn frames include it from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace demo_frame_digests {

struct Fnv1a {
    std::uint64_t value = 14695981039346656037ull;

    // Folds `size` bytes at `data` into the hash.
    Fnv1a& add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
        return *this;
    }
};

inline std::uint64_t fnv1a(const void* data, std::size_t size) { return Fnv1a{}.add(data, size).value; }

}  // namespace demo_frame_digests
