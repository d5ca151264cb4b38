// The callbacks of ngtcp2's crypto helpers that every QUIC endpoint of the
// project sets (the client, the test game server, its test peers), and the
// random bytes and connection ids they all draw from GnuTLS's generator.
#pragma once

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <gnutls/crypto.h>

#include <cstddef>
#include <cstdint>

namespace zorv_client::net {

// Packet protection, key updates and path challenges, for a client or a
// server: the rest of its handshake callbacks are its own.
inline void set_crypto_callbacks(ngtcp2_callbacks& callbacks) {
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
}

// Those, and a client's Initial and its answer to a Retry.
inline void set_client_crypto_callbacks(ngtcp2_callbacks& callbacks) {
    set_crypto_callbacks(callbacks);
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
}

// Random bytes, and new connection ids with their reset tokens.
inline void set_random_callbacks(ngtcp2_callbacks& callbacks) {
    callbacks.rand = [](std::uint8_t* dest, std::size_t length, const ngtcp2_rand_ctx*) {
        gnutls_rnd(GNUTLS_RND_RANDOM, dest, length);
    };
    callbacks.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t length,
                                         void*) {
        if (gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, length) != 0) return int{NGTCP2_ERR_CALLBACK_FAILURE};
        cid->datalen = length;
        if (gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0)
            return int{NGTCP2_ERR_CALLBACK_FAILURE};
        return 0;
    };
}

}  // namespace zorv_client::net
