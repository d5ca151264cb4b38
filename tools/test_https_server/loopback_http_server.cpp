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

#include <cctype>
#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace zorv_tools {

namespace {

void check(int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

std::string take(gnutls_datum_t& datum) {
    std::string text(reinterpret_cast<const char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return text;
}

}  // namespace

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
    std::time_t now = std::time(nullptr);
    check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "set_activation_time");
    check(gnutls_x509_crt_set_expiration_time(crt, now + 86400), "set_expiration_time");
    const std::string& cn = dns_names.front();
    check(gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, cn.data(), static_cast<unsigned>(cn.size())),
          "set_dn");
    for (const auto& name : dns_names) {
        check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, name.data(),
                                                   static_cast<unsigned>(name.size()), GNUTLS_FSAN_APPEND),
              "set_san");
    }
    check(gnutls_x509_crt_set_basic_constraints(crt, 1, -1), "set_basic_constraints");
    check(gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_KEY_CERT_SIGN), "set_key_usage");
    check(gnutls_x509_crt_set_key(crt, key), "set_key");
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
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wake_fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    char byte = 1;
    (void)!::write(wake_fds_[1], &byte, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_fds_[0]);
    ::close(wake_fds_[1]);
}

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
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        handle(fd);
        ::close(fd);
    }
}

void LoopbackHttpServer::handle(int fd) {
    gnutls_session_t session = nullptr;
    if (tls_) {
        gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NO_SIGNAL);
        gnutls_set_default_priority(session);
        gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, tls_->credentials);
        gnutls_certificate_server_set_request(session, GNUTLS_CERT_IGNORE);
        gnutls_transport_set_int(session, fd);
        gnutls_handshake_set_timeout(session, GNUTLS_DEFAULT_HANDSHAKE_TIMEOUT);
        int rc;
        do {
            rc = gnutls_handshake(session);
        } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
        if (rc < 0) {
            gnutls_deinit(session);
            return;
        }
    }
    auto receive = [&](char* buffer, std::size_t size) -> long {
        if (session != nullptr) {
            long n;
            do {
                n = gnutls_record_recv(session, buffer, size);
            } while (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED);
            return n;
        }
        return ::read(fd, buffer, size);
    };
    auto send_all = [&](const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            long n = session != nullptr ? gnutls_record_send(session, data.data() + done, data.size() - done)
                                        : ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    };

    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        long n = receive(buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
        HttpRequest request;
        std::size_t line_end = head.find("\r\n");
        std::string line = head.substr(0, line_end);
        std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        request.method = line.substr(0, sp1);
        request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = line_end + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            std::string header = head.substr(pos, end - pos);
            if (header.empty()) break;
            std::size_t colon = header.find(':');
            std::string name = header.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "host") {
                std::size_t v = header.find_first_not_of(' ', colon + 1);
                request.host = header.substr(v);
            }
            pos = end + 2;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        HttpReply reply = handler_(request);
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        if (reply.send_content_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += reply.body;
        send_all(out);
    }
    if (session != nullptr) {
        gnutls_bye(session, GNUTLS_SHUT_WR);
        gnutls_deinit(session);
    }
}

}  // namespace zorv_tools
