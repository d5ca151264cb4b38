#include "zorv_assets/json_schema.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <array>
#include <compare>
#include <map>
#include <string_view>
#include <utility>

namespace zorv_assets::json_schema {

namespace {

using Kind = json::Value::Kind;

constexpr std::string_view dialect_uri = "https://json-schema.org/draft/2020-12/schema";
// Nested evaluations of one validation; deeper means a reference cycle that
// never moves into the instance.
constexpr int max_evaluation_depth = 1024;

enum TypeBit : std::uint8_t {
    type_null = 1,
    type_boolean = 2,
    type_object = 4,
    type_array = 8,
    type_number = 16,
    type_string = 32,
    type_integer = 64,
};

std::optional<std::uint8_t> type_bit(std::string_view name) {
    if (name == "null") return type_null;
    if (name == "boolean") return type_boolean;
    if (name == "object") return type_object;
    if (name == "array") return type_array;
    if (name == "number") return type_number;
    if (name == "string") return type_string;
    if (name == "integer") return type_integer;
    return std::nullopt;
}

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
        case Kind::floating:
            if (mask & type_number) return true;
            return (mask & type_integer) && is_whole(v);
    }
    return false;
}

// Exact comparison of two JSON numbers; long double holds every i64, u64
// and double exactly.
long double as_long_double(const json::Value& v) {
    switch (v.kind()) {
        case Kind::unsigned_int: return static_cast<long double>(v.as_unsigned());
        case Kind::signed_int: return static_cast<long double>(v.as_signed());
        default: return static_cast<long double>(v.as_float());
    }
}

std::partial_ordering compare_numbers(const json::Value& a, const json::Value& b) {
    return as_long_double(a) <=> as_long_double(b);
}

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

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

// ECMA-262 names Unicode general categories by long names as well; PCRE2
// knows only the short ones.
std::string_view short_category(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> names = {{
        {"Letter", "L"}, {"Cased_Letter", "L&"}, {"Uppercase_Letter", "Lu"}, {"Lowercase_Letter", "Ll"},
        {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"}, {"Other_Letter", "Lo"}, {"Mark", "M"},
        {"Nonspacing_Mark", "Mn"}, {"Spacing_Mark", "Mc"}, {"Enclosing_Mark", "Me"}, {"Number", "N"},
        {"Decimal_Number", "Nd"}, {"Letter_Number", "Nl"}, {"Other_Number", "No"}, {"Punctuation", "P"},
        {"Connector_Punctuation", "Pc"}, {"Dash_Punctuation", "Pd"}, {"Open_Punctuation", "Ps"},
        {"Close_Punctuation", "Pe"}, {"Initial_Punctuation", "Pi"}, {"Final_Punctuation", "Pf"},
        {"Other_Punctuation", "Po"}, {"Symbol", "S"}, {"Math_Symbol", "Sm"}, {"Currency_Symbol", "Sc"},
        {"Modifier_Symbol", "Sk"}, {"Other_Symbol", "So"}, {"Separator", "Z"}, {"Space_Separator", "Zs"},
        {"Line_Separator", "Zl"}, {"Paragraph_Separator", "Zp"}, {"Other", "C"}, {"Control", "Cc"},
        {"Format", "Cf"}, {"Surrogate", "Cs"}, {"Private_Use", "Co"}, {"Unassigned", "Cn"},
    }};
    for (const auto& [long_name, short_name] : names)
        if (long_name == name) return short_name;
    return name;
}

std::string translate_pattern(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '\\' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char next = pattern[i + 1];
        std::size_t close = pattern.find('}', i + 2);
        if ((next == 'p' || next == 'P') && i + 2 < pattern.size() && pattern[i + 2] == '{' &&
            close != std::string_view::npos) {
            std::string_view name = pattern.substr(i + 3, close - (i + 3));
            for (std::string_view prefix : {"General_Category=", "gc=", "Script=", "sc="})
                if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
            out += '\\';
            out += next;
            out += '{';
            out += short_category(name);
            out += '}';
            i = close;
            continue;
        }
        out += c;
        out += next;
        ++i;
    }
    return out;
}

}  // namespace

