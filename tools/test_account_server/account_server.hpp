// The account service and the website's sign-in service in tests: the
// loopback HTTP server, plain HTTP (the account client allows plain http only
// to loopback hosts), answering each request with the next scripted reply,
// or, when none is queued, with the valid canned reply of its path
// (account_replies.hpp).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_http_server.hpp"

namespace zorv_tools {

// Method, target, headers and raw body of a request the service saw.
using RecordedRequest = HttpRequest;

struct ScriptedReply {
    using Stall = HttpReply::Stall;

    int status = 200;
    // Sent exactly as given; none sends no Content-Type header.
    std::optional<std::string> content_type = "application/json";
    std::string body;
    Stall stall = Stall::none;
};

class AccountServer {
public:
    AccountServer();

    std::uint16_t port() const { return server_.port(); }
    // "http://127.0.0.1:<port>/"
    std::string base_url() const;

    // Queues a reply for the next request that has none yet.
    void script(ScriptedReply reply);
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

    // The canned reply of a method and path: 200 with the valid document of
    // that operation, or 404 with an error document for an unknown path.
    static ScriptedReply canned(std::string_view method, std::string_view path);

private:
    HttpReply answer(const HttpRequest& request);

    std::mutex mutex_;
    std::deque<ScriptedReply> script_;
    // Last, so that its thread stops before the script goes.
    LoopbackHttpServer server_;
};

}  // namespace zorv_tools
