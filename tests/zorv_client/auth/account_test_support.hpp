// A loopback account server and a client pointed at it, shared by the
// account request tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "account_replies.hpp"
#include "account_server.hpp"
#include "zorv_client/auth/native_account_api.hpp"

namespace zorv_client::auth::testing {

namespace replies = zorv_tools::account_replies;
using zorv_tools::ScriptedReply;

class AccountServerTest : public ::testing::Test {
protected:
    NativeAccountApi api(std::optional<std::string_view> label = "ZORV macos") const {
        auto built = NativeAccountApi::create(server.base_url(), "0.3.2", "10", label);
        EXPECT_TRUE(built);
        return *built;
    }
    // Short limits for the tests that wait for a stalled reply.
    NativeAccountApi impatient_api() const {
        using std::chrono::milliseconds;
        return api().with_time_limits(AccountTimeLimits{milliseconds(300), milliseconds(300)});
    }
    void reply_with(std::string body, int status = 200) {
        server.script(ScriptedReply{status, "application/json", std::move(body), ScriptedReply::Stall::none});
    }
    std::size_t request_count() const { return server.requests().size(); }
    zorv_tools::RecordedRequest last_request() const {
        auto all = server.requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? zorv_tools::RecordedRequest{} : all.back();
    }

    zorv_tools::AccountServer server;
};

// `text` with the first `from` replaced by `to`.
inline std::string with_replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

template <class T>
std::string outcome(const AccountResult<T>& result) {
    return result ? "ok" : result.error().message();
}

}  // namespace zorv_client::auth::testing
