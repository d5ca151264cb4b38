// A keychain in memory for the sign-in tests: records what happens to the
// refresh token and can be told to fail storing or clearing it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/auth/refresh_token_store.hpp"

namespace zorv_client::testing {

class MemoryTokenStore final : public auth::RefreshTokenStore {
public:
    std::optional<std::string> token;
    bool fail_store = false;
    bool fail_clear = false;
    std::vector<std::string> calls;

    std::expected<std::optional<std::string>, auth::RefreshTokenStoreError> load_refresh_token() override {
        return token;
    }
    std::expected<void, auth::RefreshTokenStoreError> store_refresh_token(std::string_view value) override {
        calls.push_back("store " + std::string(value));
        if (fail_store) return std::unexpected(auth::RefreshTokenStoreError{"keychain locked"});
        token = std::string(value);
        return {};
    }
    std::expected<void, auth::RefreshTokenStoreError> clear_refresh_token() override {
        calls.push_back("clear");
        if (fail_clear) return std::unexpected(auth::RefreshTokenStoreError{"keychain gone"});
        token.reset();
        return {};
    }
};

}  // namespace zorv_client::testing