class Pattern {
public:
    static std::expected<std::shared_ptr<const Pattern>, std::string> compile(const std::string& source) {
        std::string translated = translate_pattern(source);
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                         PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX, &error, &offset, nullptr);
        if (!code) {
            std::array<PCRE2_UCHAR, 256> buffer{};
            pcre2_get_error_message(error, buffer.data(), buffer.size());
            return std::unexpected("invalid pattern " + source + ": " + reinterpret_cast<const char*>(buffer.data()));
        }
        return std::shared_ptr<const Pattern>(new Pattern(code, source));
    }
    ~Pattern() { pcre2_code_free(code_); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool search(const std::string& text) const {
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
        pcre2_match_data_free(data);
        return rc >= 0;
    }
    const std::string& source() const { return source_; }

private:
    Pattern(pcre2_code* code, std::string source) : code_(code), source_(std::move(source)) {}
    pcre2_code* code_;
    std::string source_;
};

struct Validator::Node {
    std::optional<bool> boolean_schema;
    std::optional<std::uint8_t> types;
    std::vector<std::pair<std::string, int>> properties;
    std::vector<std::string> required;
    std::optional<int> items;
    std::vector<int> prefix_items;
    std::optional<int> additional_properties;
    std::optional<std::vector<json::Value>> enum_values;
    std::optional<json::Value> const_value;
    std::optional<std::uint64_t> min_length;
    std::optional<std::uint64_t> max_length;
    std::optional<std::uint64_t> min_items;
    std::shared_ptr<const Pattern> pattern;
    std::optional<json::Value> minimum;
    std::optional<json::Value> maximum;
    std::vector<int> all_of;
    std::vector<int> any_of;
    std::vector<int> one_of;
    std::optional<int> not_schema;
    std::optional<int> ref;
};

bool json_equal(const json::Value& a, const json::Value& b) {
    if (a.is_number() && b.is_number()) return compare_numbers(a, b) == std::partial_ordering::equivalent;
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
            auto keys = [](const json::Value& v) {
                std::vector<std::string_view> k;
                for (const auto& m : v.members()) k.push_back(m.first);
                std::sort(k.begin(), k.end());
                k.erase(std::unique(k.begin(), k.end()), k.end());
                return k;
            };
            if (keys(a) != keys(b)) return false;
            for (const auto& [key, value] : a.members())
                if (!json_equal(value, *b.find(key))) return false;
            return true;
        }
        default: return false;
    }
}

namespace {

using Node = Validator::Node;

class Compiler {
public:

    std::expected<int, std::string> compile(const json::Value& schema, const json::Value& resource) {
        if (auto it = compiled_.find(&schema); it != compiled_.end()) return it->second;
        if (++depth_ > 256) return std::unexpected(std::string("schema nests too deep"));
        auto r = compile_new(schema, resource);
        --depth_;
        return r;
    }

    std::expected<void, std::string> resolve_references() {
        // Resolving may compile new targets, which may add references.
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            auto [node, ref, resource] = pending_[i];
            auto target = resolve_pointer(ref, *resource);
            if (!target) return std::unexpected(target.error());
            auto index = compile(**target, *resource);
            if (!index) return std::unexpected(index.error());
            nodes_[static_cast<std::size_t>(node)].ref = *index;
        }
        return {};
    }

    std::vector<Node> take_nodes() { return std::move(nodes_); }

private:
    std::expected<int, std::string> compile_new(const json::Value& schema, const json::Value& outer_resource) {
        int index = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
        compiled_[&schema] = index;
        if (schema.is_bool()) {
            nodes_.back().boolean_schema = schema.as_bool();
            return index;
        }
        if (!schema.is_object()) return std::unexpected(std::string("a schema must be an object or a boolean"));
        const json::Value* resource = &outer_resource;
        if (const json::Value* id = schema.find("$id")) {
            if (!id->is_string()) return std::unexpected(std::string("$id must be a string"));
            auto hash = id->as_string().find('#');
            if (hash != std::string::npos && hash + 1 != id->as_string().size())
                return std::unexpected("$id must not carry a fragment: " + id->as_string());
            resource = &schema;
        }
        Node node;
        for (const auto& [key, value] : schema.members()) {
            auto r = keyword(index, node, key, value, *resource);
            if (!r) return std::unexpected(r.error());
        }
        nodes_[static_cast<std::size_t>(index)] = std::move(node);
        return index;
    }

