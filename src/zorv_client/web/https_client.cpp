/*
 * Performs single blocking HTTP transfers through libcurl and turns their outcome into a value or
 * an HttpError. Both get and send start from open_transfer, which builds a handle with the shared
 * settings; they then add their own callbacks and run the transfer. Body bytes gather in a Sink
 * that enforces the cap, and send also gathers the header lines in a HeaderSink. The two differ in
 * what counts as failure: get turns statuses from 300 up into errors, while send returns each
 * status as a reply and can keep the headers when the body fails.
 */
#include "zorv_client/web/https_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "zorv_client/common/deployment.hpp"

namespace zorv_client::web {

std::string HttpError::message() const {
    // One overload per alternative of HttpError::Variant: adding an alternative without an
    // overload here stops std::visit from compiling.
    struct Visitor {
        std::string operator()(const Transport& e) const { return e.detail; }
        std::string operator()(const Status& e) const { return "HTTP status " + std::to_string(e.code); }
        std::string operator()(const Redirect& e) const {
            std::string text = "redirect refused: HTTP status " + std::to_string(e.code);
            if (!e.location.empty()) text += " to " + e.location;
            return text;
        }
        std::string operator()(const BodyTooLarge& e) const {
            return "response body exceeds the limit of " + std::to_string(e.limit) + " bytes";
        }
    };
    return std::visit(Visitor{}, value);
}

namespace {

// libcurl must be initialised once per process before the first handle.
void ensure_curl_initialised() {
    // call_once makes threads that arrive together wait until the first call has returned, so none
    // of them goes on to create a handle during the initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    // Set when the cap stopped the transfer. libcurl reports that stop as a plain write error, so
    // the callers need this flag to name the real cause.
    bool overflowed = false;
};

// libcurl calls this once per chunk and treats a return value other than the chunk's size as an
// order to abort.
extern "C" std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
    // Tested before appending, so the body never grows past the limit. With a limit of 10 and 8
    // bytes held, a chunk of 2 is taken and a chunk of 3 stops the transfer.
    if (sink->body.size() + n > sink->limit) {
        sink->overflowed = true;
        return 0;  // stops the transfer
    }
    sink->body.append(data, n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};


// The settings every transfer shares: the URL, http and https only, no
// redirects, the time limit, the user agent, peer verification and the
// client's trust and resolver settings.
struct Transfer {
    std::unique_ptr<CURL, CurlDeleter> handle;
    std::unique_ptr<curl_slist, SlistDeleter> resolve;
    std::string url;
    std::string user_agent;
    // libcurl keeps a pointer to this buffer and writes into it during the transfer. Transfer
    // therefore lives on the heap behind a unique_ptr, which can be moved without moving the
    // buffer.
    char error_buffer[CURL_ERROR_SIZE] = {};

