// The steps of the account request pipeline that the operations share:
// encoding a request body, reading a reply body within its limit, decoding
// a reply document and decoding a rejection.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_client::auth {

// The body bytes, or InvalidResponse when the body broke off, ran past the
// time limit or holds more than 65,536 bytes.
AccountResult<std::string> read_bounded(const web::HttpReply& reply);

// Whether the reply's Content-Type, up to its first ';', is exactly
// "application/json".
bool has_json_content_type(const web::HttpReply& reply);

// 426: UpdateRequired; 503: ServiceUnavailable; any other status: Rejected
// "request_rejected" with the general message.
NativeAccountError rejection_fallback(std::uint16_t status);

// The service's error document as Rejected (its code, its message cut to 160
// printable characters), or the fallback of the status when the body is not
// a usable error document. The Content-Type is not checked.
NativeAccountError decode_rejection(std::uint16_t status, const web::HttpReply& reply);

// The compact JSON of a request body; InvalidRequest when it cannot be
// encoded or exceeds 16,384 bytes.
template <class Body>
AccountResult<std::string> encode_body(const Body& body) {
    std::string out;
    if (!zorv_protocol::json::write(body, out))
        return std::unexpected(NativeAccountError::InvalidRequest{"request could not be encoded"});
    if (out.size() > account_request_limit)
        return std::unexpected(NativeAccountError::InvalidRequest{"request is too large"});
    return out;
}

// The reply as the document T: JSON Content-Type, the bounded body, the
// strict reader. Any failure is InvalidResponse.
template <class T>
AccountResult<T> decode_response(const web::HttpReply& reply) {
    if (!has_json_content_type(reply)) return std::unexpected(NativeAccountError::InvalidResponse{});
    auto body = read_bounded(reply);
    if (!body) return std::unexpected(std::move(body.error()));
    auto document = zorv_protocol::json::read_text<T>(*body);
    if (!document) return std::unexpected(NativeAccountError::InvalidResponse{});
    return std::move(*document);
}

// send() followed by decode_response<T>.
template <class T>
AccountResult<T> request_document(const NativeAccountApi& api, const NativeAccountApi::Call& call) {
    auto reply = api.send(call);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return decode_response<T>(*reply);
}

inline NativeAccountError invalid_response() { return NativeAccountError::InvalidResponse{}; }

// A token or session id of a reply that the client may keep: at least
// `min_bytes` long and without control characters, which would otherwise
// reach the header lines of later requests.
bool is_usable_reply_token(std::string_view text, std::size_t min_bytes = 0);

// The action word check of a decoded acknowledgement.
inline AccountResult<void> checked_action(const AccountResult<ActionResponse>& reply, std::string_view word) {
    if (!reply) return std::unexpected(reply.error());
    return validate_action(*reply, word);
}

}  // namespace zorv_client::auth
