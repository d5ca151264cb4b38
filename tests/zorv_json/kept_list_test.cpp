// A list read as kept (kept_list.hpp) holds what its rule keeps of the list
// as sent, whichever reader read it (straight, held back, from a value in
// memory), finds any element it passed over by its key, fails exactly as a
// whole list does, and is written, compared, weighed and let go of as the
// elements it holds.
#include "zorv_json/kept_list.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorv_json/codec.hpp"
#include "zorv_json/release.hpp"
#include "zorv_json/weigh.hpp"

namespace klt {
namespace json = zorv_protocol::json;

struct Item {
    std::string id;
    std::int32_t n = 0;
    friend bool operator==(const Item&, const Item&) = default;
};
constexpr auto describe(json::Type<Item>) {
    return json::record("Item", json::field("id", &Item::id), json::field("n", &Item::n));
}

// An item fits when its number is not negative; three keys, or three items,
// are kept.
constexpr std::size_t kMost = 3;
bool fits(const Item& item) { return item.n >= 0; }

struct KeepKeys {
    static constexpr std::size_t most = kMost;
    static std::string_view key(const Item& item) { return item.id; }
    static bool fits(const Item& item) { return klt::fits(item); }
};
struct KeepFirst {
    static constexpr std::size_t most = kMost;
    static bool fits(const Item& item) { return klt::fits(item); }
};

// The same list three ways, under one record name so that their errors read
// alike.
template <class List>
struct Group {
    List items;
    friend bool operator==(const Group&, const Group&) = default;
};
template <class List>
constexpr auto describe(json::Type<Group<List>>) {
    return json::record("Group", json::field("items", &Group<List>::items));
}
using Whole = Group<std::vector<Item>>;
using Keyed = Group<json::KeptList<Item, KeepKeys>>;
using Firsts = Group<json::KeptList<Item, KeepFirst>>;

// A list reached through a record tagged by "kind": read from a value in
// memory.
template <class List>
struct Tagged {
    std::variant<Group<List>> value;
};
template <class List>
constexpr auto describe(json::Type<Tagged<List>>) {
    return json::kind_tagged("Tagged", &Tagged<List>::value, json::word<Group<List>>("group"));
}

Item item(std::string id, std::int32_t n) { return {std::move(id), n}; }

// `{"items":[...]}` of the items, in the array form of each.
std::string text_of(const std::vector<Item>& items) {
    std::string text;
    if (!json::write(Whole{items}, text)) ADD_FAILURE() << "unwritable items";
    return text;
}

// ------------------------------------------------------------ the rules, on whole lists

// What a keyed list keeps: the last fitting item of each of the first `most`
// keys among the fitting items, at its key's first place.
std::vector<Item> keep_keys(const std::vector<Item>& whole) {
    std::vector<Item> kept;
    for (const Item& i : whole) {
        if (!fits(i)) continue;
        auto at = std::ranges::find(kept, i.id, &Item::id);
        if (at != kept.end()) *at = i;
        else if (kept.size() < kMost) kept.push_back(i);
    }
    return kept;
}
std::vector<Item> keep_first(const std::vector<Item>& whole) {
    std::vector<Item> kept;
    for (const Item& i : whole)
        if (fits(i) && kept.size() < kMost) kept.push_back(i);
    return kept;
}
std::optional<Item> last_of(const std::vector<Item>& whole, std::string_view id, bool fitting) {
    std::optional<Item> last;
    for (const Item& i : whole)
        if (i.id == id && (!fitting || fits(i))) last = i;
    return last;
}

struct Case {
    const char* what;
    std::vector<Item> items;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"none", {}},
        {"within the bound", {item("a", 1), item("b", 2)}},
        {"at the bound", {item("a", 1), item("b", 2), item("c", 3)}},
        {"a key again within the bound", {item("a", 1), item("b", 2), item("a", 3)}},
        {"past the bound", {item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("e", 5)}},
        {"kept keys again past the bound",
         {item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("b", 5), item("d", 6), item("c", 7)}},
        {"items that do not fit",
         {item("x", -1), item("a", 2), item("y", -3), item("b", 4), item("c", 5), item("z", -6)}},
        {"a kept key's later item does not fit",
         {item("a", 1), item("b", 2), item("c", 3), item("a", -4), item("d", 5)}},
        {"a kept key set again after an item of it that does not fit",
         {item("a", 1), item("b", 2), item("a", -3), item("c", 4), item("a", 5)}},
        {"a passed-over key's last item does not fit",
         {item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("d", -5), item("e", 6)}},
        {"a key throughout", {item("a", 1), item("a", 2), item("a", 3), item("a", 4), item("a", -5)}},
        {"the first items do not fit", {item("a", -1), item("b", -2), item("c", -3), item("d", 4), item("a", 5)}},
    };
    return all;
}

