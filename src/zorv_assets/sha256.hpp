// SHA-256 through GnuTLS, the project's one TLS and digest stack.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorv_assets {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental digest over pieces of input.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);
    // The digest of everything given so far; the hasher is spent afterwards.
    Sha256Digest finish();

private:
    void* handle_ = nullptr;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// 64 lower-case hexadecimal digits, most significant first.
std::string to_hex(std::span<const std::uint8_t> digest);
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

}  // namespace zorv_assets
