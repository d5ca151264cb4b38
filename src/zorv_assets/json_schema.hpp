// A JSON Schema Draft 2020-12 validator: the core, applicator, validation,
// unevaluated and meta-data vocabularies, with references ($ref,
// $dynamicRef, $anchor, $dynamicAnchor, embedded $id resources) resolved
// within the schema document. `format` and the content keywords are
// annotations only; keywords outside these vocabularies are ignored. A
// schema is refused when a keyword value is malformed, when a reference
// leaves the document, or when it declares another dialect.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "zorv_json/value.hpp"

namespace zorv_assets::json_schema {

namespace json = zorv_protocol::json;

namespace detail {
struct Program;
}

class Validator {
public:
    // Compiles a schema document; refuses one that is not a valid schema or
    // that needs something this validator does not have (the refusal then
    // starts with "unsupported").
    static std::expected<Validator, std::string> compile(const json::Value& schema);

    // Every violation, each as "<instance pointer>: <what failed>", in the
    // order the instance and the schema's keywords are walked. Empty when
    // the instance is valid.
    std::vector<std::string> validate(const json::Value& instance) const;
    bool is_valid(const json::Value& instance) const;

private:
    std::shared_ptr<const detail::Program> program_;
};

// JSON Schema equality: numbers by value (1 equals 1.0), objects by their
// key sets and values, arrays element by element.
bool json_equal(const json::Value& a, const json::Value& b);

}  // namespace zorv_assets::json_schema
