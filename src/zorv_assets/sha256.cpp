/*
 * Computes SHA-256 digests over a GnuTLS hash handle, which lives from the constructor until
 * finish() or the destructor, whichever comes first; the one-shot functions run a temporary hasher
 * through the same steps.
 */
#include "zorv_assets/sha256.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cstdlib>

namespace zorv_assets {

Sha256::Sha256() {
    gnutls_hash_hd_t hd = nullptr;
    // Fails only when GnuTLS cannot allocate; nothing sensible follows.
    if (gnutls_hash_init(&hd, GNUTLS_DIG_SHA256) < 0) std::abort();
    handle_ = hd;
}

// After finish() the handle is null and there is nothing left to free. A hasher dropped early is
// released here, its digest discarded.
Sha256::~Sha256() {
    if (handle_) gnutls_hash_deinit(static_cast<gnutls_hash_hd_t>(handle_), nullptr);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) gnutls_hash(static_cast<gnutls_hash_hd_t>(handle_), bytes.data(), bytes.size());
}

void Sha256::update(std::string_view text) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// gnutls_hash_deinit both writes the digest and frees the handle, so neither update() nor finish()
// may follow.
Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    gnutls_hash_deinit(static_cast<gnutls_hash_hd_t>(handle_), digest.data());
    handle_ = nullptr;
    return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string to_hex(std::span<const std::uint8_t> digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    // The high half comes first: 0xA7 gives 'a' (10), then '7'.
    for (std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return to_hex(sha256(bytes)); }

std::string sha256_hex(std::string_view text) {
    return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorv_assets