    std::expected<int, std::string> sub(const json::Value& value, const json::Value& resource) {
        return compile(value, resource);
    }

    std::expected<std::vector<int>, std::string> sub_list(std::string_view key, const json::Value& value,
                                                          const json::Value& resource) {
        if (!value.is_array() || value.items().empty())
            return std::unexpected(std::string(key) + " must be a non-empty array of schemas");
        std::vector<int> out;
        for (const auto& item : value.items()) {
            auto i = sub(item, resource);
            if (!i) return std::unexpected(i.error());
            out.push_back(*i);
        }
        return out;
    }

    std::expected<std::uint64_t, std::string> non_negative(std::string_view key, const json::Value& value) {
        if (value.kind() == Kind::unsigned_int) return value.as_unsigned();
        if (value.kind() == Kind::floating && value.as_float() >= 0 && value.as_float() <= 9.0e15 &&
            value.as_float() == static_cast<double>(static_cast<std::uint64_t>(value.as_float())))
            return static_cast<std::uint64_t>(value.as_float());
        return std::unexpected(std::string(key) + " must be a non-negative integer");
    }

    std::expected<void, std::string> keyword(int index, Node& node, const std::string& key, const json::Value& value,
                                             const json::Value& resource) {
        auto fail = [](std::string text) -> std::expected<void, std::string> { return std::unexpected(std::move(text)); };
        if (key == "$schema") {
            if (!value.is_string() || value.as_string() != dialect_uri)
                return fail("unsupported $schema; only " + std::string(dialect_uri) + " is implemented");
            return {};
        }
        if (key == "$id") return {};
        if (key == "$comment" || key == "title" || key == "description") {
            if (!value.is_string()) return fail(key + " must be a string");
            return {};
        }
        if (key == "default") return {};
        if (key == "examples") {
            if (!value.is_array()) return fail("examples must be an array");
            return {};
        }
        if (key == "$defs") {
            if (!value.is_object()) return fail("$defs must be an object");
            for (const auto& [name, def] : value.members())
                if (auto i = sub(def, resource); !i) return fail(i.error());
            return {};
        }
        if (key == "$ref") {
            if (!value.is_string()) return fail("$ref must be a string");
            const std::string& ref = value.as_string();
            if (ref.empty() || ref.front() != '#')
                return fail("unsupported $ref " + ref + ": only references within the document are implemented");
            if (ref.size() > 1 && ref[1] != '/') return fail("unsupported $ref " + ref + ": anchors are not implemented");
            pending_.push_back({index, ref, &resource});
            return {};
        }
        if (key == "type") {
            std::uint8_t mask = 0;
            auto add = [&](const json::Value& v) -> bool {
                if (!v.is_string()) return false;
                auto bit = type_bit(v.as_string());
                if (!bit || (mask & *bit)) return false;
                mask |= *bit;
                return true;
            };
            if (value.is_array()) {
                for (const auto& item : value.items())
                    if (!add(item)) return fail("type must name distinct JSON types");
            } else if (!add(value)) {
                return fail("type must name a JSON type");
            }
            node.types = mask;
            return {};
        }
        if (key == "properties") {
            if (!value.is_object()) return fail("properties must be an object");
            for (const auto& [name, schema] : value.members()) {
                auto i = sub(schema, resource);
                if (!i) return fail(i.error());
                node.properties.emplace_back(name, *i);
            }
            return {};
        }
        if (key == "required") {
            if (!value.is_array()) return fail("required must be an array of strings");
            for (const auto& item : value.items()) {
                if (!item.is_string()) return fail("required must be an array of strings");
                if (std::find(node.required.begin(), node.required.end(), item.as_string()) != node.required.end())
                    return fail("required must not repeat a name");
                node.required.push_back(item.as_string());
            }
            return {};
        }
        if (key == "items" || key == "additionalProperties" || key == "not") {
            auto i = sub(value, resource);
            if (!i) return fail(i.error());
            (key == "items" ? node.items : key == "not" ? node.not_schema : node.additional_properties) = *i;
            return {};
        }
        if (key == "prefixItems" || key == "allOf" || key == "anyOf" || key == "oneOf") {
            auto list = sub_list(key, value, resource);
            if (!list) return fail(list.error());
            (key == "prefixItems" ? node.prefix_items
             : key == "allOf"     ? node.all_of
             : key == "anyOf"     ? node.any_of
                                  : node.one_of) = std::move(*list);
            return {};
        }
        if (key == "enum") {
            if (!value.is_array()) return fail("enum must be an array");
            node.enum_values = value.items();
            return {};
        }
        if (key == "const") {
            node.const_value = value;
            return {};
        }
        if (key == "minLength" || key == "maxLength" || key == "minItems") {
            auto n = non_negative(key, value);
            if (!n) return fail(n.error());
            (key == "minLength" ? node.min_length : key == "maxLength" ? node.max_length : node.min_items) = *n;
            return {};
        }
        if (key == "pattern") {
            if (!value.is_string()) return fail("pattern must be a string");
            auto p = Pattern::compile(value.as_string());
            if (!p) return fail(p.error());
            node.pattern = *p;
            return {};
        }
        if (key == "minimum" || key == "maximum") {
            if (!value.is_number()) return fail(key + " must be a number");
            (key == "minimum" ? node.minimum : node.maximum) = value;
            return {};
        }
        return fail("unsupported keyword " + key);
    }

