// Schema compilation: a first walk finds every schema resource ($id), anchor
// and dynamic anchor by its absolute URI; a second turns each subschema into
// a node, checking keyword values; references are then resolved within the
// document. Keywords outside the vocabulary are ignored.
#include "zorv_assets/json_schema_program.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

namespace zorv_assets::json_schema::detail {

namespace {

using enum detail::TypeBit;

using Kind = json::Value::Kind;

// Compared as a whole string when a schema names its dialect; the same text with a trailing "#" is
// accepted as well.
constexpr std::string_view dialect_uri = "https://json-schema.org/draft/2020-12/schema";

// An unknown name gives nullopt, which the "type" keyword turns into a refusal, so a misspelt type
// cannot silently drop out of the mask.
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

// Keywords whose value is one subschema, an object of them, or an array of them.
constexpr std::string_view single_schema_keywords[] = {
    "items", "additionalProperties", "not", "if", "then", "else", "contains", "propertyNames",
    "unevaluatedItems", "unevaluatedProperties", "contentSchema",
};
// These three tables name the same keywords that keyword() hands to compile(), so the first walk
// enters the same subschemas as the second. A new keyword that holds schemas has to go into the
// matching table as well as into keyword().
constexpr std::string_view schema_map_keywords[] = {"$defs", "properties", "patternProperties", "dependentSchemas"};
constexpr std::string_view schema_list_keywords[] = {"allOf", "anyOf", "oneOf", "prefixItems"};

// Taking the array by reference keeps its length N, so one function serves tables of different
// sizes.
template <std::size_t N>
bool one_of_words(std::string_view key, const std::string_view (&words)[N]) {
    return std::find(std::begin(words), std::end(words), key) != std::end(words);
}

// Without a "#", find gives npos and substr returns the whole text; "a.json#" and "a.json#x" both
// become "a.json".
std::string without_fragment(std::string_view uri) { return std::string(uri.substr(0, uri.find('#'))); }

// Accepts "_a-1.b" but refuses "", "1a" and "a/b". Since a name cannot start with "/", an anchor
// fragment can never be mistaken for a JSON pointer in resolve().
bool plain_name(const std::string& name) {
    // The cast matters because the <cctype> functions are undefined for negative char values,
    // which bytes above 127 can be.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// Turns one schema document into a Program. index() records base URIs, resources and anchors;
// compile() turns a subschema into a node and queues the references it meets; run() then drains
// the queues through resolve(). The maps are keyed by the address of the json::Value, so the
// document must stay alive and unmoved while a Compiler works on it.
class Compiler {
public:
    explicit Compiler(const json::Value& root) : root_(root) {}

    // Meant for one call per object, since it moves the program out at the end. The index has to
    // come first because resolve() looks targets up in the maps it fills. The first failure ends
    // the run and its text is returned as it is.
    std::expected<Program, std::string> run() {
        if (auto r = index(root_, ""); !r) return std::unexpected(r.error());
        // With no $id at the top, the base stays empty, and a reference such as "#/$defs/a" needs
        // a resource filed under "". When the top does have an $id, the document is reachable
        // under both names.
        if (!resources_.contains("")) resources_[""] = &root_;
        // Being the first schema compiled, the document's top always gets node 0, and its base URI
        // gets resource id 0.
        auto root = compile(root_, "");
        if (!root) return std::unexpected(root.error());
        // Resolving a reference may compile a new target, which may add
        // references and dynamic anchors of its own.
        std::size_t refs_done = 0;
        // The two counters are read positions in vectors that may still grow; entries are never
        // removed. The loop ends because compile() gives each schema one node and returns the
        // known index on later visits.
        std::size_t anchors_done = 0;
        while (refs_done < pending_.size() || anchors_done < dynamic_.size()) {
            if (anchors_done < dynamic_.size()) {
                // Copied rather than referenced: compile() can index new places and append to
                // dynamic_, and a reallocation would leave a reference dangling.
                DynamicAnchor anchor = dynamic_[anchors_done++];
                auto node = compile(*anchor.schema, anchor.resource);
                if (!node) return std::unexpected(node.error());
                auto id = static_cast<std::size_t>(resource_id(anchor.resource));
                // Ids come in order of first use, not in the order anchors are handled, so the
                // table grows to whatever id turns up. If the first anchor belongs to resource 2,
                // entries 0 and 1 are created empty.
                if (program_.dynamic_anchors.size() <= id) program_.dynamic_anchors.resize(id + 1);
                program_.dynamic_anchors[id].emplace_back(anchor.name, *node);
                continue;
            }
            // A copy for the same reason, as compiling the target may append to pending_.
            Pending pending = pending_[refs_done++];
            if (auto r = resolve(pending); !r) return std::unexpected(r.error());
        }
        // Gives resources without dynamic anchors an empty entry too, so that the resource number
        // of every node is a valid index. It never cuts entries off, because every id used above
        // is below this size.
        program_.dynamic_anchors.resize(resources_ids_.size());
        // The explicit move is needed because program_ is a member, which a plain return would
        // copy.
        return std::move(program_);
    }

private:
    struct Pending {
        // The position in Program::nodes of the schema that holds the reference. An index stays
        // right when the vector grows, where a pointer would not.
        int node;
        std::string reference;
        // The base URI in force where the reference was written, kept because resolution happens
        // after the walk has left that place.
        std::string base;
        bool dynamic;
    };

    // First walk: the base URI of every subschema and the targets that
    // references can name.
    std::expected<void, std::string> index(const json::Value& schema, std::string base) {
        // Bounds the recursion so that a deeply nested document gives an error instead of
        // exhausting the stack; level 256 passes and level 257 is refused.
        if (++depth_ > 256) return std::unexpected(std::string("schema nests too deep"));
        // Lowers the depth on every way out, including the early returns for errors and for values
        // that are not objects.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        // Booleans end the walk here but still need a base, which compile() looks up. Other kinds
        // are let through too; compile_new() refuses them later.
        if (!schema.is_object()) {
            base_of_.emplace(&schema, base);
            return {};
        }
        if (const json::Value* id = schema.find("$id"); id && id->is_string()) {
            // The new base applies to this schema and everything below it. Because base is a
            // by-value parameter, siblings and the parent keep theirs.
            base = without_fragment(resolve_uri(base, id->as_string()));
            resources_.emplace(base, &schema);
        }
        base_of_.emplace(&schema, base);
        for (const char* key : {"$anchor", "$dynamicAnchor"}) {
            const json::Value* anchor = schema.find(key);
            if (!anchor || !anchor->is_string()) continue;
            // A $dynamicAnchor is entered here as well, so an ordinary $ref can name it just like
            // an $anchor. The key has the form "resource#name", which resolve() rebuilds when it
            // looks an anchor up.
            anchors_.emplace(base + "#" + anchor->as_string(), &schema);
            // Queued so that run() lists the anchor under its resource even when no reference
            // names it.
            if (key == std::string_view("$dynamicAnchor")) dynamic_.push_back({base, anchor->as_string(), &schema});
        }
        // Values of other keywords are not entered, so an "$id" inside a const or enum value stays
        // plain data. For the map keywords only the member values are walked, so a property that
        // happens to be called "$anchor" is not taken for the keyword.
        for (const auto& [key, value] : schema.members()) {
            if (one_of_words(key, single_schema_keywords)) {
                if (auto r = index(value, base); !r) return r;
            } else if (one_of_words(key, schema_map_keywords) && value.is_object()) {
                for (const auto& member : value.members())
                    if (auto r = index(member.second, base); !r) return r;
            } else if (one_of_words(key, schema_list_keywords) && value.is_array()) {
                for (const auto& item : value.items())
                    if (auto r = index(item, base); !r) return r;
            }
        }
        return {};
    }

    // Hands out dense numbers in order of first request: the first URI gets 0, the next new one 1.
    // A known URI keeps its number, because emplace leaves an existing entry alone.
    int resource_id(const std::string& uri) {
        auto [it, added] = resources_ids_.emplace(uri, static_cast<int>(resources_ids_.size()));
        return it->second;
    }

    std::expected<int, std::string> compile(const json::Value& schema, const std::string& fallback_base) {
        // Makes repeated references to one schema share a node, and lets references that form a
        // cycle end at the index already given.
        if (auto it = compiled_.find(&schema); it != compiled_.end()) return it->second;
        if (!base_of_.contains(&schema)) {
            // A reference into a place the first walk does not enter.
            if (auto r = index(schema, fallback_base); !r) return std::unexpected(r.error());
        }
        // References are queued instead of followed, so the depth counts nesting in the document
        // and not the length of a reference chain.
        if (++depth_ > 256) return std::unexpected(std::string("schema nests too deep"));
        // The base is passed as a reference into base_of_. That stays valid while deeper calls
        // insert more entries, because std::map does not move its elements.
        auto r = compile_new(schema, base_of_.at(&schema));
        --depth_;
        return r;
    }

    std::expected<int, std::string> compile_new(const json::Value& schema, const std::string& base) {
        int index = static_cast<int>(program_.nodes.size());
        // Reserves the slot before any subschema is compiled, so a parent has a lower index than
        // the children compiled under it and queued references can already name it.
        program_.nodes.emplace_back();
        compiled_[&schema] = index;
        // Built as a local and stored at the end: compiling the keywords appends to
        // program_.nodes, which can reallocate and would invalidate a reference into the vector.
        Node node;
        node.resource = resource_id(base);
        if (schema.is_bool()) {
            node.boolean_schema = schema.as_bool();
        } else if (!schema.is_object()) {
            return std::unexpected(std::string("a schema must be an object or a boolean"));
        } else {
            for (const auto& [key, value] : schema.members())
                if (auto r = keyword(index, node, key, value, base); !r) return std::unexpected(r.error());
        }
        program_.nodes[static_cast<std::size_t>(index)] = std::move(node);
        return index;
    }

    std::expected<std::vector<int>, std::string> sub_list(std::string_view key, const json::Value& value,
                                                          const std::string& base) {
        // An empty array is refused here, whereas sub_map() accepts an empty object.
        if (!value.is_array() || value.items().empty())
            return std::unexpected(std::string(key) + " must be a non-empty array of schemas");
        std::vector<int> out;
        for (const auto& item : value.items()) {
            auto i = compile(item, base);
            if (!i) return std::unexpected(i.error());
            out.push_back(*i);
        }
        return out;
    }

    std::expected<std::vector<std::pair<std::string, int>>, std::string> sub_map(
        std::string_view key, const json::Value& value, const std::string& base) {
        if (!value.is_object()) return std::unexpected(std::string(key) + " must be an object of schemas");
        std::vector<std::pair<std::string, int>> out;
        for (const auto& [name, schema] : value.members()) {
            auto i = compile(schema, base);
            if (!i) return std::unexpected(i.error());
            out.emplace_back(name, *i);
        }
        return out;
    }

    // Integral floats count as integers, so 3.0 gives 3 while 2.5 and -1 are refused.
    static std::expected<std::uint64_t, std::string> non_negative(std::string_view key, const json::Value& value) {
        if (value.kind() == Kind::unsigned_int) return value.as_unsigned();
        // The range tests must stand before the casts, since converting a negative or too large
        // double to an unsigned integer is undefined. The limit lies below 2^53, up to which a
        // double holds every integer exactly. NaN fails the first comparison.
        if (value.kind() == Kind::floating && value.as_float() >= 0 && value.as_float() <= 9.0e15 &&
            value.as_float() == static_cast<double>(static_cast<std::uint64_t>(value.as_float())))
            return static_cast<std::uint64_t>(value.as_float());
        return std::unexpected(std::string(key) + " must be a non-negative integer");
    }

    static std::expected<std::vector<std::string>, std::string> unique_strings(std::string_view key,
                                                                               const json::Value& value) {
        std::vector<std::string> out;
        if (!value.is_array()) return std::unexpected(std::string(key) + " must be an array of strings");
        for (const auto& item : value.items()) {
            if (!item.is_string()) return std::unexpected(std::string(key) + " must be an array of strings");
            // A linear search per item keeps the names in document order, at a cost that grows
            // with the square of the list.
            if (std::find(out.begin(), out.end(), item.as_string()) != out.end())
                return std::unexpected(std::string(key) + " must not repeat a name");
            out.push_back(item.as_string());
        }
        return out;
    }

    // Handles one member of a schema object: checks the value, then stores what validation needs
    // in node. The index is used only to tag queued references, since the node is not in the
    // program yet.
    std::expected<void, std::string> keyword(int index, Node& node, const std::string& key, const json::Value& value,
                                             const std::string& base) {
        auto fail = [](std::string text) -> std::expected<void, std::string> { return std::unexpected(std::move(text)); };
        // The slot belongs to the local node in compile_new(), so it stays valid even though
        // compile() may reallocate the program's node vector.
        auto set_sub = [&](std::optional<int>& slot) -> std::expected<void, std::string> {
            auto i = compile(value, base);
            if (!i) return fail(i.error());
            slot = *i;
            return {};
        };
        auto set_count = [&](std::optional<std::uint64_t>& slot) -> std::expected<void, std::string> {
            auto n = non_negative(key, value);
            if (!n) return fail(n.error());
            slot = *n;
            return {};
        };
        auto set_number = [&](std::optional<json::Value>& slot) -> std::expected<void, std::string> {
            if (!value.is_number()) return fail(key + " must be a number");
            slot = value;
            return {};
        };
        auto set_list = [&](std::vector<int>& slot) -> std::expected<void, std::string> {
            auto list = sub_list(key, value, base);
            if (!list) return fail(list.error());
            slot = std::move(*list);
            return {};
        };

        if (key == "$schema") {
            // Checked in every subschema that carries the keyword, so an embedded resource cannot
            // switch dialect either.
            if (!value.is_string() || (value.as_string() != dialect_uri && value.as_string() != std::string(dialect_uri) + "#"))
                return fail("unsupported $schema; only " + std::string(dialect_uri) + " is implemented");
            return {};
        }
        if (key == "$id") {
            if (!value.is_string()) return fail("$id must be a string");
            auto hash = value.as_string().find('#');
            // Allows an empty fragment: "a#" has its hash at 1 and a size of 2 and passes, while
            // "a#b" is refused. index() has already registered the URI.
            if (hash != std::string::npos && hash + 1 != value.as_string().size())
                return fail("$id must not carry a fragment: " + value.as_string());
            return {};
        }
        if (key == "$anchor" || key == "$dynamicAnchor") {
            // Only the form is checked, as index() has recorded the anchor before this runs.
            if (!value.is_string() || !plain_name(value.as_string())) return fail(key + " must be a plain name");
            return {};
        }
        if (key == "$ref" || key == "$dynamicRef") {
            if (!value.is_string()) return fail(key + " must be a string");
            // Left for later because the target may come further on in the document or enclose
            // this very schema, as with "#" in a recursive schema.
            pending_.push_back({index, value.as_string(), base, key == "$dynamicRef"});
            return {};
        }
        if (key == "$comment" || key == "title" || key == "description" || key == "format" ||
            key == "contentEncoding" || key == "contentMediaType") {
            if (!value.is_string()) return fail(key + " must be a string");
            return {};
        }
        if (key == "deprecated" || key == "readOnly" || key == "writeOnly") {
            if (!value.is_bool()) return fail(key + " must be a boolean");
            return {};
        }
        if (key == "examples") {
            if (!value.is_array()) return fail("examples must be an array");
            return {};
        }
        if (key == "$vocabulary") {
            if (!value.is_object()) return fail("$vocabulary must be an object");
            return {};
        }
        if (key == "$defs") {
            // The node keeps nothing of the definitions. Compiling them still refuses malformed
            // ones that no reference uses, and records their indexes for resolve() to find.
            auto defs = sub_map(key, value, base);
            if (!defs) return fail(defs.error());
            return {};
        }
        if (key == "contentSchema") {
            // The subschema is compiled so that its form is checked; its index is dropped because
            // the keyword is an annotation only.
            std::optional<int> unused;
            return set_sub(unused);
        }
        if (key == "type") {
            std::uint8_t mask = 0;
            auto add = [&](const json::Value& v) -> bool {
                if (!v.is_string()) return false;
                auto bit = type_bit(v.as_string());
                // A bit that is already set means the name was repeated, so ["string", "string"]
                // is refused along with unknown names.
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
        if (key == "enum") {
            if (!value.is_array()) return fail("enum must be an array");
            node.enum_values = value.items();
            return {};
        }
        if (key == "const") {
            node.const_value = value;
            return {};
        }
        if (key == "minLength") return set_count(node.min_length);
        if (key == "maxLength") return set_count(node.max_length);
        if (key == "pattern") {
            if (!value.is_string()) return fail("pattern must be a string");
            auto p = Pattern::compile(value.as_string());
            if (!p) return fail(p.error());
            node.pattern = *p;
            return {};
        }
        if (key == "minimum") return set_number(node.minimum);
        if (key == "maximum") return set_number(node.maximum);
        if (key == "exclusiveMinimum") return set_number(node.exclusive_minimum);
        if (key == "exclusiveMaximum") return set_number(node.exclusive_maximum);
        if (key == "multipleOf") {
            // The kind is tested first so that only numbers reach the comparison. Zero and
            // negative values do not compare as greater and are refused.
            if (!value.is_number() || compare_numbers(value, json::Value::make_unsigned(0)) != std::strong_ordering::greater)
                return fail("multipleOf must be a number above zero");
            node.multiple_of = value;
            return {};
        }
        if (key == "required") {
            auto names = unique_strings(key, value);
            if (!names) return fail(names.error());
            node.required = std::move(*names);
            return {};
        }
        if (key == "properties" || key == "dependentSchemas") {
            auto map = sub_map(key, value, base);
            if (!map) return fail(map.error());
            (key == "properties" ? node.properties : node.dependent_schemas) = std::move(*map);
            return {};
        }
        if (key == "patternProperties") {
            auto map = sub_map(key, value, base);
            if (!map) return fail(map.error());
            // Only here are the member names compiled as patterns; sub_map() treats them as plain
            // text and has already compiled the schemas.
            for (auto& [source, schema] : *map) {
                auto p = Pattern::compile(source);
                if (!p) return fail(p.error());
                node.pattern_properties.emplace_back(*p, schema);
            }
            return {};
        }
        if (key == "dependentRequired") {
            if (!value.is_object()) return fail("dependentRequired must be an object of string arrays");
            for (const auto& [name, list] : value.members()) {
                auto names = unique_strings(key, list);
                if (!names) return fail(names.error());
                // Each name in the object keeps its own list, and the check for repeats applies
                // within one list, not across them.
                node.dependent_required.emplace_back(name, std::move(*names));
            }
            return {};
        }
        if (key == "additionalProperties") return set_sub(node.additional_properties);
        if (key == "propertyNames") return set_sub(node.property_names);
        if (key == "unevaluatedProperties") return set_sub(node.unevaluated_properties);
        if (key == "minProperties") return set_count(node.min_properties);
        if (key == "maxProperties") return set_count(node.max_properties);
        if (key == "minItems") return set_count(node.min_items);
        if (key == "maxItems") return set_count(node.max_items);
        if (key == "minContains") return set_count(node.min_contains);
        if (key == "maxContains") return set_count(node.max_contains);
        if (key == "uniqueItems") {
            if (!value.is_bool()) return fail("uniqueItems must be a boolean");
            node.unique_items = value.as_bool();
            return {};
        }
        if (key == "items") return set_sub(node.items);
        if (key == "contains") return set_sub(node.contains);
        if (key == "unevaluatedItems") return set_sub(node.unevaluated_items);
        if (key == "not") return set_sub(node.not_schema);
        if (key == "if") return set_sub(node.if_schema);
        if (key == "then") return set_sub(node.then_schema);
        if (key == "else") return set_sub(node.else_schema);
        if (key == "prefixItems") return set_list(node.prefix_items);
        if (key == "allOf") return set_list(node.all_of);
        if (key == "anyOf") return set_list(node.any_of);
        if (key == "oneOf") return set_list(node.one_of);
        // Unknown keywords are annotations without meaning here.
        return {};
    }

    // Splits the target URI at "#" into a resource and a place inside it, so "#/$defs/a" means
    // resource "" and pointer "/$defs/a". An empty fragment stands for the resource itself, one
    // starting with "/" is a pointer, and anything else is an anchor name.
    std::expected<void, std::string> resolve(const Pending& pending) {
        std::string target_uri = resolve_uri(pending.base, pending.reference);
        auto hash = target_uri.find('#');
        std::string resource_uri = target_uri.substr(0, hash);
        std::string fragment = hash == std::string::npos ? std::string() : target_uri.substr(hash + 1);
        auto resource = resources_.find(resource_uri);
        if (resource == resources_.end())
            return std::unexpected("unsupported $ref " + pending.reference +
                                   ": only references within the document are implemented");
        const json::Value* target = nullptr;
        if (fragment.empty()) {
            target = resource->second;
        } else if (fragment.front() == '/') {
            target = follow_pointer(*resource->second, fragment);
        } else if (auto anchor = anchors_.find(resource_uri + "#" + fragment); anchor != anchors_.end()) {
            target = anchor->second;
        }
        if (!target) return std::unexpected("unresolvable $ref " + pending.reference);
        // The resource URI serves as base only if the first walk did not reach the target;
        // otherwise the base recorded there wins.
        auto index = compile(*target, resource_uri);
        if (!index) return std::unexpected(index.error());
        // Must be taken after compile(), which can append nodes and move the vector's storage.
        Node& node = program_.nodes[static_cast<std::size_t>(pending.node)];
        if (!pending.dynamic) {
            node.ref = *index;
            return {};
        }
        node.dynamic_ref = *index;
        const json::Value* anchor = target->is_object() ? target->find("$dynamicAnchor") : nullptr;
        // The name is kept only when the target itself declares this dynamic anchor. A $dynamicRef
        // that arrives through a pointer or an ordinary $anchor leaves it unset and has just the
        // fixed target.
        if (anchor && anchor->is_string() && anchor->as_string() == fragment) node.dynamic_name = fragment;
        return {};
    }

    // A JSON pointer fragment (percent-encoded) within a resource.
    static const json::Value* follow_pointer(const json::Value& resource, const std::string& fragment) {
        std::string decoded;
        for (std::size_t i = 0; i < fragment.size(); ++i) {
            // A "%" without two hex digits after it is copied unchanged. Decoding happens before
            // the split at "/", so "%2F" acts as a separator, and "/a%20b" becomes the single
            // token "a b".
            if (fragment[i] == '%' && i + 2 < fragment.size() && std::isxdigit(static_cast<unsigned char>(fragment[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(fragment[i + 2]))) {
                decoded += static_cast<char>(std::stoi(fragment.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += fragment[i];
            }
        }
        const json::Value* at = &resource;
        std::size_t pos = 0;  // decoded[pos] is the '/' before the next token
        while (at && pos < decoded.size()) {
            // With "/properties/x", the first round finds the next slash at 11 and takes
            // "properties"; the second finds none and takes "x". A trailing slash yields an empty
            // last token, which is looked up as the key "".
            std::size_t next = decoded.find('/', pos + 1);
            std::string token = decoded.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            std::string name;
            for (std::size_t k = 0; k < token.size(); ++k) {
                // Both escapes are undone in a single pass, so "a~1b" gives "a/b" and "~01" gives
                // "~1". Two replacements in a row could wrongly turn the latter into "/".
                if (token[k] == '~' && k + 1 < token.size() && (token[k + 1] == '0' || token[k + 1] == '1')) {
                    name += token[k + 1] == '0' ? '~' : '/';
                    ++k;
                } else {
                    name += token[k];
                }
            }
            if (at->is_object()) {
                at = at->find(name);
            } else if (at->is_array()) {
                // At most nine digits are allowed, which keeps std::stoul within range.
                bool digits = !name.empty() && name.size() < 10 &&
                              std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
                // A token that is no index becomes the array size, which the bounds test on the
                // next line turns into null.
                std::size_t i = digits ? std::stoul(name) : at->items().size();
                at = i < at->items().size() ? &at->items()[i] : nullptr;
            } else {
                // A string, number, boolean or null has nothing below it, so a pointer that goes
                // on past one finds no target.
                at = nullptr;
            }
            if (next == std::string::npos) break;
            pos = next;
        }
        return at;
    }

    struct DynamicAnchor {
        std::string resource;
        std::string name;
        const json::Value* schema;
    };

    // Held by reference, not copied, because the maps below store addresses of values inside it.
    const json::Value& root_;
    Program program_;
    // The base URI in force inside each schema, after its own $id has been applied.
    std::map<const json::Value*, std::string> base_of_;
    // Keys carry no fragment, matching the part before "#" that resolve() looks up.
    std::map<std::string, const json::Value*> resources_;
    std::map<std::string, const json::Value*> anchors_;
    std::map<std::string, int> resources_ids_;
    std::vector<DynamicAnchor> dynamic_;
    // Filled as soon as a node's slot is reserved, so an entry may refer to a node whose content
    // is still being built.
    std::map<const json::Value*, int> compiled_;
    std::vector<Pending> pending_;
    // Shared by index() and compile(); each restores it on return, so it is back at zero between
    // steps of the loop in run().
    int depth_ = 0;
};

}  // namespace

// The temporary Compiler lives until run() has returned, so the addresses it holds need the schema
// only for the length of this call.
std::expected<Program, std::string> compile_program(const json::Value& schema) { return Compiler(schema).run(); }

}  // namespace zorv_assets::json_schema::detail
