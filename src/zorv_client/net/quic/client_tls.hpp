// TLS 1.3 for the game connection: the client credentials (its trust
// anchors), shared by the sessions of one configuration, and the TLS
// session of one connection. Each owns its GnuTLS handle and frees it once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gnutls/gnutls.h>

namespace zorv_client::net {

// The TLS client settings of a session: its trust anchors.
class QuicClientTls {
public:
    QuicClientTls() = default;
    QuicClientTls(const QuicClientTls&) = delete;
    QuicClientTls& operator=(const QuicClientTls&) = delete;
    ~QuicClientTls();

    // With a DER certificate, that certificate is the only trust anchor;
    // without, the platform's root certificates are. The error is the TLS
    // library's text.
    static std::expected<QuicClientTls, std::string> create(const std::optional<std::vector<std::uint8_t>>& anchor);

    QuicClientTls(QuicClientTls&& other) noexcept : credentials_(std::exchange(other.credentials_, nullptr)) {}
    QuicClientTls& operator=(QuicClientTls&&) = delete;

    gnutls_certificate_credentials_t credentials() const { return credentials_; }

private:
    gnutls_certificate_credentials_t credentials_ = nullptr;
};

// The client side of one connection's TLS handshake, set up for QUIC.
class TlsClientSession {
public:
    // A session verifying the chain against `tls` and the server name;
    // `conn_ref` is what the QUIC crypto callbacks find the connection by.
    static std::expected<TlsClientSession, std::string> create(const QuicClientTls& tls, const std::string& server_name,
                                                               void* conn_ref);

    TlsClientSession(TlsClientSession&& other) noexcept : session_(std::exchange(other.session_, nullptr)) {}
    TlsClientSession& operator=(TlsClientSession&& other) noexcept;
    TlsClientSession(const TlsClientSession&) = delete;
    TlsClientSession& operator=(const TlsClientSession&) = delete;
    ~TlsClientSession();

    gnutls_session_t native() const { return session_; }
    // Why the server's certificate was refused, if it was.
    std::optional<std::string> verify_failure() const;

private:
    explicit TlsClientSession(gnutls_session_t session) : session_(session) {}
    gnutls_session_t session_ = nullptr;
};

}  // namespace zorv_client::net
