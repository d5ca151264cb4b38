#include "zorv_client/client_bootstrap/document.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace zorv_client::client_bootstrap {

namespace {

// The document's second spelling of two keys. Either spelling fills the same
// field, and both together count as a repeated key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> key_aliases = {{
    {"account_api_base_url", "accountApiBaseUrl"},
    {"status_url", "statusUrl"},
}};

std::string_view canonical_key(std::string_view key) {
    for (const auto& [alias, name] : key_aliases) {
        if (key == alias) return name;
    }
    return key;
}

// The object form of a record, with the key aliases above; otherwise the
// same rules as the project's record reader.
template <class Src, class T, class D>
json::Result<void> read_object_with_aliases(Src& src, T& out, const D& desc) {
    return json::detail::within_object(src, [&](auto& cursor) -> json::Result<void> {
        static_assert(D::size <= 64, "records hold at most 64 fields");
        std::uint64_t seen = 0;
        for (;;) {
            auto key = ZORV_TRY(src.next_key(cursor));
            if (!key) break;
            std::string_view name = canonical_key(*key);
            json::Result<void> r;
            bool matched = !json::detail::for_each_field(desc, [&](auto index, const auto& f) {
                if (name != f.key) return true;
                constexpr std::uint64_t bit = std::uint64_t{1} << decltype(index)::value;
                if (seen & bit) {
                    r = std::unexpected(json::DecodeError::duplicate_field(f.key));
                } else {
                    seen |= bit;
                    r = json::read_into(src, out.*(f.member));
                }
                return false;
            });
            if (!matched) r = src.skip_value();
            if (!r) return r;
        }
        json::Result<void> settled;
        json::detail::for_each_field(desc, [&](auto index, const auto& f) {
            constexpr std::uint64_t bit = std::uint64_t{1} << decltype(index)::value;
            if (seen & bit) return true;
            if (f.presence == json::Presence::required) {
                settled = std::unexpected(json::DecodeError::missing_field(f.key));
                return false;
            }
            json::set_default(out, f);
            return true;
        });
        return settled;
    });
}

}  // namespace

std::expected<ClientBootstrapDocument, json::DecodeError> ClientBootstrapDocument::from_json(std::string_view text) {
    static constexpr auto desc = json::description<ClientBootstrapDocument>();
    json::TextReader reader(text);
    ClientBootstrapDocument document;
    json::Token token = ZORV_TRY(reader.peek_value());
    if (token == json::Token::object) {
        ZORV_TRY(read_object_with_aliases(reader, document, desc));
    } else {
        // The array form and every wrong type are read as usual.
        ZORV_TRY(json::read_record(reader, document, desc));
    }
    ZORV_TRY(reader.finish());
    return document;
}

}  // namespace zorv_client::client_bootstrap
