// A small HTTP/1.1 server on 127.0.0.1 for tests: plain or over TLS with a
// self-signed certificate made on the spot, a port chosen by the system. It
// records every request (method, target, headers, raw body) and answers it
// with what the test's handler returns, which may also leave the connection
// hanging. One connection at a time, one request per connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zorv_tools {

// A key pair and a self-signed certificate (a CA certificate, so that it can
// be given to a client as its only trust root) for the given DNS names.
struct SelfSignedCertificate {
    std::string certificate_pem;
    std::string private_key_pem;

    static SelfSignedCertificate generate(const std::vector<std::string>& dns_names);
};

struct HttpRequest {
    std::string method;
    // The request target as sent, e.g. "/api/client-bootstrap.json?x=1".
    std::string target;
    // The value of the Host header.
    std::string host;
    // Header lines in the order sent, names as sent, values trimmed.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body bytes exactly as received (as many as Content-Length says).
    std::string body;

    // The first header of that name (ASCII case ignored), or none.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Without a Content-Length header the body ends when the connection closes.
    bool send_content_length = true;

    enum class Stall : std::uint8_t {
        none,
        // The request is read and then never answered.
        before_headers,
        // The status line, the headers and the first half of the body are
        // sent, then nothing more.
        mid_body,
    };
    // A stalled connection stays open until the server goes.
    Stall stall = Stall::none;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // Plain HTTP without a certificate, HTTPS with one.
    LoopbackHttpServer(Handler handler, std::optional<SelfSignedCertificate> tls = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<HttpRequest> requests() const;

private:
    struct Tls;
    struct Connection;
    void serve();
    void handle(Connection connection);

    Handler handler_;
    std::unique_ptr<Tls> tls_;
    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    // Connections left hanging by a stall, closed when the server goes; only
    // the server's thread and the destructor after it touch them.
    std::vector<Connection> stalled_;
    std::thread thread_;
};

}  // namespace zorv_tools
