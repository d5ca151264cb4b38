// Evaluation of a compiled schema against an instance. Annotations that
// unevaluatedProperties and unevaluatedItems depend on (which members and
// items some keyword evaluated) are gathered only where a schema asks for
// them, and only from subschemas that passed.
#include "zorv_assets/json_schema.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_assets/json_schema_program.hpp"

namespace zorv_assets::json_schema {

namespace {

using enum detail::TypeBit;

using Kind = json::Value::Kind;
using detail::Node;
using detail::Program;

// Nested evaluations of one validation; deeper means a reference cycle that
// never moves into the instance.
constexpr int max_evaluation_depth = 1024;

// A float with no fractional part counts as whole, so 3.0 passes as an integer. The finite test is
// needed because truncating infinity gives infinity back.
bool is_whole(const json::Value& v) {
    if (v.is_integer()) return true;
    return v.kind() == Kind::floating && std::isfinite(v.as_float()) && std::trunc(v.as_float()) == v.as_float();
}

bool matches_type(const json::Value& v, std::uint8_t mask) {
    switch (v.kind()) {
        case Kind::null: return mask & type_null;
        case Kind::boolean: return mask & type_boolean;
        case Kind::object: return mask & type_object;
        case Kind::array: return mask & type_array;
        case Kind::string: return mask & type_string;
        case Kind::unsigned_int:
        case Kind::signed_int:
        // The number bit accepts every numeric kind. With only the integer bit set, a float must
        // also be whole: 2.0 passes, 2.5 doesn't.
        case Kind::floating:
            if (mask & type_number) return true;
            return (mask & type_integer) && is_whole(v);
    }
    return false;
}

// Integers are divided exactly. Widening to 128 bits lets a large unsigned value meet a negative
// divisor without either one changing its value.
bool is_multiple(const json::Value& v, const json::Value& divisor) {
    if (v.is_integer() && divisor.is_integer()) {
        auto wide = [](const json::Value& n) {
            return n.kind() == Kind::unsigned_int ? static_cast<__int128>(n.as_unsigned())
                                                  : static_cast<__int128>(n.as_signed());
        };
        return wide(v) % wide(divisor) == 0;
    }
    // Once a float is involved, the quotient has to come out whole: 7.5 by 2.5 gives 3 and passes,
    // 7 by 2.5 gives 2.8 and fails.
    double quotient = v.as_number() / divisor.as_number();
    return std::isfinite(quotient) && std::trunc(quotient) == quotient;
}

// Skips UTF-8 continuation bytes (binary 10xxxxxx), so each character counts once however many
// bytes it takes: "é" is two bytes but one character.
std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Escapes a member name for a JSON Pointer, where "/" separates tokens. Working character by
// character keeps the "~" of an inserted escape from being escaped again: "a/b~c" becomes
// "a~1b~0c".
std::string escape_pointer_token(std::string_view token) {
    std::string out;
    for (char c : token) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string show_path(const std::string& pointer) { return pointer.empty() ? std::string("(root)") : pointer; }

// Which members (by position) or items of the instance some keyword evaluated.
struct Evaluated {
    // One flag per member or item, in instance order. It stays empty for scalars, which have
    // nothing to mark.
    std::vector<bool> marks;

    explicit Evaluated(const json::Value& instance)
        : marks(instance.is_object() ? instance.members().size() : instance.is_array() ? instance.items().size() : 0) {}
    void mark(std::size_t i) { marks[i] = true; }
    // Both sides must have been built from the same instance, because the other side's flags are
    // read up to this side's size.
    void merge(const Evaluated& other) {
        for (std::size_t i = 0; i < marks.size(); ++i)
            if (other.marks[i]) marks[i] = true;
    }
};

// Walks the program's nodes for one validation. evaluate() guards depth and scope around
// evaluate_node(), which applies the keywords and calls evaluate() again for each subschema. All
// calls share one pointer string, and each step that extends it must cut it back before returning.
class Evaluator {
public:
    explicit Evaluator(const Program& program) : program_(program) {}

    // Whether `instance` meets node `index`. With `errors`, every violation
    // is appended; without, the walk stops at the first one. With
    // `evaluated`, the members or items the node evaluated are marked there
    // when it passes.
    bool evaluate(int index, const json::Value& instance, std::string& pointer, std::vector<std::string>* errors,
                  Evaluated* evaluated = nullptr) {
        // This exit gives its count back too, so the evaluations that follow start from the right
        // depth.
        if (++depth_ > max_evaluation_depth) {
            --depth_;
            if (errors) errors->push_back(show_path(pointer) + ": schema references recurse without end");
            return false;
        }
        const Node& node = program_.nodes[static_cast<std::size_t>(index)];
        // The scope grows only when evaluation crosses into another resource, so neighbouring
        // entries differ. Remembering whether this call pushed keeps the pop matched to it.
        bool entered = scope_.empty() || scope_.back() != node.resource;
        if (entered) scope_.push_back(node.resource);
        bool ok = evaluate_node(node, instance, pointer, errors, evaluated);
        if (entered) scope_.pop_back();
        --depth_;
        return ok;
    }

private:
    // The outermost resource of the dynamic scope with a $dynamicAnchor of
    // the reference's name, else its first target.
    int dynamic_target(const Node& node) const {
        // Without a name to look for, the reference behaves like an ordinary one and goes to its
        // fixed target.
        if (node.dynamic_name.empty()) return *node.dynamic_ref;
        // The scope is searched from its oldest entry, so an outer schema's anchor wins over one
        // of the same name in the schema it refers to.
        for (int resource : scope_) {
            if (static_cast<std::size_t>(resource) >= program_.dynamic_anchors.size()) continue;
            for (const auto& [name, target] : program_.dynamic_anchors[static_cast<std::size_t>(resource)])
                if (name == node.dynamic_name) return target;
        }
        return *node.dynamic_ref;
    }

    // Applies the node's keywords in turn, sending marks to a local set. The unevaluated keywords
    // come last because they read what all the others have marked.
    bool evaluate_node(const Node& node, const json::Value& instance, std::string& pointer,
                       std::vector<std::string>* errors, Evaluated* out) {
        bool ok = true;
        auto violation = [&](std::string text) {
            ok = false;
            if (errors) errors->push_back(show_path(pointer) + ": " + text);
        };
        // Without an error list the first violation settles the answer, so the walk can stop. With
        // a list it goes on, and the result stays in ok.
        auto done = [&] { return !ok && !errors; };
        if (node.boolean_schema) {
            if (!*node.boolean_schema) violation("no value is allowed here");
            return ok;
        }
        bool container = instance.is_object() || instance.is_array();
        // Marks are kept when the caller wants them or when this node has an unevaluated keyword
        // that reads them. The local set starts empty, so such a keyword sees only what this node
        // and its subschemas evaluated, not what a neighbouring schema did.
        bool track = container && (out || node.unevaluated_properties || node.unevaluated_items);
        Evaluated local(track ? instance : json::Value());
        Evaluated* marks = track ? &local : nullptr;
        // Extends the pointer by one token while the body runs, then restores it. The token must
        // already be escaped.
        auto descend = [&](std::string_view token, auto&& body) {
            std::size_t mark = pointer.size();
            pointer += '/';
            pointer += token;
            body();
            pointer.resize(mark);
        };

        // A reference is evaluated against the same instance at the same pointer, and the keywords
        // beside it still apply afterwards.
        if (node.ref) {
            if (!evaluate(*node.ref, instance, pointer, errors, marks)) ok = false;
            if (done()) return false;
        }
        if (node.dynamic_ref) {
            if (!evaluate(dynamic_target(node), instance, pointer, errors, marks)) ok = false;
            if (done()) return false;
        }
        if (node.types && !matches_type(instance, *node.types)) {
            violation("value is not of the allowed type");
            if (done()) return false;
        }
        // Comparison is by JSON value, so an enumerated 1 also admits 1.0.
        if (node.enum_values) {
            bool found = std::any_of(node.enum_values->begin(), node.enum_values->end(),
                                     [&](const json::Value& v) { return json_equal(v, instance); });
            if (!found) violation("value is not one of the enumerated values");
            if (done()) return false;
        }
        if (node.const_value && !json_equal(*node.const_value, instance)) {
            violation("value does not equal the constant");
            if (done()) return false;
        }
        if (instance.is_string()) {
            // Characters are counted only when a length bound needs the number.
            std::size_t length = (node.min_length || node.max_length) ? code_points(instance.as_string()) : 0;
            if (node.min_length && length < *node.min_length)
                violation("string is shorter than " + std::to_string(*node.min_length) + " characters");
            if (node.max_length && length > *node.max_length)
                violation("string is longer than " + std::to_string(*node.max_length) + " characters");
            if (node.pattern && !node.pattern->search(instance.as_string()))
                violation("string does not match the pattern " + node.pattern->source());
            if (done()) return false;
        }
        if (instance.is_number()) {
            using detail::compare_numbers;
            if (node.minimum && compare_numbers(instance, *node.minimum) < 0) violation("number is below the minimum");
            if (node.maximum && compare_numbers(instance, *node.maximum) > 0) violation("number is above the maximum");
            if (node.exclusive_minimum && compare_numbers(instance, *node.exclusive_minimum) <= 0)
                violation("number is not above the exclusive minimum");
            if (node.exclusive_maximum && compare_numbers(instance, *node.exclusive_maximum) >= 0)
                violation("number is not below the exclusive maximum");
            if (node.multiple_of && !is_multiple(instance, *node.multiple_of))
                violation("number is not a multiple of the divisor");
            if (done()) return false;
        }
        // A false return means only that the walk may stop early. When errors are being gathered,
        // violations come back through ok and the remaining keywords still run.
        if (instance.is_object() && !object_keywords(node, instance, pointer, errors, marks, ok)) return false;
        if (instance.is_array() && !array_keywords(node, instance, pointer, errors, marks, ok)) return false;

        // Every schema here must pass, so their errors go straight to the caller's list, unlike
        // those of the anyOf and oneOf branches below.
        for (int schema : node.all_of) {
            if (!evaluate(schema, instance, pointer, errors, marks)) ok = false;
            if (done()) return false;
        }
        // A branch that passes contributes its annotations; gathering them
        // means trying every branch.
        auto passing = [&](const std::vector<int>& branches) {
            std::size_t count = 0;
            for (int schema : branches) {
                if (!marks) {
                    if (evaluate(schema, instance, pointer, nullptr)) ++count;
                    // With no marks to gather, one match settles anyOf and two settle oneOf. If
                    // the first and third of five oneOf branches pass, the last two are not tried.
                    if (count > 1 || (count == 1 && &branches == &node.any_of)) break;
                    continue;
                }
                Evaluated branch(instance);
                if (evaluate(schema, instance, pointer, nullptr, &branch)) {
                    ++count;
                    marks->merge(branch);
                }
            }
            return count;
        };
        if (!node.any_of.empty()) {
            if (passing(node.any_of) == 0) violation("value matches no schema of anyOf");
            if (done()) return false;
        }
        if (!node.one_of.empty()) {
            std::size_t matching = passing(node.one_of);
            if (matching == 0) violation("value matches no schema of oneOf");
            else if (matching > 1) violation("value matches more than one schema of oneOf");
            if (done()) return false;
        }
        // The inner schema gets neither the error list nor the marks: its failure is the wanted
        // outcome, and its success is reported as one violation.
        if (node.not_schema && evaluate(*node.not_schema, instance, pointer, nullptr)) {
            violation("value matches the schema of not");
            if (done()) return false;
        }
        // The condition only chooses a branch, so its failure is not reported. Its marks count
        // only when it holds, while the chosen branch reports errors and marks like any other
        // subschema. A missing branch sets no constraint.
        if (node.if_schema) {
            std::optional<Evaluated> condition;
            if (marks) condition.emplace(instance);
            bool holds = evaluate(*node.if_schema, instance, pointer, nullptr, condition ? &*condition : nullptr);
            if (holds && marks) marks->merge(*condition);
            const std::optional<int>& branch = holds ? node.then_schema : node.else_schema;
            if (branch && !evaluate(*branch, instance, pointer, errors, marks)) ok = false;
            if (done()) return false;
        }
        // Visits only the members still unmarked. With members "a" and "b" and only "a" under
        // properties, "b" alone is tested. The local set has been sized for this instance, since
        // this keyword turns tracking on.
        if (instance.is_object() && node.unevaluated_properties) {
            const auto& members = instance.members();
            const Node& rest = program_.nodes[static_cast<std::size_t>(*node.unevaluated_properties)];
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (local.marks[i]) continue;
                // True only for a node that is the literal schema false. An empty optional doesn't
                // compare equal to false, so object schemas go on to be evaluated.
                if (rest.boolean_schema == false) {
                    violation("unevaluated property \"" + members[i].first + "\" is not allowed");
                } else {
                    descend(escape_pointer_token(members[i].first), [&] {
                        if (!evaluate(*node.unevaluated_properties, members[i].second, pointer, errors)) ok = false;
                    });
                }
                if (done()) return false;
                // Marking the member tells an enclosing schema that it has been dealt with.
                local.mark(i);
            }
        }
        if (instance.is_array() && node.unevaluated_items) {
            const auto& items = instance.items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (local.marks[i]) continue;
                descend(std::to_string(i), [&] {
                    if (!evaluate(*node.unevaluated_items, items[i], pointer, errors)) ok = false;
                });
                if (done()) return false;
                local.mark(i);
            }
        }
        // Marks leave the node only when the whole node passed, so a failed subschema contributes
        // none.
        if (ok && out && track) out->merge(local);
        return ok;
    }

