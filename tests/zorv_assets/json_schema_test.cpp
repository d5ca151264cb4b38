// The schema validator against the official Draft 2020-12 suite, plus its
// refusals and violation reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "support/testdata.hpp"
#include "zorv_assets/json_schema.hpp"
#include "zorv_json/text_reader.hpp"

namespace {

namespace json = zorv_protocol::json;
using zorv_assets::json_schema::Validator;

// A parse failure is recorded without stopping the test, and a default value stands in for the
// result. The error is read only on failure, because gtest evaluates the streamed message only
// then.
json::Value parse(std::string_view text) {
    json::TextReader reader(text);
    auto value = reader.parse_value();
    EXPECT_TRUE(value.has_value()) << value.error().message();
    return value ? *value : json::Value();
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string and no
// error here.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Groups the suite has that need a document from outside the schema (the
// remote test server or a meta-schema): the validator refuses those schemas
// as unsupported, and they are counted as skipped.
const std::set<std::pair<std::string, std::string>> needs_a_fetched_document = {
    {"defs.json", "validate definition against metaschema"},
    {"ref.json", "remote ref, containing refs itself"},
    {"dynamicRef.json", "$ref to $dynamicRef finds detached $dynamicAnchor"},
    {"dynamicRef.json", "strict-tree schema, guards against misspelled properties"},
    {"dynamicRef.json", "tests for implementation dynamic anchor and reference link"},
    {"dynamicRef.json", "$ref and $dynamicAnchor are independent of order - $defs first"},
    {"dynamicRef.json", "$ref and $dynamicAnchor are independent of order - $ref first"},
    {"vocabulary.json", "schema that uses custom metaschema with with no validation vocabulary"},
    {"vocabulary.json", "ignore unrecognized optional vocabulary"},
};

// Compiles each group's schema once and runs the group's tests through it. Groups whose schema is
// refused are tallied apart from passes and failures, and the set of refusals is checked at the
// end.
TEST(OfficialSuite, EveryCaseOfEveryKeywordFilePasses) {
    namespace fs = std::filesystem;
    const fs::path folder = zorv_client::testing::testdata_dir / "json-schema-test-suite/tests/draft2020-12";
    if (auto missing = zorv_client::testing::missing_testdata(folder)) GTEST_SKIP() << *missing;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    // A directory iterator gives entries in no set order, so sorting keeps the failure messages in
    // the same order from run to run.
    std::sort(files.begin(), files.end());
    // Without this limit, an empty or partly copied folder would pass with few or no cases run.
    ASSERT_GE(files.size(), 40u) << folder;

    std::size_t groups = 0, passed = 0, failed = 0, skipped_remote_file = 0, skipped_fetch = 0;
    std::set<std::pair<std::string, std::string>> refused;
    for (const auto& path : files) {
        const std::string file = path.filename().string();
        json::Value document = parse(read_file(path.string()));
        for (const auto& group : document.items()) {
            ++groups;
            const std::string& description = group.find("description")->as_string();
            const auto& tests = group.find("tests")->items();
            // Every reference of this file points at the remote test server.
            if (file == "refRemote.json") {
                // These tests are counted without compiling their schemas, so the file adds
                // nothing to refused and needs no entry in the list above.
                skipped_remote_file += tests.size();
                continue;
            }
            auto validator = Validator::compile(*group.find("schema"));
            if (!validator) {
                // Only a refusal marked as unsupported is acceptable; a suite schema turned down
                // as malformed fails here. The loop goes on either way, so one run shows all such
                // groups.
                EXPECT_TRUE(validator.error().starts_with("unsupported")) << file << " / " << description << ": "
                                                                          << validator.error();
                refused.insert({file, description});
                skipped_fetch += tests.size();
                continue;
            }
            for (const auto& test : tests) {
                const json::Value& data = *test.find("data");
                bool expected = test.find("valid")->as_bool();
                // The yes-or-no answer and the violation list are asked for separately, and a case
                // passes only if both match the suite. An empty list means valid.
                bool valid = validator->is_valid(data);
                bool reported_valid = validator->validate(data).empty();
                EXPECT_EQ(valid, expected) << file << " / " << description << " / "
                                           << test.find("description")->as_string();
                EXPECT_EQ(reported_valid, expected) << file << " / " << description << " / "
                                                    << test.find("description")->as_string();
                (valid == expected && reported_valid == expected ? passed : failed) += 1;
            }
        }
    }
    // Equality works in both directions: a newly refused group fails the test, and so does a
    // listed group that now compiles, so the list cannot go stale.
    EXPECT_EQ(refused, needs_a_fetched_document);
    EXPECT_EQ(failed, 0u);
    std::cout << "draft 2020-12 suite: " << files.size() << " files, " << groups << " groups, " << passed
              << " cases passed, " << failed << " failed, " << skipped_remote_file
              << " skipped (refRemote.json, remote server), " << skipped_fetch
              << " skipped (remote or meta-schema document)\n";
}

TEST(SchemaRefusals, MalformedKeywordsForeignDialectsAndOutsideReferencesAreRefused) {
    // Each pair holds a schema and the start of its error, which may go on with more detail. A
    // reference to another document is unsupported, while one that finds nothing inside this
    // document is unresolvable. The b.json case shows that the message keeps the reference as
    // written, not joined to the $id. The allOf case shows that faults in nested schemas are found
    // at compile time, before there is any data.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"$ref": "other.json"})", "unsupported $ref other.json"},
        {R"({"$id": "http://example.com/a/", "items": {"$ref": "b.json"}})", "unsupported $ref b.json"},
        {R"({"$schema": "http://json-schema.org/draft-07/schema#"})", "unsupported $schema"},
        {R"({"$ref": "#/$defs/missing"})", "unresolvable $ref #/$defs/missing"},
        {R"({"$ref": "#anchor"})", "unresolvable $ref #anchor"},
        {R"({"$anchor": "1st"})", "$anchor must be a plain name"},
        {R"({"$id": "http://example.com/x#frag"})", "$id must not carry a fragment"},
        {R"({"type": "float"})", "type must name a JSON type"},
        {R"({"minLength": -1})", "minLength must be a non-negative integer"},
        {R"({"maxItems": 1.5})", "maxItems must be a non-negative integer"},
        {R"({"multipleOf": 0})", "multipleOf must be a number above zero"},
        {R"({"dependentRequired": {"a": [1]}})", "dependentRequired must be an array of strings"},
        {R"({"uniqueItems": "yes"})", "uniqueItems must be a boolean"},
        {R"({"pattern": "("})", "invalid pattern ("},
        {R"({"patternProperties": {"(": true}})", "invalid pattern ("},
        {R"({"properties": {"a": {"allOf": []}}})", "allOf must be a non-empty array of schemas"},
        {R"(3)", "a schema must be an object or a boolean"},
    };
    for (const auto& [schema, message] : cases) {
        auto v = Validator::compile(parse(schema));
        // This has to end the test on failure, because a schema that compiled has no error for the
        // next line to read.
        ASSERT_FALSE(v.has_value()) << schema;
        EXPECT_TRUE(v.error().starts_with(message)) << schema << " -> " << v.error();
    }
}

TEST(SchemaKeywords, UnknownKeywordsAndAnnotationsDoNotChangeTheOutcome) {
    // If definitions were read as a keyword holding schemas, its outside reference would make
    // compile refuse the whole schema. The format is not enforced either, so text that is no email
    // address passes. 150 is above the vendor minimum and fails on type alone.
    auto v = Validator::compile(parse(R"({
        "x-vendor": {"minimum": 100}, "definitions": {"$ref": "nowhere.json"},
        "format": "email", "contentMediaType": "application/json", "deprecated": true,
        "type": "string"
    })"));
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_TRUE(v->is_valid(parse(R"("not an address")")));
    EXPECT_FALSE(v->is_valid(parse("150")));
}

TEST(SchemaViolations, NewKeywordsReportWhatFailed) {
    auto v = Validator::compile(parse(R"({
        "properties": {"tags": {"maxItems": 2, "uniqueItems": true, "contains": {"const": "x"}},
                       "n": {"exclusiveMinimum": 0, "multipleOf": 2}},
        "dependentRequired": {"a": ["b"]},
        "propertyNames": {"maxLength": 4},
        "unevaluatedProperties": false
    })"));
    ASSERT_TRUE(v.has_value()) << v.error();
    // tags breaks three rules at once: three items where two are allowed, y twice, and no x. 3 is
    // above 0 but not a multiple of 2. other has five letters where names may have four, and a is
    // present without b. tags and n count as evaluated through properties although their values
    // fail, so only a and other are reported as unevaluated.
    auto errors = v->validate(parse(R"({"tags": ["y", "y", "z"], "n": 3, "a": 1, "other": 2})"));
    const std::vector<std::string> expected = {
        "/tags: array has more than 2 items",
        "/tags: array items are not unique",
        "/tags: array has fewer than 1 items that match contains",
        "/n: number is not a multiple of the divisor",
        "(root): property name \"other\" does not meet the propertyNames schema",
        "(root): missing property \"b\", required when \"a\" is present",
        "(root): unevaluated property \"a\" is not allowed",
        "(root): unevaluated property \"other\" is not allowed",
    };
    // The whole list is compared, so the order counts too. It is not the order of the schema's
    // text: propertyNames is reported before dependentRequired, which is written first.
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(v->validate(parse(R"({"tags": ["x"], "n": 4})")).empty());
}

TEST(SchemaReferences, EmbeddedResourcesAnchorsAndDynamicAnchorsResolveWithinTheDocument) {
    // The root's $ref finds the embedded list resource by its $id, so nothing is fetched. The
    // list's own item anchor accepts anything, but it is what makes #item resolve dynamically, so
    // that an outer anchor of the same name can replace it. The root's items keyword applies
    // beside the $ref and adds the minimum of 0.
    auto v = Validator::compile(parse(R"({
        "$id": "https://example.com/root.json",
        "$ref": "list.json",
        "$defs": {
            "item": {"$dynamicAnchor": "item", "type": "integer"},
            "list": {"$id": "list.json", "type": "array", "items": {"$dynamicRef": "#item"},
                     "$defs": {"any": {"$dynamicAnchor": "item"}}},
            "named": {"$anchor": "named", "minimum": 0}
        },
        "items": {"$ref": "#named"}
    })"));
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_TRUE(v->is_valid(parse("[1, 2]")));
    // The outermost dynamic anchor (the root's integer rule) wins over the list's own.
    EXPECT_FALSE(v->is_valid(parse(R"([1, "two"])")));
    // -1 is an integer and satisfies the list, so it is the rule reached through the plain anchor,
    // named, that refuses it.
    EXPECT_FALSE(v->is_valid(parse("[-1]")));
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
    // The four faults lie at different depths: an empty id, a member that is not declared, a hash
    // in capitals that is also too short, and a file entry without a hash. The second file entry
    // gives only the missing-property error, since there is no value to match against the pattern.
    auto errors = v->validate(parse(R"({"id": "", "extra": 1, "files": [{"sha256": "ABC"}, {}]})"));
    // The size is asserted first because the lines below index the list, and a shorter one would
    // be read past its end.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "/id: string is shorter than 1 characters");
    EXPECT_EQ(errors[1], "(root): property \"extra\" is not allowed");
    EXPECT_EQ(errors[2], "/files/0/sha256: string does not match the pattern ^[0-9a-f]{64}$");
    EXPECT_EQ(errors[3], "/files/1: missing required property \"sha256\"");
    // An empty files array satisfies required and gives the item schema nothing to check, so the
    // missing id is the only violation.
    EXPECT_EQ(v->validate(parse(R"({"files": []})")), std::vector<std::string>{"(root): missing required property \"id\""});
}

TEST(SchemaViolations, ReferenceCyclesThatNeverReachTheInstanceFailInsteadOfLooping) {
    // Both references resolve, so the schema compiles. Validation then goes from a to b and back
    // on the same value, without moving into the data, so the data's depth sets no end to it. The
    // expected outcome is a plain failure, although no keyword here restricts the value.
    auto v = Validator::compile(parse(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})"));
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_FALSE(v->is_valid(parse("1")));
}

}  // namespace
