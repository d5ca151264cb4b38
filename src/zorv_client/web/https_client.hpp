// A blocking HTTP(S) client on libcurl (GnuTLS build) for the small
// documents and requests of the client: one request at a time, with a
// timeout for the whole request and a cap on the body size. Redirects are
// never followed: a redirect could lead away from the host that was checked
// before the request (and would carry its headers there).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorv_client::web {

class HttpError {
public:
    // The transfer failed (connection, TLS, timeout, ...), with libcurl's
    // description.
    struct Transport {
        std::string detail;
        friend bool operator==(const Transport&, const Transport&) = default;
    };
    // A final status of 400 or above.
    struct Status {
        long code = 0;
        friend bool operator==(const Status&, const Status&) = default;
    };
    // A 3xx answer; `location` is empty when the answer named none.
    struct Redirect {
        long code = 0;
        std::string location;
        friend bool operator==(const Redirect&, const Redirect&) = default;
    };
    struct BodyTooLarge {
        std::size_t limit = 0;
        friend bool operator==(const BodyTooLarge&, const BodyTooLarge&) = default;
    };
    using Variant = std::variant<Transport, Status, Redirect, BodyTooLarge>;

    HttpError(Variant value) : value(std::move(value)) {}

    // "{detail}", "HTTP status {code}", "redirect refused: HTTP status {code}
    // to {location}" (" to ..." left out without a location), "response body
    // exceeds the limit of {limit} bytes".
    std::string message() const;

    friend bool operator==(const HttpError&, const HttpError&) = default;

    Variant value;
};

struct HttpResponse {
    long status = 0;
    // The body's bytes.
    std::string body;
};

struct HttpRequestLimits {
    std::chrono::milliseconds timeout{5000};
    std::size_t max_body_bytes = 1 << 20;
};

struct HttpsClientSettings {
    // A PEM file of trust roots used instead of the system's.
    std::optional<std::filesystem::path> ca_file;
    // Fixed answers for name lookups, as libcurl's "host:port:address"
    // entries; the names listed are never looked up.
    std::vector<std::string> resolve;
    // Whether the proxy variables of the environment (https_proxy, ...) apply.
    bool proxy_from_environment = true;
};

enum class HttpMethod : std::uint8_t { get, post, patch };

struct HttpHeader {
    std::string name;
    std::string value;
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    std::string url;
    // Sent in this order. A header with an empty value is not sent and
    // keeps libcurl from adding its own of that name ("Accept", "Expect").
    std::vector<HttpHeader> headers;
    // The body of a POST or PATCH, sent with its Content-Length.
    std::string body;
};

// A reply whose status line and headers arrived whole.
struct HttpReply {
    long status = 0;
    // The headers of the final answer, in order, values without the
    // surrounding blanks and the line end.
    std::vector<HttpHeader> headers;
    // The body, or why it could not be read whole: it broke off, ran past
    // the time limit (Transport) or past the body cap (BodyTooLarge).
    std::expected<std::string, HttpError> body = std::string();

    // The value of the first header of that name (compared without regard to
    // ASCII case), or none.
    std::optional<std::string> header(std::string_view name) const;
};

class HttpsClient {
public:
    explicit HttpsClient(HttpsClientSettings settings = {}) : settings_(std::move(settings)) {}

    // GET of an http or https URL. A final status below 300 is a response;
    // 3xx and 400 and above are errors.
    std::expected<HttpResponse, HttpError> get(std::string_view url, const HttpRequestLimits& limits) const;

    // Any request of an http or https URL. Every status is a reply,
    // redirects and errors included (nothing is followed); the error is
    // Transport when no complete status line and headers were read.
    std::expected<HttpReply, HttpError> send(const HttpRequest& request, const HttpRequestLimits& limits) const;

private:
    HttpsClientSettings settings_;
};

}  // namespace zorv_client::web
