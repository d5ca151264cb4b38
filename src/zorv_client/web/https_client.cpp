#include "zorv_client/web/https_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "zorv_client/common/deployment.hpp"

namespace zorv_client::web {

std::string HttpError::message() const {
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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overflowed = false;
};

extern "C" std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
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

}  // namespace

std::expected<HttpResponse, HttpError> HttpsClient::get(std::string_view url, const HttpRequestLimits& limits) const {
    using Fail = std::unexpected<HttpError>;
    ensure_curl_initialised();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return Fail(HttpError::Transport{"failed to create an HTTP client handle"});
    CURL* h = handle.get();

    std::string url_text(url);
    std::string user_agent = std::string(deployment::program_name) + "/" + std::string(deployment::client_version);
    char error_buffer[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.limit = limits.max_body_bytes;
    std::unique_ptr<curl_slist, SlistDeleter> resolve;
    for (const auto& entry : settings_.resolve) {
        curl_slist* appended = curl_slist_append(resolve.get(), entry.c_str());
        if (appended == nullptr) return Fail(HttpError::Transport{"failed to build the resolver overrides"});
        (void)resolve.release();
        resolve.reset(appended);
    }

    curl_easy_setopt(h, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings_.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, settings_.ca_file->c_str());
    if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
    if (!settings_.proxy_from_environment) curl_easy_setopt(h, CURLOPT_PROXY, "");

    CURLcode rc = curl_easy_perform(h);
    if (sink.overflowed || rc == CURLE_FILESIZE_EXCEEDED) return Fail(HttpError::BodyTooLarge{limits.max_body_bytes});
    if (rc != CURLE_OK) {
        std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
        return Fail(HttpError::Transport{std::move(detail)});
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
        char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        return Fail(HttpError::Redirect{status, location != nullptr ? location : ""});
    }
    if (status >= 400) return Fail(HttpError::Status{status});
    return HttpResponse{status, std::move(sink.body)};
}

}  // namespace zorv_client::web
