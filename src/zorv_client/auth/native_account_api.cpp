/*
 * Builds the account client, sends its requests and checks what comes back. create() validates the
 * address, versions and label once, and the resulting object supplies them to later calls. send()
 * joins the stored base address with a call's path, and turns transport failures and statuses from
 * 400 up into NativeAccountError values. Other replies go back to the shared pipeline for
 * decoding, after which the validators here check the schema version, state and tokens of the
 * decoded documents.
 */
#include "zorv_client/auth/native_account_api.hpp"

#include <algorithm>
#include <limits>

#include "zorv_client/auth/account_pipeline.hpp"
#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/url.hpp"

namespace zorv_client::auth {

namespace {

constexpr std::string_view general_rejection_message = "The account request was not accepted.";
constexpr std::size_t device_label_chars = 80;
constexpr std::size_t rejection_message_chars = 160;
constexpr std::size_t access_token_limit = 4096;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An exact match on three spellings, with the IPv6 address in the brackets a URL puts around it;
// other addresses of the loopback range do not count.
bool is_loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

// 1 to 64 bytes of a-z, 0-9 and '_'.
bool is_service_code(std::string_view code) {
    if (code.empty() || code.size() > 64) return false;
    for (char c : code) {
        if (!((c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '_')) return false;
    }
    return true;
}

// An optional '+', then one or more ASCII digits, not overflowing 64 bits,
// greater than zero.
bool is_positive_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return false;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. At the
        // limit, 1844674407370955161 can still take the digit 5, giving 18446744073709551615; for
        // a 6 the bound drops to 1844674407370955160 and the text is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return value > 0;
}

}  // namespace

// Brings a three-part version to the form with a leading "v": " 1.4.0 " becomes "v1.4.0". The
// parts are checked as digits but never converted, so leading zeros stay and no part can overflow.
AccountResult<std::string> normalized_client_version(std::string_view text) {
    std::string_view rest = trim_whitespace(text);
    while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = rest.find('.', start);
        std::string_view part = rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches leading, doubled and trailing dots: "1.2.3." yields a fourth, empty part and
        // fails here, before the parts are counted.
        if (part.empty()) return std::unexpected(NativeAccountError::InvalidClientVersion{});
        for (char c : part) {
            if (!is_ascii_digit(c)) return std::unexpected(NativeAccountError::InvalidClientVersion{});
        }
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts != 3) return std::unexpected(NativeAccountError::InvalidClientVersion{});
    return "v" + std::string(rest);
}