// The keys the cases name, and one none names.
const std::vector<std::string>& keys() {
    static const std::vector<std::string> all = {"a", "b", "c", "d", "e", "x", "y", "z", "q"};
    return all;
}

// A kept list against the rule applied to the whole list: what it keeps,
// what it was sent, and where it finds each key.
void expect_keeps(const json::KeptList<Item, KeepKeys>& list, const std::vector<Item>& whole) {
    EXPECT_EQ(list.kept(), keep_keys(whole));
    EXPECT_EQ(list.sent(), whole.size());
    for (const std::string& key : keys()) {
        SCOPED_TRACE("key " + key);
        EXPECT_EQ(list.last_of(key), last_of(whole, key, false));
        EXPECT_EQ(list.last_fitting(key), last_of(whole, key, true));
    }
}

enum class Source { text, held, value };

json::Result<json::KeptList<Item, KeepKeys>> read_keyed(const std::string& text, Source source) {
    switch (source) {
        case Source::text: {
            auto g = json::read_text<Keyed>(text);
            if (!g) return std::unexpected(g.error());
            return std::move(g->items);
        }
        case Source::held: {
            auto g = json::read_text_buffered<Keyed>(text);
            if (!g) return std::unexpected(g.error());
            return std::move(g->items);
        }
        case Source::value: {
            auto t = json::read_text<Tagged<json::KeptList<Item, KeepKeys>>>(R"({"kind":"group",)" + text.substr(1));
            if (!t) return std::unexpected(t.error());
            return std::move(std::get<0>(t->value).items);
        }
    }
    return std::unexpected(json::DecodeError{});
}

TEST(KeptList, AKeyedListKeepsItsFirstKeysAndFindsEveryItemByKeyWhicheverReaderReadIt) {
    for (const Source source : {Source::text, Source::held, Source::value}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.what) + (source == Source::text   ? ", straight"
                                                : source == Source::held ? ", held back"
                                                                         : ", from a value"));
            auto list = read_keyed(text_of(c.items), source);
            ASSERT_TRUE(list) << list.error().message();
            expect_keeps(*list, c.items);
            // What it passed over: the items that do not fit, and those of the
            // keys it does not keep.
            const std::size_t passed = std::ranges::count_if(c.items, [&](const Item& i) {
                return !fits(i) || std::ranges::find(list->kept(), i.id, &Item::id) == list->kept().end();
            });
            EXPECT_EQ(list->passed_over(), passed);
        }
    }
}

enum class Colour : std::uint8_t { red, blue };
constexpr auto describe(json::Type<Colour>) {
    return json::words("Colour", json::word<Colour::red>("red"), json::word<Colour::blue>("blue"));
}
struct Tinted {
    std::string id;
    Colour colour = Colour::red;
    friend bool operator==(const Tinted&, const Tinted&) = default;
};
constexpr auto describe(json::Type<Tinted>) {
    return json::record("Tinted", json::field("id", &Tinted::id), json::field("colour", &Tinted::colour));
}
struct KeepOneTint {
    static constexpr std::size_t most = 1;
    static std::string_view key(const Tinted& t) { return t.id; }
    static bool fits(const Tinted&) { return true; }
};

TEST(KeptList, AnItemPassedOverIsReadAgainByTheRulesItWasReadBy) {
    // A word as a one-key object holding {}: taken in a held-back value or
    // one in memory, refused straight from the text.
    using Tints = json::KeptList<Tinted, KeepOneTint>;
    const std::string items = R"("items":[{"id":"a","colour":"red"},{"id":"b","colour":{"blue":{}}}]})";
    ASSERT_FALSE(json::read_text<Group<Tints>>("{" + items));
    const auto held = json::read_text_buffered<Group<Tints>>("{" + items);
    ASSERT_TRUE(held) << held.error().message();
    EXPECT_EQ(held->items.last_of("b"), (Tinted{"b", Colour::blue}));
    const auto value = json::read_text<Tagged<Tints>>(R"({"kind":"group",)" + items);
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_EQ(std::get<0>(value->value).items.last_of("b"), (Tinted{"b", Colour::blue}));
}

TEST(KeptList, AListOfFirstItemsKeepsTheFirstThatFitAndCountsEveryItem) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        for (const bool held : {false, true}) {
            auto g = held ? json::read_text_buffered<Firsts>(text_of(c.items))
                          : json::read_text<Firsts>(text_of(c.items));
            ASSERT_TRUE(g) << g.error().message();
            EXPECT_EQ(g->items.kept(), keep_first(c.items));
            EXPECT_EQ(g->items.sent(), c.items.size());
            EXPECT_EQ(g->items.passed_over(), 0u);  // nothing to find again
        }
    }
}

