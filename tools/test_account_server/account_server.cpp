/*
 * Serves HTTP on the loopback address from a queue that the test fills and the server empties. The
 * constructor hands the server a callback to answer(), which takes the oldest scripted reply or,
 * when there is none, asks canned() for one, and then turns it into an HttpReply. Scripted replies
 * go out in queue order whatever the request's path, so a test must queue them in the order its
 * requests will arrive. mutex_ guards the queue between script() and answer().
 */
#include "account_server.hpp"

#include "account_replies.hpp"

namespace zorv_tools {

namespace {

// A scripted status outside this list still gets a non-empty reason phrase.
std::string reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 426: return "Upgrade Required";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

ScriptedReply ok(std::string body) { return ScriptedReply{200, "application/json", std::move(body), {}}; }

}  // namespace

// Matching is exact and the path must come without its query. A known operation under the wrong
// method, such as GET on login, falls through to the 404.
ScriptedReply AccountServer::canned(std::string_view method, std::string_view path) {
    namespace r = account_replies;
    constexpr std::string_view prefix = "/api/account/native/";
    if (path.starts_with(prefix)) {
        std::string_view op = path.substr(prefix.size());
        if (method == "GET") {
            if (op == "profile") return ok(r::profile());
            if (op == "sessions") return ok(r::sessions());
        } else if (method == "PATCH") {
            if (op == "profile") return ok(r::profile_updated());
        } else if (method == "POST") {
            if (op == "login" || op == "signup") return ok(r::authenticated());
            if (op == "refresh") return ok(r::refreshed());
            if (op == "logout") return ok(r::logout());
            if (op == "confirm") return ok(r::confirmation());
            if (op == "resend-confirmation") return ok(r::action("confirmation_resend_submitted"));
            if (op == "request-password-reset") return ok(r::action("reset_requested"));
            if (op == "reset-password" || op == "change-password") return ok(r::action("password_changed"));
            if (op == "callsign-availability") return ok(r::callsign_availability());
            if (op == "change-callsign") return ok(r::callsign_changed());
            if (op == "change-email/request") return ok(r::email_change_pending());
            if (op == "change-email/confirm") return ok(r::action("email_changed"));
            if (op == "sessions/revoke") return ok(r::action("sessions_revoked"));
            if (op == "deletion-proof") return ok(r::deletion_proof());
            if (op == "exchange") return ok(r::exchange_authenticated());
        }
    }
    return ScriptedReply{404, "application/json", r::error_document("not_found", "No such account operation."), {}};
}

// The callback keeps this, so the object must stay where it was built. The queue and mutex are
// declared before server_ and so exist before a request can reach answer().
AccountServer::AccountServer() : server_([this](const HttpRequest& request) { return answer(request); }) {}

std::string AccountServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }

void AccountServer::script(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

HttpReply AccountServer::answer(const HttpRequest& request) {
    ScriptedReply scripted;
    {
        // The lock covers only the choice of reply; moving it out lets the rest run without
        // holding up script().
        std::lock_guard lock(mutex_);
        if (!script_.empty()) {
            scripted = std::move(script_.front());
            script_.pop_front();
        } else {
            std::string_view path = request.target;
            // Cuts the query, so "/a?b=1" is looked up as "/a". With no '?', find gives npos and
            // substr keeps the whole target.
            scripted = canned(request.method, path.substr(0, path.find('?')));
        }
    }
    HttpReply reply;
    reply.status = scripted.status;
    reply.reason = reason_of(scripted.status);
    if (scripted.content_type) reply.headers.emplace_back("Content-Type", *scripted.content_type);
    reply.body = std::move(scripted.body);
    reply.stall = scripted.stall;
    return reply;
}

}  // namespace zorv_tools