    // Applies the object keywords. It shares ok with evaluate_node(), and returns false only when
    // the walk should stop early.
    bool object_keywords(const Node& node, const json::Value& instance, std::string& pointer,
                         std::vector<std::string>* errors, Evaluated* marks, bool& ok) {
        auto violation = [&](std::string text) {
            ok = false;
            if (errors) errors->push_back(show_path(pointer) + ": " + text);
        };
        auto done = [&] { return !ok && !errors; };
        const auto& members = instance.members();
        for (const auto& name : node.required) {
            if (!instance.find(name)) violation("missing required property \"" + name + "\"");
            if (done()) return false;
        }
        // A member is tested against its entry in properties and against every pattern that
        // matches its name. additionalProperties applies only if neither covered it. What counts
        // is that a schema applied, not that the value passed.
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto& [key, value] = members[i];
            std::size_t mark = pointer.size();
            pointer += '/';
            pointer += escape_pointer_token(key);
            bool named = false;
            for (const auto& [name, schema] : node.properties) {
                if (name != key) continue;
                named = true;
                if (!evaluate(schema, value, pointer, errors)) ok = false;
            }
            for (const auto& [pattern, schema] : node.pattern_properties) {
                if (!pattern->search(key)) continue;
                named = true;
                if (!evaluate(schema, value, pointer, errors)) ok = false;
            }
            if (!named && node.additional_properties) {
                named = true;
                const Node& extra = program_.nodes[static_cast<std::size_t>(*node.additional_properties)];
                if (extra.boolean_schema == false) {
                    // The pointer is cut back first so that the message gives the object's path,
                    // with the member named in its text.
                    pointer.resize(mark);
                    violation("property \"" + key + "\" is not allowed");
                } else if (!evaluate(*node.additional_properties, value, pointer, errors)) {
                    ok = false;
                }
            }
            pointer.resize(mark);
            // Marked even if its value failed, so that unevaluatedProperties doesn't report the
            // same member a second time.
            if (named && marks) marks->mark(i);
            if (done()) return false;
        }
        if (node.property_names) {
            for (const auto& [key, value] : members) {
                // Each name is wrapped as a string value so that ordinary string keywords can test
                // it. The inner errors are dropped in favour of one message that names the
                // property.
                if (!evaluate(*node.property_names, json::Value::make_string(key), pointer, nullptr))
                    violation("property name \"" + key + "\" does not meet the propertyNames schema");
                if (done()) return false;
            }
        }
        if (node.min_properties && members.size() < *node.min_properties)
            violation("object has fewer than " + std::to_string(*node.min_properties) + " properties");
        if (node.max_properties && members.size() > *node.max_properties)
            violation("object has more than " + std::to_string(*node.max_properties) + " properties");
        if (done()) return false;
        for (const auto& [trigger, names] : node.dependent_required) {
            if (!instance.find(trigger)) continue;
            for (const auto& name : names)
                if (!instance.find(name))
                    violation("missing property \"" + name + "\", required when \"" + trigger + "\" is present");
            if (done()) return false;
        }
        for (const auto& [trigger, schema] : node.dependent_schemas) {
            if (!instance.find(trigger)) continue;
            // The schema is applied to the whole object, not to the trigger's value, so it keeps
            // the pointer and may mark any member.
            if (!evaluate(schema, instance, pointer, errors, marks)) ok = false;
            if (done()) return false;
        }
        return true;
    }

