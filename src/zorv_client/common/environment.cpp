/*
 * Wraps each source of variables in a lookup function, through which both raw() and text() read,
 * so callers need not know which source they have.
 */
#include "zorv_client/common/environment.hpp"

#include <cstdlib>

#include "zorv_json/utf8.hpp"

namespace zorv_client {

Environment Environment::process() {
    return Environment([](std::string_view name) -> std::optional<std::string> {
        // The name is copied because getenv needs a terminating zero, which a string_view does not
        // promise.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

Environment Environment::from_map(std::map<std::string, std::string, std::less<>> variables) {
    // The closure owns the table, so it lives as long as the lookup does.
    return Environment([variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    });
}

std::optional<std::string> Environment::text(std::string_view name) const {
    auto value = raw(name);
    if (!value || !zorv_protocol::json::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace zorv_client
