// What a description accepts when compiled, and what it gives at run time:
// defaults taken from the record's own member initialisers, write options
// that fit only their member's type, words paired with the enum values or
// variant alternatives they name, and the format-neutral field walk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_json/codec.hpp"

namespace dt {
namespace json = zorv_protocol::json;

// ------------------------------------------------------ compile-time checks

struct Holder {
    std::int32_t number = 0;
    std::optional<std::int32_t> maybe;
    bool flag = false;
};

// Whether `json::field` accepts these options for a member of type M.
template <class M, class... Options>
concept FieldTakes = requires(M Holder::*member, Options... options) { json::field("k", member, options...); };

using OmittedWhenNone = decltype(json::omitted_when_none);
using NullWhenNone = decltype(json::null_when_none);
using OmittedWhenFalse = decltype(json::omitted_when_false);
using Defaulted = decltype(json::defaulted);

static_assert(FieldTakes<std::optional<std::int32_t>, OmittedWhenNone>);
static_assert(FieldTakes<std::optional<std::int32_t>, NullWhenNone>);
static_assert(FieldTakes<std::optional<std::int32_t>, Defaulted, OmittedWhenNone>);
static_assert(FieldTakes<bool, OmittedWhenFalse>);
static_assert(FieldTakes<std::int32_t, Defaulted, json::AliasOption>);
// A write rule for another kind of member.
static_assert(!FieldTakes<std::int32_t, OmittedWhenNone>);
static_assert(!FieldTakes<std::int32_t, NullWhenNone>);
static_assert(!FieldTakes<bool, OmittedWhenNone>);
static_assert(!FieldTakes<std::optional<std::int32_t>, OmittedWhenFalse>);
static_assert(!FieldTakes<std::int32_t, OmittedWhenFalse>);
// Two write rules on one field, or something that is no option at all.
static_assert(!FieldTakes<std::optional<std::int32_t>, OmittedWhenNone, NullWhenNone>);
static_assert(!FieldTakes<std::int32_t, int>);

enum class Level : std::uint8_t { low, mid, high };
enum class Other : std::uint8_t { low, mid, high };

template <auto... V>
concept WordsTake = requires { json::words("Level", json::word<V>("w")...); };

static_assert(WordsTake<Level::low, Level::mid, Level::high>);
static_assert(WordsTake<Level::low, Level::mid>);  // an enum may end early; the reader never makes the rest
static_assert(!WordsTake<Level::mid, Level::low, Level::high>);  // out of order
static_assert(!WordsTake<Level::low, Level::high>);               // a value left out
static_assert(!WordsTake<Level::mid>);                            // not from the first value
static_assert(!WordsTake<Level::low, Level::low>);                // a value twice
static_assert(!WordsTake<Level::low, Other::mid>);                // another enum's value

struct A {};
struct B {};
struct C {};

template <class V>
struct Union {
    V value;
};

template <class V, class... W>
concept UnionTakes = requires(V Union<V>::*member) { json::tagged_union("U", member, W{}...); };
template <class V, class... W>
concept KindTakes = requires(V Union<V>::*member) { json::kind_tagged("U", member, W{}...); };

template <class T>
using Alt = json::TypeWord<T>;
template <auto X>
using At = json::ValueWord<X>;

using ABC = std::variant<A, B, C>;
static_assert(UnionTakes<ABC, Alt<A>, Alt<B>, Alt<C>>);
static_assert(KindTakes<ABC, Alt<A>, Alt<B>, Alt<C>>);
static_assert(!UnionTakes<ABC, Alt<B>, Alt<A>, Alt<C>>);  // out of order
static_assert(!KindTakes<ABC, Alt<A>, Alt<C>, Alt<B>>);
static_assert(!UnionTakes<ABC, Alt<A>, Alt<B>>);                  // one word missing
static_assert(!UnionTakes<ABC, Alt<A>, Alt<B>, Alt<C>, Alt<C>>);  // one word too many
static_assert(!UnionTakes<ABC, Alt<A>, Alt<B>, Alt<int>>);        // a type the variant does not hold
static_assert(!UnionTakes<ABC, Alt<A>, Alt<B>, int>);             // not a word

// A variant that holds one type several times names its alternatives by
// position, through an enum; the type alone would not say which is which.
enum class Change : std::uint8_t { joined, updated, left };
using Repeated = std::variant<A, A, A>;
static_assert(UnionTakes<Repeated, At<Change::joined>, At<Change::updated>, At<Change::left>>);
static_assert(!UnionTakes<Repeated, At<Change::updated>, At<Change::joined>, At<Change::left>>);
static_assert(!UnionTakes<Repeated, Alt<A>, Alt<A>, Alt<A>>);

// A description that leaves out a member of an aggregate is told apart.
struct Pair {
    std::int32_t first = 0;
    std::optional<std::int32_t> second;
};
struct Whole {
    Pair pair;
    std::vector<Pair> pairs;
};
constexpr auto describe(json::Type<Pair>) { return json::record("Pair", json::field("first", &Pair::first)); }
constexpr auto describe(json::Type<Whole>) {
    return json::record("Whole", json::field("pair", &Whole::pair), json::field("pairs", &Whole::pairs));
}
static_assert(!json::describes_every_member<Pair>());
static_assert(json::describes_every_member<Whole>());

// ------------------------------------------------------------- run time

struct Settings {
    std::string name;
    std::int32_t level = 3;
    std::string mode = "auto";
    bool enabled = true;
    std::vector<std::int32_t> steps{1, 2};
    std::optional<std::int32_t> limit = 9;  // optional, not defaulted: missing is none
    friend bool operator==(const Settings&, const Settings&) = default;
};
constexpr auto describe(json::Type<Settings>) {
    using S = Settings;
    return json::record("Settings", json::field("limit", &S::limit), json::field("name", &S::name, json::defaulted),
                        json::field("level", &S::level, json::defaulted),
                        json::field("mode", &S::mode, json::defaulted),
                        json::field("enabled", &S::enabled, json::defaulted),
                        json::field("steps", &S::steps, json::defaulted));
}

}  // namespace dt

