// A loopback HTTP server that stands in for the account service and the
// website's sign-in service in tests: plain HTTP on 127.0.0.1 (the account
// client allows plain http only to loopback hosts), a port chosen by the
// system. It records every request (method, target, headers, raw body) and
// answers each one with the next scripted reply, or, when none is queued,
// with the valid canned reply of its path (account_replies.hpp).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zorv_tools {

struct RecordedRequest {
    std::string method;
    // The request target as sent, e.g. "/api/account/native/login".
    std::string target;
    // Header lines in the order sent, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body bytes exactly as received.
    std::string body;

    // The first header of that name (ASCII case ignored), or none.
    std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedReply {
    enum class Stall : std::uint8_t {
        none,
        // The request is read and then never answered.
        before_headers,
        // The status line, the headers and the first half of the body are
        // sent, then nothing more.
        mid_body,
    };

    int status = 200;
    // Sent exactly as given; none sends no Content-Type header.
    std::optional<std::string> content_type = "application/json";
    std::string body;
    Stall stall = Stall::none;
};

class AccountServer {
public:
    AccountServer();
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string base_url() const;

    // Queues a reply for the next request that has none yet.
    void script(ScriptedReply reply);
    std::vector<RecordedRequest> requests() const;

    // The canned reply of a method and path: 200 with the valid document of
    // that operation, or 404 with an error document for an unknown path.
    static ScriptedReply canned(std::string_view method, std::string_view path);

private:
    void serve();
    void handle(int fd);

    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::deque<ScriptedReply> script_;
    // Connections left hanging by a stall; closed when the server goes.
    std::vector<int> stalled_;
    std::thread thread_;
};

}  // namespace zorv_tools
