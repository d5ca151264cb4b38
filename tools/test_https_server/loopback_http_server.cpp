/*
 * Answers HTTP/1.1 requests on a background thread, one connection after another, and makes the
 * certificate for serving them over TLS. For each accepted connection the thread does the TLS
 * handshake if there are credentials, reads the head and then the body, records the request, asks
 * the handler for a reply and sends it. The recorded requests are shared with callers' threads
 * under a mutex; the stalled connections are left without one, because the destructor touches them
 * only after joining the thread. A pipe watched beside the listening socket is what ends the
 * thread.
 */
#include "loopback_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <stdexcept>

namespace zorv_tools {

namespace {

// GnuTLS reports errors as negative numbers, so zero and positive results pass.
void check(int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

// Copies the exported bytes and frees the buffer GnuTLS allocated for them. The datum still holds
// the old pointer afterwards, so it must be filled again before its next use, as generate does
// between its two exports.
std::string take(gnutls_datum_t& datum) {
    std::string text(reinterpret_cast<const char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The request line and the header lines of a request head (without its
// closing blank line).
HttpRequest parse_head(std::string_view head) {
    HttpRequest request;
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    // The target lies between the first and the last space: in "GET /a?x=1 HTTP/1.1" these are at
    // 3 and 10, so the target is the 6 characters from position 4.
    std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    // A request without headers has no line break left here, since the head ends before its blank
    // line; the loop is then skipped.
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        std::string_view header = head.substr(pos, end - pos);
        std::size_t colon = header.find(':');
        if (colon != std::string_view::npos)
            request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(trim(header.substr(colon + 1))));
        pos = end + 2;
    }
    request.host = request.header("Host").value_or("");
    return request;
}

std::string reply_head(const HttpReply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    // The length is that of the whole body even when the reply stalls midway, so the client goes
    // on waiting for the other half.
    if (reply.send_content_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (same_name(n, name)) return v;
    return std::nullopt;
}

SelfSignedCertificate SelfSignedCertificate::generate(const std::vector<std::string>& dns_names) {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t crt = nullptr;
    check(gnutls_x509_privkey_init(&key), "privkey_init");
    check(gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
          "privkey_generate");
    check(gnutls_x509_crt_init(&crt), "crt_init");
    check(gnutls_x509_crt_set_version(crt, 3), "set_version");
    unsigned char serial[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    check(gnutls_x509_crt_set_serial(crt, serial, sizeof serial), "set_serial");
    // Valid from an hour ago, which tolerates a client clock slightly behind, until a day from
    // now.
    std::time_t now = std::time(nullptr);
    check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "set_activation_time");
    check(gnutls_x509_crt_set_expiration_time(crt, now + 86400), "set_expiration_time");
    // The first name also becomes the common name, so the list must not be empty.
    const std::string& cn = dns_names.front();
    check(gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, cn.data(), static_cast<unsigned>(cn.size())),
          "set_dn");
    for (const auto& name : dns_names) {
        // The append flag keeps the names added before; without it each name would replace the
        // last.
        check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, name.data(),
                                                   static_cast<unsigned>(name.size()), GNUTLS_FSAN_APPEND),
              "set_san");
    }
    // Marks a CA with no limit on path length. The key usage below needs both bits: signing the
    // handshake as a server and signing certificates as a CA.
    check(gnutls_x509_crt_set_basic_constraints(crt, 1, -1), "set_basic_constraints");
    check(gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_KEY_CERT_SIGN), "set_key_usage");
    check(gnutls_x509_crt_set_key(crt, key), "set_key");
    // The certificate is passed as its own issuer. Signing comes after every field is set, because
    // the signature covers them.
    check(gnutls_x509_crt_sign2(crt, crt, key, GNUTLS_DIG_SHA256, 0), "sign");
    gnutls_datum_t datum{};
    SelfSignedCertificate out;
    check(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_PEM, &datum), "crt_export");
    out.certificate_pem = take(datum);
    check(gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &datum), "privkey_export");
    out.private_key_pem = take(datum);
    gnutls_x509_crt_deinit(crt);
    gnutls_x509_privkey_deinit(key);
    return out;
}

struct LoopbackHttpServer::Tls {
    gnutls_certificate_credentials_t credentials = nullptr;
    ~Tls() {
        if (credentials != nullptr) gnutls_certificate_free_credentials(credentials);
    }
};

// One accepted connection, plain or with its TLS session.
struct LoopbackHttpServer::Connection {
    // Copies share the same descriptor and session, and nothing closes them on destruction.
    // Exactly one copy must therefore get finish or drop, or be handed to the stalled list, which
    // the destructor drops.
    int fd = -1;
    gnutls_session_t session = nullptr;

    // Returns the bytes read, 0 at the end of the stream or a negative number on failure;
    // interrupted reads are repeated.
    long receive(char* buffer, std::size_t size) {
        long n;
        do {
            n = session != nullptr ? gnutls_record_recv(session, buffer, size) : ::read(fd, buffer, size);
        } while (session != nullptr ? (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) : (n < 0 && errno == EINTR));
        return n;
    }

