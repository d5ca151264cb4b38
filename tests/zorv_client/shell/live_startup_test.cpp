/*
 * Gives a bootstrap status in which each text ends in the same tail to
 * client_bootstrap_status_line, then compares the whole returned line. A text that missed the
 * escaping, or a value that moved or vanished, therefore fails the comparison.
 */
#include "zorv_client/shell/live_startup.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorv_client {
namespace {

using client_bootstrap::ClientBootstrapStatus;

ClientBootstrapStatus status_with(const std::string& tail) {
    ClientBootstrapStatus status;
    status.latest_client_version = "v0.3.4" + tail;
    status.required_client_version = "v0.3.2" + tail;
    status.required_protocol_version = 10;
    status.website_base_url = "https://zorv.test/" + tail;
    status.auth_base_url = "https://auth.zorv.test/" + tail;
    status.account_api_base_url = "https://api.zorv.test/" + tail;
    status.status_url = "https://zorv.test/status" + tail;
    status.endpoint.host = "play.zorv.test" + tail;
    status.endpoint.port = 4433;
    status.endpoint.server_name = "play" + tail;
    status.endpoint.region = "eu-west_1" + tail;
    status.endpoint.environment = "production" + tail;
    return status;
}

// The bootstrap document's texts are the status line's values: ordinary
// ones are written as they are, and a text holding a line feed or a control
// sequence stays on the line, written out.
TEST(ClientBootstrapStatusLine, WritesTheDocumentsTextsWithTheirControlsEscaped) {
    struct Case {
        std::string tail;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"\nforged=1 \x1b[2J\xC2\x9B", "\\x0aforged=1 \\x1b[2J\\u009b"},
    };
    for (const auto& c : cases) {
        // Traces the escaped form, so a failure message does not send the raw control sequence to
        // the terminal.
        SCOPED_TRACE(c.shown);
        const std::string t = c.shown;
        EXPECT_EQ(client_bootstrap_status_line(status_with(c.tail)),
                  "client_bootstrap_status=current latest=v0.3.4" + t + " required=v0.3.2" + t +
                      " protocol=10 website_base_url=https://zorv.test/" + t +
                      " auth_base_url=https://auth.zorv.test/" + t + " account_api_base_url=https://api.zorv.test/" +
                      t + " status_url=https://zorv.test/status" + t + " endpoint=play.zorv.test" + t +
                      ":4433 server_name=play" + t + " trust_mode=public-pki region=eu-west_1" + t +
                      " environment=production" + t);
    }
}

}  // namespace
}  // namespace zorv_client