// Accepts the hyphenated UUID layout of 8-4-4-4-12 hex digits in either case, hence hyphens at
// indexes 8, 13, 18 and 23. The version and variant digits are not examined.
bool is_session_handle(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!(is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool is_usable_reply_token(std::string_view text, std::size_t min_bytes) {
    return text.size() >= min_bytes && !has_control_char(text);
}

// The two ids are text that must read as a positive 64-bit number; "0" or "12a" turns the whole
// reply into InvalidResponse.
AccountResult<NativeAuthenticatedAccount> validate_authenticated(NativeAuthenticatedAccount account) {
    bool valid = account.schema_version == 1 && account.state == "authenticated" &&
                 is_positive_u64(account.account_id) && is_positive_u64(account.client_session_id) &&
                 is_usable_reply_token(account.access_token, 32) && is_usable_reply_token(account.refresh_token, 32);
    if (!valid) return std::unexpected(invalid_response());
    return account;
}

AccountResult<void> validate_action(const ActionResponse& response, std::string_view word) {
    if (response.schema_version != 1 || response.state != word) return std::unexpected(invalid_response());
    return {};
}

bool NativeProfile::is_valid() const {
    return schema_version == 1 && !email.empty() && !callsign.empty() && !avatar_preset_id.empty();
}

// ------------------------------------------------------------------ pipeline

AccountResult<std::string> read_bounded(const web::HttpReply& reply) {
    if (!reply.body) return std::unexpected(invalid_response());
    if (reply.body->size() > account_reply_limit) return std::unexpected(invalid_response());
    return *reply.body;
}

bool has_json_content_type(const web::HttpReply& reply) {
    auto type = reply.header("Content-Type");
    if (!type) return false;
    std::string_view text = *type;
    // Without a ';', find() gives npos and substr() keeps the whole text. The match is exact:
    // "application/json; charset=utf-8" passes, but a space before the ';' or a capital letter
    // fails.
    return text.substr(0, text.find(';')) == "application/json";
}

NativeAccountError rejection_fallback(std::uint16_t status) {
    if (status == 426) return NativeAccountError::UpdateRequired{};
    if (status == 503) return NativeAccountError::ServiceUnavailable{};
    return NativeAccountError::Rejected{"request_rejected", std::string(general_rejection_message), status};
}

NativeAccountError decode_rejection(std::uint16_t status, const web::HttpReply& reply) {
    auto body = read_bounded(reply);
    if (!body) return rejection_fallback(status);
    auto document = zorv_protocol::json::read_text<ApiErrorDocument>(*body);
    if (!document || document->schema_version != 1 || document->state != "rejected" ||
        !is_service_code(document->code)) {
        return rejection_fallback(status);
    }
    std::string message = take_printable_chars(document->message, rejection_message_chars);
    // Checked after the cut, so a message whose kept characters are all blank is replaced as well.
    if (trim_whitespace(message).empty()) message = general_rejection_message;
    return NativeAccountError::Rejected{std::move(document->code), std::move(message), status};
}

// -------------------------------------------------------------------- client

AccountResult<NativeAccountApi> NativeAccountApi::create(std::string_view base_url, std::string_view client_version,
                                                         std::string_view protocol_version,
                                                         std::optional<std::string_view> device_label) {
    auto url = web::parse_url(base_url);
    if (!url) return std::unexpected(NativeAccountError::InvalidServiceAddress{});
    std::string host = url->host_text().value_or("");
    bool scheme_allowed = url->scheme() == "https" || (url->scheme() == "http" && is_loopback_host(host));
    if (!scheme_allowed || host.empty() || !url->username().empty() || !url->password().empty() || url->query()) {
        return std::unexpected(NativeAccountError::InvalidServiceAddress{});
    }

    NativeAccountApi api;
    // Rebuilt from scheme, host and port, so a path in the given address is dropped. The slash
    // added at the end matters: send() cuts off exactly one character.
    api.base_url_ = url->scheme() + "://" + host;
    if (url->port()) api.base_url_ += ":" + std::to_string(*url->port());
    api.base_url_ += "/";

    auto version = normalized_client_version(client_version);
    if (!version) return std::unexpected(std::move(version.error()));
    api.client_version_ = std::move(*version);
    // Compared as text, so a leading zero or a stray space already makes the version unsupported.
    if (protocol_version != std::to_string(deployment::protocol_version)) return std::unexpected(NativeAccountError::UnsupportedProtocol{});
    api.protocol_version_ = std::string(protocol_version);
    if (device_label) {
        // Trimmed before the cut, so leading blanks do not use up the 80 characters. An empty
        // result leaves the label unset.
        std::string_view label = first_chars(trim_whitespace(*device_label), device_label_chars);
        if (!label.empty()) api.device_label_ = std::string(label);
    }
    return api;
}

NativeAccountApi NativeAccountApi::with_time_limits(AccountTimeLimits limits) const {
    NativeAccountApi copy = *this;
    copy.limits_ = limits;
    return copy;
}

NativeAccountApi NativeAccountApi::with_http_client(web::HttpsClient http) const {
    NativeAccountApi copy = *this;
    copy.http_ = std::move(http);
    return copy;
}

AccountResult<web::HttpReply> NativeAccountApi::send(const Call& call) const {
    // The base gives up its final slash because the path brings its own.
    auto url = web::parse_url(base_url_.substr(0, base_url_.size() - 1) + std::string(call.path));
    // A path without a leading '/' would run into the host or port, so it is refused even if the
    // joined text parses.
    if (!url || !call.path.starts_with('/')) return std::unexpected(NativeAccountError::InvalidServiceAddress{});

    web::HttpRequest request;
    request.method = call.method;
    request.url = url->serialize();
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    if (call.access_token) {
        std::string_view token = *call.access_token;
        if (trim_whitespace(token).empty() || token.size() > access_token_limit || has_control_char(token))
            return std::unexpected(NativeAccountError::InvalidRequest{"invalid access token"});
        request.headers.push_back({"Authorization", "Bearer " + std::string(token)});
    }
    request.headers.push_back({"Expect", ""});
    if (call.method != web::HttpMethod::get) request.body = call.body;

    auto reply = http_.send(request, web::HttpRequestLimits{call.time_limit, account_reply_limit});
    // Whatever the transport failed on, callers see the same error as for a 503 without a usable
    // error document.
    if (!reply) return std::unexpected(NativeAccountError::ServiceUnavailable{});
    // A 3xx status that gets this far is returned like a success, and then has to pass the
    // pipeline's Content-Type and document checks.
    if (reply->status >= 400) {
        // Clamped before narrowing to 16 bits; 65536 would otherwise wrap to 0.
        auto status = static_cast<std::uint16_t>(std::min<long>(reply->status, 65535));
        return std::unexpected(decode_rejection(status, *reply));
    }
    return std::move(*reply);
}

}  // namespace zorv_client::auth