    // Loops because one call may take only part of the data. A failure ends it silently, and
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a process-ending
    // signal.
    void send_all(std::string_view data) {
        while (!data.empty()) {
            long n = session != nullptr ? gnutls_record_send(session, data.data(), data.size())
                                        : ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (session != nullptr ? (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) : (n < 0 && errno == EINTR))
                continue;
            if (n <= 0) return;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Ends the connection in order: TLS close notify or a half close first.
    void finish() {
        // The client needs this end mark to know a reply without Content-Length is complete.
        if (session != nullptr) {
            gnutls_bye(session, GNUTLS_SHUT_WR);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        drop();
    }

    // Closes at once, with no goodbye to the peer; for failed handshakes and stalled connections.
    void drop() {
        if (session != nullptr) gnutls_deinit(session);
        ::close(fd);
    }
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, std::optional<SelfSignedCertificate> tls)
    : handler_(std::move(handler)) {
    if (tls) {
        tls_ = std::make_unique<Tls>();
        check(gnutls_certificate_allocate_credentials(&tls_->credentials), "allocate_credentials");
        gnutls_datum_t cert{reinterpret_cast<unsigned char*>(tls->certificate_pem.data()),
                            static_cast<unsigned>(tls->certificate_pem.size())};
        gnutls_datum_t key{reinterpret_cast<unsigned char*>(tls->private_key_pem.data()),
                           static_cast<unsigned>(tls->private_key_pem.size())};
        check(gnutls_certificate_set_x509_key_mem(tls_->credentials, &cert, &key, GNUTLS_X509_FMT_PEM), "set_key_mem");
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads back which.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wake_fds_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("pipe failed");
    }
    // Started last, because the thread uses the credentials, the socket and the pipe from its
    // first moment.
    thread_ = std::thread([this] { serve(); });
}

// The byte wakes the poll in serve, but a request in progress is completed first, so the join
// waits for its handler. Stalled sessions are dropped here, before the credentials they use are
// freed with the members.
LoopbackHttpServer::~LoopbackHttpServer() {
    char byte = 1;
    (void)!::write(wake_fds_[1], &byte, 1);
    thread_.join();
    for (Connection& connection : stalled_) connection.drop();
    ::close(listen_fd_);
    ::close(wake_fds_[0]);
    ::close(wake_fds_[1]);
}

// Returns a copy, so the caller can read it while the thread records more.
std::vector<HttpRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so a stop wins over connections still waiting.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // On a plain connection, a client silent for ten seconds makes the read fail, which ends
        // the wait for its request.
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        handle(Connection{fd});
    }
}

void LoopbackHttpServer::handle(Connection connection) {
    if (tls_) {
        gnutls_session_t& session = connection.session;
        gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NO_SIGNAL);
        gnutls_set_default_priority(session);
        gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, tls_->credentials);
        // Clients are not asked for a certificate.
        gnutls_certificate_server_set_request(session, GNUTLS_CERT_IGNORE);
        gnutls_transport_set_int(session, connection.fd);
        gnutls_handshake_set_timeout(session, GNUTLS_DEFAULT_HANDSHAKE_TIMEOUT);
        int rc;
        // Non-fatal results, such as an interruption or a warning alert, only mean the handshake
        // must be called again.
        do {
            rc = gnutls_handshake(session);
        } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
        if (rc < 0) return connection.drop();
    }

    std::string data;
    char buffer[4096];
    auto receive_more = [&] {
        long n = connection.receive(buffer, sizeof buffer);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t head_end;
    // The blank line may arrive split over reads, so the whole buffer is searched each time. A
    // client that stops early or passes 65536 bytes without ending its head is closed without a
    // reply or a record.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > 65536 || !receive_more()) return connection.finish();
    }
    HttpRequest request = parse_head(std::string_view(data).substr(0, head_end));
    // Such a client holds its body back until it gets this interim answer, so it must go out
    // before the body is read.
    if (auto expect = request.header("Expect"); expect && same_name(*expect, "100-continue"))
        connection.send_all("HTTP/1.1 100 Continue\r\n\r\n");
    // Stays 0 when the header is missing or is not a number, giving an empty body.
    std::size_t length = 0;
    if (auto text = request.header("Content-Length")) std::from_chars(text->data(), text->data() + text->size(), length);
    const std::size_t body_start = head_end + 4;
    // Body bytes may have arrived with the head: with body_start 104, 150 bytes read and a length
    // of 80, 46 are present and 34 are still awaited. The subtraction cannot wrap, as the blank
    // line before body_start was found in data.
    while (data.size() - body_start < length) {
        if (!receive_more()) break;
    }
    // Cuts off bytes beyond the declared length; if the client stopped early, the body is what
    // arrived.
    request.body = data.substr(body_start, length);
    {
        // Recorded before the reply, so a client that has its answer finds its request listed. The
        // lock ends before the handler runs, which lets the handler call requests() itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    HttpReply reply = handler_(request);
    // The stored copy takes over the descriptor and session, so neither finish nor drop follows
    // here.
    if (reply.stall == HttpReply::Stall::before_headers) return stalled_.push_back(connection);
    std::string out = reply_head(reply);
    if (reply.stall == HttpReply::Stall::mid_body) {
        // Half is rounded down: 2 bytes of a 5-byte body.
        out += std::string_view(reply.body).substr(0, reply.body.size() / 2);
        connection.send_all(out);
        return stalled_.push_back(connection);
    }
    out += reply.body;
    connection.send_all(out);
    connection.finish();
}

}  // namespace zorv_tools
