// The public RFC 8259 conformance suite: y_ files must read, n_ files must
// fail with a syntax error, and each implementation-defined i_ file has a
// pinned verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/testdata.hpp"
#include "zorv_protocol/codec.hpp"

namespace {

namespace fs = std::filesystem;
using zorv_protocol::json::ErrorKind;
using zorv_protocol::json::Value;

const fs::path suite_dir = zorv_client::testing::testdata_dir / "json-test-suite/test_parsing";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Implementation-defined cases that read: numbers beyond 64 bits become
// floating numbers and underflow to zero. Every other i_ case (huge
// exponents that overflow, lone or inverted surrogates, malformed UTF-8,
// byte-order marks, 500 levels of nesting) is refused.
const std::set<std::string> accepted_implementation_defined = {
    "i_number_double_huge_neg_exp.json", "i_number_real_underflow.json", "i_number_too_big_neg_int.json",
    "i_number_too_big_pos_int.json",     "i_number_very_big_negative_int.json",
};

TEST(JsonConformanceSuite, EveryCaseHasItsVerdict) {
    if (auto missing = zorv_client::testing::missing_testdata(suite_dir)) GTEST_SKIP() << *missing;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(suite_dir)) {
        std::string name = entry.path().filename().string();
        std::string text = read_file(entry.path());
        auto value = zorv_protocol::from_json<Value>(text);
        switch (name[0]) {
            case 'y':
                EXPECT_TRUE(value) << name << ": " << value.error().message();
                break;
            case 'n':
                EXPECT_FALSE(value) << name << " was accepted";
                if (!value) {
                    EXPECT_EQ(value.error().kind, ErrorKind::syntax) << name << ": " << value.error().message();
                }
                break;
            case 'i':
                EXPECT_EQ(value.has_value(), accepted_implementation_defined.contains(name)) << name;
                break;
            default: continue;
        }
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

}  // namespace