    std::expected<const json::Value*, std::string> resolve_pointer(const std::string& ref,
                                                                   const json::Value& resource) const {
        std::string decoded;
        for (std::size_t i = 1; i < ref.size(); ++i) {
            if (ref[i] == '%' && i + 2 < ref.size() && std::isxdigit(static_cast<unsigned char>(ref[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(ref[i + 2]))) {
                decoded += static_cast<char>(std::stoi(ref.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += ref[i];
            }
        }
        const json::Value* at = &resource;
        std::size_t pos = 0;
        while (pos < decoded.size()) {
            // decoded starts with '/'
            std::size_t next = decoded.find('/', pos + 1);
            std::string token = decoded.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            std::string unescaped;
            for (std::size_t k = 0; k < token.size(); ++k) {
                if (token[k] == '~' && k + 1 < token.size() && (token[k + 1] == '0' || token[k + 1] == '1')) {
                    unescaped += token[k + 1] == '0' ? '~' : '/';
                    ++k;
                } else {
                    unescaped += token[k];
                }
            }
            if (at->is_object()) {
                at = at->find(unescaped);
            } else if (at->is_array()) {
                bool digits = !unescaped.empty() &&
                              std::all_of(unescaped.begin(), unescaped.end(), [](char c) { return c >= '0' && c <= '9'; });
                std::size_t index = digits && unescaped.size() < 10 ? std::stoul(unescaped) : at->items().size();
                at = index < at->items().size() ? &at->items()[index] : nullptr;
            } else {
                at = nullptr;
            }
            if (!at) return std::unexpected("unresolvable $ref " + ref);
            if (next == std::string::npos) break;
            pos = next;
        }
        return at;
    }

    struct Pending {
        int node;
        std::string ref;
        const json::Value* resource;
    };

    std::vector<Node> nodes_;
    std::map<const json::Value*, int> compiled_;
    std::vector<Pending> pending_;
    int depth_ = 0;
};

}  // namespace

namespace {

class Evaluator {
public:
    explicit Evaluator(const std::vector<Node>& nodes) : nodes_(nodes) {}

    // Whether `instance` meets node `index`; with `errors` every violation is
    // appended, without it the walk stops at the first one.
    bool evaluate(int index, const json::Value& instance, std::string& pointer, std::vector<std::string>* errors) {
        if (++depth_ > max_evaluation_depth) {
            --depth_;
            if (errors) errors->push_back(show_path(pointer) + ": schema references recurse without end");
            return false;
        }
        bool ok = evaluate_node(nodes_[static_cast<std::size_t>(index)], instance, pointer, errors);
        --depth_;
        return ok;
    }

private:
    bool evaluate_node(const Node& node, const json::Value& instance, std::string& pointer,
                       std::vector<std::string>* errors) {
        bool ok = true;
        auto violation = [&](std::string text) {
            ok = false;
            if (errors) errors->push_back(show_path(pointer) + ": " + text);
        };
        auto done = [&] { return !ok && !errors; };
        if (node.boolean_schema) {
            if (!*node.boolean_schema) violation("no value is allowed here");
            return ok;
        }
        if (node.ref) {
            if (!evaluate(*node.ref, instance, pointer, errors)) ok = false;
            if (done()) return false;
        }
        if (node.types && !matches_type(instance, *node.types)) {
            violation("value is not of the allowed type");
            if (done()) return false;
        }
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
            if (node.minimum && compare_numbers(instance, *node.minimum) == std::partial_ordering::less)
                violation("number is below the minimum");
            if (node.maximum && compare_numbers(instance, *node.maximum) == std::partial_ordering::greater)
                violation("number is above the maximum");
            if (done()) return false;
        }
        if (instance.is_object()) {
            for (const auto& name : node.required) {
                if (!instance.find(name)) violation("missing required property \"" + name + "\"");
                if (done()) return false;
            }
            for (const auto& [key, value] : instance.members()) {
                std::size_t mark = pointer.size();
                pointer += '/';
                pointer += escape_pointer_token(key);
                bool named = false;
                for (const auto& [name, schema] : node.properties) {
                    if (name != key) continue;
                    named = true;
                    if (!evaluate(schema, value, pointer, errors)) ok = false;
                }
                if (!named && node.additional_properties) {
                    const Node& extra = nodes_[static_cast<std::size_t>(*node.additional_properties)];
                    if (extra.boolean_schema == false) {
                        pointer.resize(mark);
                        violation("property \"" + key + "\" is not allowed");
                        pointer += '/';
                        pointer += escape_pointer_token(key);
                    } else if (!evaluate(*node.additional_properties, value, pointer, errors)) {
                        ok = false;
                    }
                }
                pointer.resize(mark);
                if (done()) return false;
            }
        }
        if (instance.is_array()) {
            const auto& items = instance.items();
            if (node.min_items && items.size() < *node.min_items)
                violation("array has fewer than " + std::to_string(*node.min_items) + " items");
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::optional<int> schema;
                if (i < node.prefix_items.size()) schema = node.prefix_items[i];
                else if (node.items) schema = node.items;
                if (!schema) continue;
                std::size_t mark = pointer.size();
                pointer += '/';
                pointer += std::to_string(i);
                if (!evaluate(*schema, items[i], pointer, errors)) ok = false;
                pointer.resize(mark);
                if (done()) return false;
            }
        }
        for (int schema : node.all_of) {
            if (!evaluate(schema, instance, pointer, errors)) ok = false;
            if (done()) return false;
        }
        if (!node.any_of.empty()) {
            bool any = std::any_of(node.any_of.begin(), node.any_of.end(),
                                   [&](int schema) { return evaluate(schema, instance, pointer, nullptr); });
            if (!any) violation("value matches no schema of anyOf");
            if (done()) return false;
        }
        if (!node.one_of.empty()) {
            std::size_t matching = 0;
            for (int schema : node.one_of)
                if (evaluate(schema, instance, pointer, nullptr)) ++matching;
            if (matching == 0) violation("value matches no schema of oneOf");
            else if (matching > 1) violation("value matches more than one schema of oneOf");
            if (done()) return false;
        }
        if (node.not_schema && evaluate(*node.not_schema, instance, pointer, nullptr))
            violation("value matches the schema of not");
        return ok;
    }

    const std::vector<Node>& nodes_;
    int depth_ = 0;
};

}  // namespace

std::expected<Validator, std::string> Validator::compile(const json::Value& schema) {
    Compiler compiler;
    auto root = compiler.compile(schema, schema);
    if (!root) return std::unexpected(root.error());
    if (auto refs = compiler.resolve_references(); !refs) return std::unexpected(refs.error());
    Validator v;
    v.nodes_ = std::make_shared<const std::vector<Node>>(compiler.take_nodes());
    return v;
}

std::vector<std::string> Validator::validate(const json::Value& instance) const {
    std::vector<std::string> errors;
    std::string pointer;
    Evaluator(*nodes_).evaluate(0, instance, pointer, &errors);
    return errors;
}

bool Validator::is_valid(const json::Value& instance) const {
    std::string pointer;
    return Evaluator(*nodes_).evaluate(0, instance, pointer, nullptr);
}

}  // namespace zorv_assets::json_schema