TEST(KeptList, AKeptItemIsTheLastOfItsKeyUpToWhereItStands) {
    const auto read = [](const std::vector<Item>& items) {
        auto g = json::read_text<Keyed>(text_of(items));
        EXPECT_TRUE(g);
        return g ? g->items : json::KeptList<Item, KeepKeys>();
    };
    // An item of "b" that does not fit after the kept one: the last of "b",
    // not the last that fits.
    const auto after = read({item("a", 1), item("b", 2), item("c", 3), item("b", -4)});
    EXPECT_EQ(after.last_of("b"), item("b", -4));
    EXPECT_EQ(after.last_fitting("b"), item("b", 2));
    // The kept "b" set again after it: the last either way.
    const auto again = read({item("a", 1), item("b", 2), item("b", -3), item("c", 4), item("b", 5)});
    EXPECT_EQ(again.last_of("b"), item("b", 5));
    EXPECT_EQ(again.last_fitting("b"), item("b", 5));
    // A key past the bound: found as it was sent.
    const auto past = read({item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("d", 5), item("d", -6)});
    EXPECT_EQ(past.kept(), (std::vector<Item>{item("a", 1), item("b", 2), item("c", 3)}));
    EXPECT_EQ(past.sent(), 6u);
    EXPECT_EQ(past.last_of("d"), item("d", -6));
    EXPECT_EQ(past.last_fitting("d"), item("d", 5));
    EXPECT_EQ(past.last_of("e"), std::nullopt);
}

TEST(KeptList, AListBuiltInCodeKeepsEveryItemAndFindsTheLastOfAKey) {
    const std::vector<Item> whole = {item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("a", 5),
                                     item("x", -6)};
    json::KeptList<Item, KeepKeys> built = whole;
    EXPECT_EQ(built.kept(), whole);
    EXPECT_EQ(built.sent(), whole.size());
    EXPECT_EQ(built, whole);
    EXPECT_EQ(built.last_of("a"), item("a", 5));
    EXPECT_EQ(built.last_of("x"), item("x", -6));
    EXPECT_EQ(built.last_fitting("x"), std::nullopt);
    built.push_back(item("e", 7));
    built.emplace_back(item("f", 8));
    EXPECT_EQ(built.sent(), whole.size() + 2);
    EXPECT_EQ(built.back(), item("f", 8));
    // Written whole, as built.
    std::string text;
    ASSERT_TRUE(json::write(Keyed{built}, text));
    std::vector<Item> all = whole;
    all.push_back(item("e", 7));
    all.push_back(item("f", 8));
    EXPECT_EQ(text, text_of(all));
}

TEST(KeptList, AListReadIsWrittenDumpedAndComparedAsTheItemsItKeeps) {
    const std::vector<Item> sent = {item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("a", 5)};
    auto read = json::read_text<Keyed>(text_of(sent));
    ASSERT_TRUE(read);
    const std::vector<Item> kept = {item("a", 5), item("b", 2), item("c", 3)};
    std::string written;
    ASSERT_TRUE(json::write(*read, written));
    EXPECT_EQ(written, text_of(kept));
    EXPECT_EQ(json::dump(*read), json::dump(Whole{kept}));

    // Read again from the same text, it is the same; built of what it
    // keeps, it is not: it was sent more.
    EXPECT_EQ(*read, *json::read_text<Keyed>(text_of(sent)));
    EXPECT_NE(read->items, (json::KeptList<Item, KeepKeys>(kept)));
    EXPECT_NE(read->items, kept);
    // A list within its bound reads as the list built of it.
    EXPECT_EQ(json::read_text<Keyed>(text_of(kept))->items, (json::KeptList<Item, KeepKeys>(kept)));
    // A copy holds and finds what the list does.
    const json::KeptList<Item, KeepKeys> copy = read->items;
    EXPECT_EQ(copy, read->items);
    EXPECT_EQ(copy.last_of("d"), item("d", 4));
}

// ------------------------------------------------------------ errors