    // Applies the array keywords, with the same use of ok and of the return value as
    // object_keywords().
    bool array_keywords(const Node& node, const json::Value& instance, std::string& pointer,
                        std::vector<std::string>* errors, Evaluated* marks, bool& ok) {
        auto violation = [&](std::string text) {
            ok = false;
            if (errors) errors->push_back(show_path(pointer) + ": " + text);
        };
        auto done = [&] { return !ok && !errors; };
        const auto& items = instance.items();
        if (node.min_items && items.size() < *node.min_items)
            violation("array has fewer than " + std::to_string(*node.min_items) + " items");
        if (node.max_items && items.size() > *node.max_items)
            violation("array has more than " + std::to_string(*node.max_items) + " items");
        // Compares pairs until two equal items turn up. Equality is by JSON value, so [1, 1.0]
        // counts as repeated.
        if (node.unique_items) {
            bool repeated = false;
            for (std::size_t i = 0; i < items.size() && !repeated; ++i)
                for (std::size_t j = i + 1; j < items.size() && !repeated; ++j) repeated = json_equal(items[i], items[j]);
            if (repeated) violation("array items are not unique");
        }
        if (done()) return false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Position decides the schema: with two prefix schemas, items 0 and 1 use those and
            // item 2 onwards uses items. An item with no schema stays unmarked, which leaves it to
            // contains or unevaluatedItems.
            std::optional<int> schema;
            if (i < node.prefix_items.size()) schema = node.prefix_items[i];
            else if (node.items) schema = node.items;
            if (!schema) continue;
            std::size_t mark = pointer.size();
            pointer += '/';
            pointer += std::to_string(i);
            if (!evaluate(*schema, items[i], pointer, errors)) ok = false;
            pointer.resize(mark);
            if (marks) marks->mark(i);
            if (done()) return false;
        }
        // Every item is tried, even once enough have matched, because the upper limit needs the
        // full count and each match has to be marked.
        if (node.contains) {
            std::uint64_t matching = 0;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (!evaluate(*node.contains, items[i], pointer, nullptr)) continue;
                ++matching;
                if (marks) marks->mark(i);
            }
            // Without minContains one match is required. A minContains of 0 lets an array with no
            // match pass.
            std::uint64_t least = node.min_contains.value_or(1);
            if (matching < least)
                violation("array has fewer than " + std::to_string(least) + " items that match contains");
            if (node.max_contains && matching > *node.max_contains)
                violation("array has more than " + std::to_string(*node.max_contains) + " items that match contains");
            if (done()) return false;
        }
        return true;
    }

    const Program& program_;
    // Resources entered so far, outermost first; dynamic_target() relies on that order.
    std::vector<int> scope_;
    int depth_ = 0;
};

}  // namespace

