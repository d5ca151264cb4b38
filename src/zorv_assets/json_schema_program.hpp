// The compiled form of a schema, shared by the compiler and the evaluator of
// json_schema.hpp: one node per subschema, keyword values checked and
// references resolved to node indices.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorv_json/value.hpp"

namespace zorv_assets::json_schema::detail {

namespace json = zorv_protocol::json;

// The bits of a schema's "type" set, as the compiler writes them and the
// validator tests them.
enum TypeBit : std::uint8_t {
    type_null = 1,
    type_boolean = 2,
    type_object = 4,
    type_array = 8,
    type_number = 16,
    type_string = 32,
    type_integer = 64,
};

// An ECMA-262 regular expression, searched (not anchored) in a string.
class Pattern {
public:
    static std::expected<std::shared_ptr<const Pattern>, std::string> compile(const std::string& source);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool search(std::string_view text) const;
    const std::string& source() const { return source_; }

private:
    Pattern(void* code, std::string source) : code_(code), source_(std::move(source)) {}
    void* code_;
    std::string source_;
};

struct Node {
    std::optional<bool> boolean_schema;
    // The schema resource (nearest enclosing $id) the node belongs to.
    int resource = 0;

    std::optional<int> ref;
    std::optional<int> dynamic_ref;
    // Set when the $dynamicRef's first target carries a $dynamicAnchor of
    // this name: the outermost resource of the dynamic scope that has one wins.
    std::string dynamic_name;

    std::optional<std::uint8_t> types;
    std::optional<std::vector<json::Value>> enum_values;
    std::optional<json::Value> const_value;

    std::optional<std::uint64_t> min_length;
    std::optional<std::uint64_t> max_length;
    std::shared_ptr<const Pattern> pattern;

    std::optional<json::Value> minimum;
    std::optional<json::Value> maximum;
    std::optional<json::Value> exclusive_minimum;
    std::optional<json::Value> exclusive_maximum;
    std::optional<json::Value> multiple_of;

    std::vector<std::string> required;
    std::vector<std::pair<std::string, int>> properties;
    std::vector<std::pair<std::shared_ptr<const Pattern>, int>> pattern_properties;
    std::optional<int> additional_properties;
    std::optional<int> property_names;
    std::optional<std::uint64_t> min_properties;
    std::optional<std::uint64_t> max_properties;
    std::vector<std::pair<std::string, std::vector<std::string>>> dependent_required;
    std::vector<std::pair<std::string, int>> dependent_schemas;
    std::optional<int> unevaluated_properties;

    std::optional<std::uint64_t> min_items;
    std::optional<std::uint64_t> max_items;
    bool unique_items = false;
    std::vector<int> prefix_items;
    std::optional<int> items;
    std::optional<int> contains;
    std::optional<std::uint64_t> min_contains;
    std::optional<std::uint64_t> max_contains;
    std::optional<int> unevaluated_items;

    std::vector<int> all_of;
    std::vector<int> any_of;
    std::vector<int> one_of;
    std::optional<int> not_schema;
    std::optional<int> if_schema;
    std::optional<int> then_schema;
    std::optional<int> else_schema;
};

struct Program {
    std::vector<Node> nodes;  // nodes[0] is the root schema
    // Per schema resource, its $dynamicAnchor names and their nodes.
    std::vector<std::vector<std::pair<std::string, int>>> dynamic_anchors;
};

std::expected<Program, std::string> compile_program(const json::Value& schema);

// Exact order of two JSON numbers of any kinds.
std::strong_ordering compare_numbers(const json::Value& a, const json::Value& b);

// RFC 3986 reference resolution of `reference` against `base`.
std::string resolve_uri(std::string_view base, std::string_view reference);

}  // namespace zorv_assets::json_schema::detail