namespace {

using namespace dt;

TEST(Description, ADefaultedFieldTakesTheMemberInitialiser) {
    struct Case {
        const char* text;
        Settings expected;
    } cases[] = {
        {"{}", {"", 3, "auto", true, {1, 2}, std::nullopt}},
        {"[null]", {"", 3, "auto", true, {1, 2}, std::nullopt}},
        {R"({"level":5,"enabled":false})", {"", 5, "auto", false, {1, 2}, std::nullopt}},
        {R"([2,"x",7])", {"x", 7, "auto", true, {1, 2}, 2}},
        {R"({"steps":[],"limit":4})", {"", 3, "auto", true, {}, 4}},
    };
    for (const Case& c : cases) {
        for (auto read : {&json::read_text<Settings>, &json::read_text_buffered<Settings>}) {
            auto got = read(c.text);
            ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
            EXPECT_EQ(*got, c.expected) << c.text;
        }
    }
}

TEST(Description, ForEachFieldVisitsEveryFieldInOrder) {
    Settings s{"n", 4, "m", false, {5}, 6};
    std::vector<std::string> seen;
    json::for_each_field(s, [&](std::string_view key, const auto& member) {
        std::string line(key);
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<M, std::int32_t>) line += "=" + std::to_string(member);
        if constexpr (std::is_same_v<M, std::string>) line += "=" + member;
        seen.push_back(line);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"limit", "name=n", "level=4", "mode=m", "enabled", "steps"}));

    // Members are reachable for writing as well.
    json::for_each_field(s, [](std::string_view, auto& member) {
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<M, std::int32_t>) member = 0;
    });
    EXPECT_EQ(s.level, 0);
}

}  // namespace
