#include "account_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "account_replies.hpp"

namespace zorv_tools {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string_view reason_of(int status) {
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

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (same_name(n, name)) return v;
    return std::nullopt;
}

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

AccountServer::AccountServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    thread_ = std::thread([this] { serve(); });
}

AccountServer::~AccountServer() {
    char byte = 1;
    (void)!::write(wake_fds_[1], &byte, 1);
    thread_.join();
    for (int fd : stalled_) ::close(fd);
    ::close(listen_fd_);
    ::close(wake_fds_[0]);
    ::close(wake_fds_[1]);
}

std::string AccountServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void AccountServer::script(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

std::vector<RecordedRequest> AccountServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void AccountServer::serve() {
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
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        handle(fd);
    }
}

void AccountServer::handle(int fd) {
    std::string data;
    char buffer[4096];
    auto receive_more = [&] {
        ssize_t n;
        do {
            n = ::read(fd, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > 65536 || !receive_more()) {
            ::close(fd);
            return;
        }
    }

    RecordedRequest request;
    std::string_view head(data.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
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
    if (auto expect = request.header("Expect"); expect && same_name(*expect, "100-continue")) {
        send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    std::size_t length = 0;
    if (auto text = request.header("Content-Length")) length = std::stoul(*text);
    std::size_t body_start = head_end + 4;
    while (data.size() - body_start < length) {
        if (!receive_more()) break;
    }
    request.body = data.substr(body_start, length);

    ScriptedReply reply;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!script_.empty()) {
            reply = std::move(script_.front());
            script_.pop_front();
        } else {
            std::string_view path = request.target;
            path = path.substr(0, path.find('?'));
            reply = canned(request.method, path);
        }
    }

    if (reply.stall == ScriptedReply::Stall::before_headers) {
        stalled_.push_back(fd);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason_of(reply.status)) + "\r\n";
    if (reply.content_type) out += "Content-Type: " + *reply.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (reply.stall == ScriptedReply::Stall::mid_body) {
        out += reply.body.substr(0, reply.body.size() / 2);
        send_all(fd, out);
        stalled_.push_back(fd);
        return;
    }
    out += reply.body;
    send_all(fd, out);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace zorv_tools