    std::string error_text(CURLcode rc) const {
        // Prefers the detailed text of this transfer; the buffer stays empty when libcurl had
        // nothing to add, and then the general text of the code serves.
        return error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
    }
};

std::expected<std::unique_ptr<Transfer>, HttpError> open_transfer(const HttpsClientSettings& settings,
                                                                   std::string_view url,
                                                                   std::chrono::milliseconds timeout) {
    using Fail = std::unexpected<HttpError>;
    ensure_curl_initialised();
    auto transfer = std::make_unique<Transfer>();
    transfer->handle.reset(curl_easy_init());
    if (!transfer->handle) return Fail(HttpError::Transport{"failed to create an HTTP client handle"});
    CURL* h = transfer->handle.get();
    for (const auto& entry : settings.resolve) {
        curl_slist* appended = curl_slist_append(transfer->resolve.get(), entry.c_str());
        // On failure curl_slist_append returns null and leaves the old list alone, so resolve
        // still owns it and frees it on this return.
        if (appended == nullptr) return Fail(HttpError::Transport{"failed to build the resolver overrides"});
        (void)transfer->resolve.release();
        // From the second entry on, the append returns the same head it was given. Ownership is
        // released first because reset would otherwise free the very list it is about to hold.
        transfer->resolve.reset(appended);
    }
    transfer->url = std::string(url);
    transfer->user_agent = std::string(deployment::program_name) + "/" + std::string(deployment::client_version);

    curl_easy_setopt(h, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // not just the calling thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Covers the whole transfer, from name lookup to the last body byte. libcurl reads 0 as no
    // limit at all.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, transfer->user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer->error_buffer);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host of the URL; VERIFYPEER alone checks
    // just the chain of trust.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, settings.ca_file->c_str());
    // libcurl uses this list without copying it, so Transfer owns it for as long as the handle is
    // in use.
    if (transfer->resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, transfer->resolve.get());
    if (!settings.proxy_from_environment) curl_easy_setopt(h, CURLOPT_PROXY, "");
    return transfer;
}

// The headers of the answer being read. A status line starts a new answer
// (an interim 1xx answer comes before the final one); the blank line after
// the headers of a final answer completes it.
struct HeaderSink {
    long status = 0;
    std::vector<HttpHeader> headers;
    bool complete = false;
};

// Returns a view into the given text. The end is also stripped of CR and LF, so the line "\r\n"
// that closes a header block comes out empty.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

long status_of_line(std::string_view line) {
    // "HTTP/1.1 200 OK", "HTTP/2 200"
    std::size_t space = line.find(' ');
    // A result of 0 means no usable status. collect_header never marks such an answer complete, as
    // it asks for at least 200.
    if (space == std::string_view::npos) return 0;
    long code = 0;
    for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
        // Stops at the fourth significant digit, which also keeps a long run of digits from
        // overflowing the number.
        if (code > 999) return 0;
    }
    return code;
}

// libcurl hands over one whole header line per call, with its line end and without a terminating
// NUL, hence the view built from the length.
extern "C" std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        sink->status = status_of_line(line);
        // Drops what an earlier answer left behind: after "100 Continue" and its headers, the line
        // "HTTP/1.1 200 OK" starts again from an empty list.
        sink->headers.clear();
        sink->complete = false;
    } else if (trim_blanks(line).empty()) {
        if (sink->status >= 200) sink->complete = true;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        sink->headers.push_back(
            HttpHeader{std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return n;
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& h : headers) {
        // Equal lengths are also what keeps the index into h.name in range below.
        if (h.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            same = lower(h.name[i]) == lower(name[i]);
        }
        if (same) return h.value;
    }
    return std::nullopt;
}

std::expected<HttpResponse, HttpError> HttpsClient::get(std::string_view url, const HttpRequestLimits& limits) const {
    using Fail = std::unexpected<HttpError>;
    auto transfer = open_transfer(settings_, url, limits.timeout);
    if (!transfer) return Fail(std::move(transfer.error()));
    CURL* h = (*transfer)->handle.get();
    Sink sink;
    sink.limit = limits.max_body_bytes;
    // Lets libcurl give up as soon as the server announces a larger size; write_body still counts
    // the bytes, as a reply may announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    CURLcode rc = curl_easy_perform(h);
    // Must come before the general check of rc, because a transfer stopped by write_body also ends
    // with an error code. An oversized body is reported as such even when the status was 404.
    if (sink.overflowed || rc == CURLE_FILESIZE_EXCEEDED) return Fail(HttpError::BodyTooLarge{limits.max_body_bytes});
    if (rc != CURLE_OK) return Fail(HttpError::Transport{(*transfer)->error_text(rc)});
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
        char* location = nullptr;
        // libcurl gives the absolute URL it would have gone to and owns the string, so it is
        // copied into the error while the handle still exists.
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        return Fail(HttpError::Redirect{status, location != nullptr ? location : ""});
    }
    if (status >= 400) return Fail(HttpError::Status{status});
    return HttpResponse{status, std::move(sink.body)};
}

std::expected<HttpReply, HttpError> HttpsClient::send(const HttpRequest& request, const HttpRequestLimits& limits) const {
    using Fail = std::unexpected<HttpError>;
    auto transfer = open_transfer(settings_, request.url, limits.timeout);
    if (!transfer) return Fail(std::move(transfer.error()));
    CURL* h = (*transfer)->handle.get();

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& header : request.headers) {
        std::string line = header.name + ":";
        // A pair with an empty value becomes "Expect:", the form by which libcurl is told to leave
        // that header out.
        if (!header.value.empty()) line += " " + header.value;
        curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
        if (appended == nullptr) return Fail(HttpError::Transport{"failed to build the request headers"});
        (void)header_list.release();
        header_list.reset(appended);
    }
    switch (request.method) {
        case HttpMethod::get:
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::patch:
            // Replaces just the method word. The fall through to the POST options is what attaches
            // the body.
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PATCH");
            [[fallthrough]];
        case HttpMethod::post:
            // The explicit size lets the body contain NUL bytes; without it libcurl would measure
            // the data with strlen.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // libcurl does not copy this data, so request.body has to stay unchanged until
            // curl_easy_perform returns.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            break;
    }
    if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

    Sink sink;
    sink.limit = limits.max_body_bytes;
    HeaderSink headers;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);

    CURLcode rc = curl_easy_perform(h);
    // Decides between an error and a reply. Once the headers are complete, a later failure such as
    // a timeout or the cap goes into reply.body, and status and headers are still returned.
    if (!headers.complete) {
        if (rc == CURLE_OK) return Fail(HttpError::Transport{"the reply had no complete header"});
        return Fail(HttpError::Transport{(*transfer)->error_text(rc)});
    }
    HttpReply reply;
    reply.status = headers.status;
    reply.headers = std::move(headers.headers);
    // The flag comes first for the same reason as in get: the stopped transfer also has a failing
    // rc.
    if (sink.overflowed) reply.body = std::unexpected(HttpError(HttpError::BodyTooLarge{limits.max_body_bytes}));
    else if (rc != CURLE_OK) reply.body = std::unexpected(HttpError(HttpError::Transport{(*transfer)->error_text(rc)}));
    else reply.body = std::move(sink.body);
    return reply;
}

}  // namespace zorv_client::web
