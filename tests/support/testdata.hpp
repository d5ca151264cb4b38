// The public conformance suites that the JSON reader and the schema
// validator are checked against live outside the checkout, in the folder the
// build setting ZORV_TESTDATA_DIR names (by default ../shared/testdata beside
// the checkout). Without them a test that reads one is skipped, naming the
// folder it looked in; a build configured with ZORV_REQUIRE_TESTDATA fails it
// instead, so that CI never passes without them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zorv_client::testing {

inline const std::filesystem::path testdata_dir{ZORV_TESTDATA_DIR};
inline constexpr bool testdata_required = ZORV_TESTDATA_REQUIRED;

// Why the folder `suite` of the test data cannot be read, or none when it is
// there. Where the data is required its absence also fails the running test.
// Use: if (auto missing = missing_testdata(folder)) GTEST_SKIP() << *missing;
inline std::optional<std::string> missing_testdata(const std::filesystem::path& suite) {
    if (std::filesystem::is_directory(suite)) return std::nullopt;
    std::string reason = "no test data at " + suite.string() + " (the build setting ZORV_TESTDATA_DIR)";
    if (testdata_required) ADD_FAILURE() << reason;
    return reason;
}

}  // namespace zorv_client::testing