TEST(KeptList, AListFailsAtTheSamePlaceWithTheSameErrorAsAWholeList) {
    // Five good items, past the bound of three, then the fault.
    const std::string head = R"({"items":[["a",1],["b",2],["c",3],["d",4],["e",5],)";
    const std::vector<std::string> faults = {
        R"(5]})",                       // an item of the wrong type
        R"(["f"]]})",                   // a short item
        R"(["f",1,2]]})",               // a long one
        R"({"n":1}]})",                 // a missing field
        R"({"id":"f","n":1,"n":2}]})",  // a field twice
        R"(["f","1"]]})",               // a field of the wrong type
        R"(["f",99999999999]]})",       // out of range
        R"(["f",1],]})",                // a trailing comma
        R"(["f",1] ["g",2]]})",         // no comma
        R"(["f",1})",                   // cut short
        R"(["f\q",1]]})",               // a bad escape
        R"(["g",-1],["h")",             // ends within an item after one that does not fit
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        const std::string text = head + fault;
        for (const bool held : {false, true}) {
            const auto whole = held ? json::read_text_buffered<Whole>(text) : json::read_text<Whole>(text);
            ASSERT_FALSE(whole);
            const auto keyed = held ? json::read_text_buffered<Keyed>(text) : json::read_text<Keyed>(text);
            const auto firsts = held ? json::read_text_buffered<Firsts>(text) : json::read_text<Firsts>(text);
            ASSERT_FALSE(keyed);
            ASSERT_FALSE(firsts);
            EXPECT_EQ(keyed.error().message(), whole.error().message());
            EXPECT_EQ(firsts.error().message(), whole.error().message());
            EXPECT_EQ(keyed.error().kind, whole.error().kind);
        }
    }
    // Not a list at all.
    EXPECT_EQ(json::read_text<Keyed>(R"({"items":{}})").error().message(),
              json::read_text<Whole>(R"({"items":{}})").error().message());
}

// ------------------------------------------------------------ memory

TEST(KeptList, ALongListWeighsWhatItKeepsAndTheTextOfWhatItPassedOver) {
    // 10,000 items of ten keys, then 10,000 of as many keys: three kept, the
    // rest replacing them or passed over as their text.
    std::vector<Item> many;
    for (std::int32_t i = 0; i < 10'000; ++i) many.push_back(item("k" + std::to_string(i % 10), i));
    for (std::int32_t i = 0; i < 10'000; ++i) many.push_back(item(std::to_string(i), i));
    auto read = json::read_text<Keyed>(text_of(many));
    ASSERT_TRUE(read);
    const auto& list = read->items;
    ASSERT_EQ(list.size(), kMost);
    const std::size_t passed = list.passed_over();
    // Those of "k3".."k9" and the 10,000 past them; the others of "k0" to
    // "k2" replaced the kept ones.
    EXPECT_EQ(passed, 7 * 1'000 + 10'000);
    EXPECT_EQ(list.last_of("k0"), item("k0", 9'990));
    EXPECT_EQ(list.last_of("k7"), item("k7", 9'997));
    EXPECT_EQ(list.last_of("42"), item("42", 42));
    const std::size_t text = list.passed_over_text().size();
    EXPECT_EQ(text, [&] {
        std::size_t bytes = 0;
        for (const Item& i : many)
            if (i.id[0] != 'k' || i.id[1] >= '3') bytes += text_of({i}).size() - 12;  // less {"items":[ and ]}
        return bytes;
    }());
    // Kept: the list's room (no more than the bound) and its items. Passed
    // over: one block for the text, one of eight bytes an item, one of four
    // bytes a kept item, and the block that holds them.
    const std::size_t kept = json::heap_block_bytes(list.capacity() * sizeof(Item));
    const std::size_t weight = json::owned_heap_bytes(list);
    EXPECT_LE(list.capacity(), kMost);
    EXPECT_GE(weight, kept + json::heap_block_bytes(text + 1) + json::heap_block_bytes(8 * passed));
    EXPECT_LE(weight, kept + json::heap_block_bytes(text + 1) + json::heap_block_bytes(8 * passed) +
                          json::heap_block_bytes(4 * kMost) + json::heap_block_bytes(256));
    // The same items held whole weigh at least their records.
    EXPECT_GT(json::owned_heap_bytes(*json::read_text<Whole>(text_of(many))), many.size() * sizeof(Item));

    // A list of first items passes over nothing it keeps.
    auto firsts = json::read_text<Firsts>(text_of(many));
    ASSERT_TRUE(firsts);
    EXPECT_EQ(json::owned_heap_bytes(firsts->items), json::heap_block_bytes(kMost * sizeof(Item)));
}

TEST(KeptList, AListIsLetGoOfInStepsAndWhole) {
    std::vector<Item> many;
    const std::string long_id(40, 'x');  // past the small-string buffer
    // 47 passed over.
    for (std::int32_t i = 0; i < 50; ++i) many.push_back(item(i < 3 ? std::to_string(i) : long_id, i));
    auto read = json::read_text<Keyed>(text_of(many));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.passed_over(), 47u);
    std::size_t calls = 0;
    for (;;) {
        std::size_t steps = 1;
        const bool done = json::release_steps(*read, steps);
        ++calls;
        if (done) break;
        ASSERT_LT(calls, 100u);
    }
    EXPECT_EQ(json::owned_heap_bytes(*read), 0u);
    // Three items, a step each, and the rest at once.
    EXPECT_EQ(calls, 4u);
}

}  // namespace klt
