// Read access to environment variables. The process environment in a run;
// a fixed table in tests, so that parsing never depends on the caller's
// shell.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorv_client {

class Environment {
public:
    using Lookup = std::function<std::optional<std::string>(std::string_view)>;

    explicit Environment(Lookup lookup) : lookup_(std::move(lookup)) {}

    // The environment of this process.
    static Environment process();
    // Exactly these variables and no others.
    static Environment from_map(std::map<std::string, std::string, std::less<>> variables);

    // The value's bytes as the operating system holds them, or none when unset.
    std::optional<std::string> raw(std::string_view name) const { return lookup_(name); }
    // The value when it is set and valid UTF-8; otherwise none.
    std::optional<std::string> text(std::string_view name) const;

private:
    Lookup lookup_;
};

}  // namespace zorv_client
