// A JSON Schema Draft 2020-12 validator for the keywords this project's
// schemas use and the usual core: $schema, $id, $defs, local $ref, type,
// properties, required, items, prefixItems, additionalProperties, enum,
// const, minLength, maxLength, pattern, minimum, maximum, minItems, allOf,
// anyOf, oneOf, not, and the annotations $comment, title, description,
// default and examples. A schema that uses any other keyword is refused as
// invalid, so that nothing it asks for is silently skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorv_json/value.hpp"

namespace zorv_assets::json_schema {

namespace json = zorv_protocol::json;

class Pattern;

class Validator {
public:
    // Compiles a schema document; refuses one that is not a valid schema or
    // that needs a keyword or reference form this validator does not have.
    static std::expected<Validator, std::string> compile(const json::Value& schema);

    // Every violation, each as "<instance pointer>: <what failed>", in the
    // order the instance and the schema's keywords are walked. Empty when
    // the instance is valid.
    std::vector<std::string> validate(const json::Value& instance) const;
    bool is_valid(const json::Value& instance) const;

    struct Node;

private:
    std::shared_ptr<const std::vector<Node>> nodes_;
};

// JSON Schema equality: numbers by value (1 equals 1.0), objects by their
// key sets and values, arrays element by element.
bool json_equal(const json::Value& a, const json::Value& b);

}  // namespace zorv_assets::json_schema