// Numbers are compared before kinds, so an integer and a float of the same value are equal. For
// the rest, different kinds are never equal.
bool json_equal(const json::Value& a, const json::Value& b) {
    if (a.is_number() && b.is_number()) return detail::compare_numbers(a, b) == 0;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::null: return true;
        case Kind::boolean: return a.as_bool() == b.as_bool();
        case Kind::string: return a.as_string() == b.as_string();
        case Kind::array:
            if (a.items().size() != b.items().size()) return false;
            for (std::size_t i = 0; i < a.items().size(); ++i)
                if (!json_equal(a.items()[i], b.items()[i])) return false;
            return true;
        case Kind::object: {
            // Sorting the names and dropping repeats makes the comparison independent of member
            // order. The views point into the two values, which outlive them.
            auto keys = [](const json::Value& v) {
                std::vector<std::string_view> k;
                for (const auto& m : v.members()) k.push_back(m.first);
                std::sort(k.begin(), k.end());
                k.erase(std::unique(k.begin(), k.end()), k.end());
                return k;
            };
            // Equal name sets guarantee that the lookup below finds every key, so its result can
            // be dereferenced.
            if (keys(a) != keys(b)) return false;
            for (const auto& [key, value] : a.members())
                if (!json_equal(value, *b.find(key))) return false;
            return true;
        }
        default: return false;
    }
}

// Passes on the compiler's error text when the schema can't be compiled. The finished program is
// held as const: each validation only reads it and keeps its running state in an Evaluator of its
// own.
std::expected<Validator, std::string> Validator::compile(const json::Value& schema) {
    auto program = detail::compile_program(schema);
    if (!program) return std::unexpected(program.error());
    Validator v;
    v.program_ = std::make_shared<const detail::Program>(std::move(*program));
    return v;
}

// Starts at node 0 with an empty pointer, which stands for the whole instance. Every failure adds
// a message, so an empty list means that the instance passed.
std::vector<std::string> Validator::validate(const json::Value& instance) const {
    std::vector<std::string> errors;
    std::string pointer;
    Evaluator(*program_).evaluate(0, instance, pointer, &errors);
    return errors;
}

// Gives the same verdict as validate() but stops at the first violation and builds no list.
bool Validator::is_valid(const json::Value& instance) const {
    std::string pointer;
    return Evaluator(*program_).evaluate(0, instance, pointer, nullptr);
}

}  // namespace zorv_assets::json_schema
