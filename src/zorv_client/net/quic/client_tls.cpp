/*
 * Builds the GnuTLS objects of a QUIC client: credentials loaded with their trust anchors, and a
 * session for each connection that verifies the server against them. make_quic_client_tls puts the
 * credentials behind a shared pointer so that several sessions can use them;
 * TlsClientSession::create sets a session up step by step and gives up at the first step that
 * fails. After a refused handshake, verify_failure turns the session's verification status into
 * text.
 */
#include "zorv_client/net/quic/client_tls.hpp"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <memory>

#include "zorv_client/net/quic/endpoint.hpp"

namespace zorv_client::net {

namespace {

// TLS 1.3 only, as QUIC requires; the library's defaults otherwise.
constexpr char tls_priority[] =
    "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
    "+CHACHA20-POLY1305:+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1";

}  // namespace

// Moving the object leaves null behind, so only the last holder frees the credentials.
QuicClientTls::~QuicClientTls() {
    if (credentials_) gnutls_certificate_free_credentials(credentials_);
}

std::expected<QuicClientTls, std::string> QuicClientTls::create(
    const std::optional<std::vector<std::uint8_t>>& anchor) {
    QuicClientTls tls;
    if (int rv = gnutls_certificate_allocate_credentials(&tls.credentials_); rv != 0) {
        // Nothing was allocated, so the handle goes back to null and the destructor leaves it
        // alone.
        tls.credentials_ = nullptr;
        return std::unexpected(std::string(gnutls_strerror(rv)));
    }
    if (anchor) {
        // GnuTLS declares the datum's pointer as mutable, hence the cast; the datum borrows the
        // anchor's bytes and owns nothing.
        gnutls_datum_t der{const_cast<unsigned char*>(anchor->data()), static_cast<unsigned>(anchor->size())};
        const int added = gnutls_certificate_set_x509_trust_mem(tls.credentials_, &der, GNUTLS_X509_FMT_DER);
        if (added < 0) return std::unexpected(std::string(gnutls_strerror(added)));
        // The call returns the number of certificates it took in, so zero is a failure as well,
        // but one without a GnuTLS error text.
        if (added == 0) return std::unexpected(std::string("the pinned certificate holds no certificate"));
    } else {
        // The loader's own errors count as no roots at all.
        const int added = gnutls_certificate_set_x509_system_trust(tls.credentials_);
        if (added <= 0) return std::unexpected(std::string("no platform root certificates available for public-pki trust"));
    }
    return tls;
}

std::expected<std::shared_ptr<const QuicClientTls>, std::string> make_quic_client_tls(
    const std::optional<std::vector<std::uint8_t>>& anchor) {
    auto tls = QuicClientTls::create(anchor);
    if (!tls) return std::unexpected(std::move(tls.error()));
    return std::make_shared<const QuicClientTls>(std::move(*tls));
}

// Frees the session held so far before taking the other; without the self check, that would
// destroy the very session being assigned.
TlsClientSession& TlsClientSession::operator=(TlsClientSession&& other) noexcept {
    if (this != &other) {
        if (session_) gnutls_deinit(session_);
        session_ = std::exchange(other.session_, nullptr);
    }
    return *this;
}

TlsClientSession::~TlsClientSession() {
    if (session_) gnutls_deinit(session_);
}

std::expected<TlsClientSession, std::string> TlsClientSession::create(const QuicClientTls& tls,
                                                                      const std::string& server_name, void* conn_ref) {
    gnutls_session_t raw = nullptr;
    if (int rv = gnutls_init(&raw, GNUTLS_CLIENT | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA); rv != 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));
    // Owning the raw handle from here on lets each early return below free it.
    TlsClientSession session(raw);
    if (int rv = gnutls_priority_set_direct(raw, tls_priority, nullptr); rv != 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));
    if (ngtcp2_crypto_gnutls_configure_client_session(raw) != 0)
        return std::unexpected(std::string("no suitable initial cipher suite for QUIC"));
    // The ngtcp2 glue for GnuTLS reads this pointer back as an ngtcp2_crypto_conn_ref, so
    // `conn_ref` must point to one that stays in place during the handshake.
    gnutls_session_set_ptr(raw, conn_ref);
    // GnuTLS keeps a pointer to the credentials instead of a copy, so `tls` must outlive the
    // session.
    if (int rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, tls.credentials()); rv != 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));
    // This sends the name to the server. The verification set up below keeps the string's pointer,
    // so `server_name` must live until the handshake is over.
    if (int rv = gnutls_server_name_set(raw, GNUTLS_NAME_DNS, server_name.data(), server_name.size()); rv != 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));
    // Standard chain verification with the server-name check.
    gnutls_session_set_verify_cert(raw, server_name.c_str(), 0);
    return session;
}

std::optional<std::string> TlsClientSession::verify_failure() const {
    if (!session_) return std::nullopt;
    const unsigned status = gnutls_session_get_verify_cert_status(session_);
    if (status == 0) return std::nullopt;
    gnutls_datum_t out{};
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &out, 0) != 0) return std::nullopt;
    // GnuTLS allocated this text, so it is copied first and then released with the library's own
    // function.
    std::string text(reinterpret_cast<const char*>(out.data), out.size);
    gnutls_free(out.data);
    // The library ends each sentence with a space, the last one included.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\0')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace zorv_client::net
