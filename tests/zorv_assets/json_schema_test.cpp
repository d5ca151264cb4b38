// The schema validator against the official Draft 2020-12 cases of every
// keyword it implements, plus its refusals and violation reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "zorv_assets/json_schema.hpp"
#include "zorv_json/text_reader.hpp"

namespace {

namespace json = zorv_protocol::json;
using zorv_assets::json_schema::Validator;

json::Value parse(std::string_view text) {
    json::TextReader reader(text);
    auto value = reader.parse_value();
    EXPECT_TRUE(value.has_value()) << value.error().message();
    return value ? *value : json::Value();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OfficialSuite : public ::testing::TestWithParam<const char*> {};

TEST_P(OfficialSuite, EveryCasePasses) {
    std::string path = std::string(ZORV_SHARED_DIR "/testdata/json-schema-test-suite/tests/draft2020-12/") + GetParam();
    std::string text = read_file(path);
    ASSERT_FALSE(text.empty()) << path;
    json::Value groups = parse(text);
    std::size_t checked = 0;
    for (const auto& group : groups.items()) {
        const std::string& description = group.find("description")->as_string();
        auto validator = Validator::compile(*group.find("schema"));
        if (!validator) {
            // Only schemas that need something outside the implemented set
            // may be refused.
            EXPECT_TRUE(validator.error().starts_with("unsupported")) << description << ": " << validator.error();
            continue;
        }
        for (const auto& test : group.find("tests")->items()) {
            const json::Value& data = *test.find("data");
            bool expected = test.find("valid")->as_bool();
            EXPECT_EQ(validator->is_valid(data), expected)
                << GetParam() << " / " << description << " / " << test.find("description")->as_string();
            EXPECT_EQ(validator->validate(data).empty(), expected)
                << GetParam() << " / " << description << " / " << test.find("description")->as_string();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(ImplementedKeywords, OfficialSuite,
                         ::testing::Values("type.json", "properties.json", "required.json", "items.json",
                                           "prefixItems.json", "additionalProperties.json", "enum.json", "const.json",
                                           "minLength.json", "maxLength.json", "pattern.json", "minimum.json",
                                           "maximum.json", "minItems.json", "allOf.json", "anyOf.json", "oneOf.json",
                                           "not.json", "ref.json", "default.json", "boolean_schema.json"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

TEST(SchemaRefusals, UnimplementedKeywordsAndReferenceFormsAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"maxItems": 2})", "unsupported keyword maxItems"},
        {R"({"properties": {"a": {"patternProperties": {}}}})", "unsupported keyword patternProperties"},
        {R"({"$defs": {"unused": {"uniqueItems": true}}})", "unsupported keyword uniqueItems"},
        {R"({"$ref": "other.json"})", "unsupported $ref other.json"},
        {R"({"$ref": "#anchor"})", "unsupported $ref #anchor"},
        {R"({"$schema": "http://json-schema.org/draft-07/schema#"})", "unsupported $schema"},
        {R"({"$ref": "#/$defs/missing"})", "unresolvable $ref #/$defs/missing"},
        {R"({"type": "float"})", "type must name a JSON type"},
        {R"({"minLength": -1})", "minLength must be a non-negative integer"},
        {R"({"pattern": "("})", "invalid pattern ("},
        {R"(3)", "a schema must be an object or a boolean"},
    };
    for (const auto& [schema, message] : cases) {
        auto v = Validator::compile(parse(schema));
        ASSERT_FALSE(v.has_value()) << schema;
        EXPECT_TRUE(v.error().starts_with(message)) << schema << " -> " << v.error();
    }
}

TEST(SchemaViolations, AreAllReportedWithTheirInstancePointers) {
    auto v = Validator::compile(parse(R"({
        "type": "object",
        "required": ["id", "files"],
        "additionalProperties": false,
        "properties": {
            "id": {"type": "string", "minLength": 1},
            "files": {"type": "array", "items": {"$ref": "#/$defs/file"}}
        },
        "$defs": {"file": {"type": "object", "required": ["sha256"],
                            "properties": {"sha256": {"pattern": "^[0-9a-f]{64}$"}}}}
    })"));
    ASSERT_TRUE(v.has_value()) << v.error();
    auto errors = v->validate(parse(R"({"id": "", "extra": 1, "files": [{"sha256": "ABC"}, {}]})"));
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "/id: string is shorter than 1 characters");
    EXPECT_EQ(errors[1], "(root): property \"extra\" is not allowed");
    EXPECT_EQ(errors[2], "/files/0/sha256: string does not match the pattern ^[0-9a-f]{64}$");
    EXPECT_EQ(errors[3], "/files/1: missing required property \"sha256\"");
    EXPECT_EQ(v->validate(parse(R"({"files": []})")), std::vector<std::string>{"(root): missing required property \"id\""});
}

TEST(SchemaViolations, ReferenceCyclesThatNeverReachTheInstanceFailInsteadOfLooping) {
    auto v = Validator::compile(parse(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})"));
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_FALSE(v->is_valid(parse("1")));
}

}  // namespace
