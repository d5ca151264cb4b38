// What the weigher counts of a decoded value: its own object, and each heap
// block it owns (long texts, list storage by capacity, boxes, map nodes)
// at the size the allocator gives it, through records, optionals, unions
// and JSON values, as their descriptions lead it.
#include "zorv_json/weigh.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/zorv_json/small_records.hpp"
#include "zorv_json/codec.hpp"

namespace wt {
namespace json = zorv_protocol::json;

using small_records::Point;
using small_records::Tag;

// Reached through a box in Shape, so its own size counts as heap: pad adds 64 bytes to the object
// and thereby to the box's block, while tags owns storage of its own further down.
struct Big {
    std::vector<Tag> tags;
    std::array<std::int32_t, 16> pad{};
};
constexpr auto describe(json::Type<Big>) {
    return json::record("Big", json::field("tags", &Big::tags), json::field("pad", &Big::pad));
}

struct Shape {
    // The alternatives cover three ways a union can hold its value: with nothing on the heap, with
    // texts inside the object, and behind a box. A boxed one adds the block of the Big itself to
    // what the Big owns.
    std::variant<Point, Tag, json::Boxed<Big>> value;
};
constexpr auto describe(json::Type<Shape>) {
    return json::tagged_union("Shape", &Shape::value, json::word<Point>("point"), json::word<Tag>("tag"),
                              json::word<json::Boxed<Big>>("big"));
}

struct Labelled {
    std::variant<Point, Tag> value;
};
constexpr auto describe(json::Type<Labelled>) {
    return json::kind_tagged("Labelled", &Labelled::value, json::word<Point>("point"), json::word<Tag>("tag"));
}

// A closed set of words and a catch-all that keeps any other text.
class Code {
public:
    Code() = default;
    static Code from_text(std::string_view text) { return Code{std::string(text)}; }
    std::string_view text() const { return text_; }

private:
    explicit Code(std::string text) : text_(std::move(text)) {}
    std::string text_;
};
// The description reaches the text through from_text and text(), not text_ itself. A Code is
// therefore expected to weigh what a std::string of the same text would own: a block for 40
// characters, nothing for 3.
constexpr auto describe(json::Type<Code>) {
    return json::text_value<Code>("Code", &Code::from_text, +[](const Code& c) { return c.text(); });
}

struct Everything {
    std::string name;
    std::vector<Point> points;
    std::vector<Tag> tags;
    std::optional<Shape> shape;
    std::map<std::string, Tag, std::less<>> by_name;
    json::Value extra;
    std::vector<Labelled> labelled;
    std::optional<Code> code;
};
constexpr auto describe(json::Type<Everything>) {
    using E = Everything;
    using json::field;
    return json::record("Everything", field("name", &E::name), field("points", &E::points),
                        field("tags", &E::tags), field("shape", &E::shape), field("by_name", &E::by_name),
                        field("extra", &E::extra), field("labelled", &E::labelled), field("code", &E::code));
}

// Lists of records that own nothing are weighed by their capacity alone.
static_assert(json::detail::owns_no_heap<Point>());
static_assert(json::detail::owns_no_heap<std::optional<std::array<Point, 3>>>());
// A Tag with short texts owns nothing, yet the type may, so lists of it cannot be weighed by
// capacity alone.
static_assert(!json::detail::owns_no_heap<Tag>());
// One alternative that may own heap is enough for the union to count as owning, even though Point
// owns none.
static_assert(!json::detail::owns_no_heap<Shape>());

// Expected sums use the same rounding as the weigher; the HeapBlock test pins that rounding with
// literal figures, so an error in it cannot hide on both sides of a sum.
constexpr std::size_t block(std::size_t bytes) { return json::heap_block_bytes(bytes); }

const std::string long_text(40, 'x');  // past any small-string buffer
const std::string short_text = "abc";  // within every one

// The figures fit the request plus 8 bytes, rounded up to a multiple of 16 and at least 32: 24 + 8
// = 32 stays, 25 + 8 = 33 goes up to 48, 1000 + 8 = 1008 is already a multiple. A request of 0 is
// no block and costs nothing.
TEST(HeapBlock, RequestAndHeaderRoundedUpToTheStepAtLeastTheLeastBlock) {
    struct Case {
        std::size_t request;
        std::size_t block;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 32}, Case{24, 32}, Case{25, 48}, Case{40, 48}, Case{41, 64},
                          Case{1000, 1008}, Case{4096, 4112}})
        EXPECT_EQ(json::heap_block_bytes(c.request), c.block) << c.request;
}

TEST(Weigh, StringsCountTheirTextOnlyPastTheSmallStringBuffer) {
    EXPECT_EQ(json::owned_heap_bytes(std::string()), 0u);
    EXPECT_EQ(json::owned_heap_bytes(short_text), 0u);
    EXPECT_EQ(json::owned_heap_bytes(long_text), block(long_text.capacity() + 1));
    std::string reserved;
    // Still empty, but with a buffer on the heap: the weight follows capacity, not length, plus
    // one byte for the terminator.
    reserved.reserve(1000);
    EXPECT_EQ(json::owned_heap_bytes(reserved), block(reserved.capacity() + 1));
    EXPECT_EQ(json::decoded_bytes(long_text), sizeof(std::string) + block(long_text.capacity() + 1));
}

// Each case gives what the weigher says and what the value owns, worked out
// by hand from the blocks it holds.
struct WeighCase {
    const char* name;
    // Called inside the loop, so each case builds its value, weighs it and lets it go before the
    // next. The pair holds the weigher's figure first and the hand-worked one second.
    std::function<std::pair<std::size_t, std::size_t>()> weigh;
};

template <class T>
std::pair<std::size_t, std::size_t> weighed(const T& value, std::size_t owned) {
    return {json::owned_heap_bytes(value), owned};
}

TEST(Weigh, FollowsTheDescriptionsToEveryBlockAValueOwns) {
    const std::vector<WeighCase> cases = {
        {"record of numbers", [] { return weighed(Point{1, 2}, 0); }},
        {"record with a long text",
         [] { return weighed(Tag{long_text, std::nullopt}, block(long_text.capacity() + 1)); }},
        {"optional long text, none or held",
         [] {
             Tag tag{short_text, long_text};
             return weighed(tag, block(tag.note->capacity() + 1));
         }},
        {"list of numbers by capacity",
         [] {
             std::vector<Point> points(3);
             // Three points in room for ten: the ten count, 80 bytes of storage in a 96-byte
             // block.
             points.reserve(10);
             return weighed(points, block(10 * sizeof(Point)));
         }},
        {"list of records by capacity and what each owns",
         [] {
             std::vector<Tag> tags{{long_text, std::nullopt}, {short_text, long_text}};
             return weighed(tags, block(tags.capacity() * sizeof(Tag)) + 2 * block(long_text.capacity() + 1));
         }},
        {"union alternative", [] { return weighed(Shape{Tag{long_text, std::nullopt}}, block(long_text.size() + 1)); }},
        {"boxed alternative: the box and what it holds",
         [] {
             Big big;
             big.tags.push_back({long_text, std::nullopt});
             // Worked out before big is moved into the box, since the move takes the storage away
             // from big.tags. The moved list keeps its capacity, so the sum still fits.
             const std::size_t tags = block(big.tags.capacity() * sizeof(Tag)) + block(long_text.size() + 1);
             return weighed(Shape{json::Boxed<Big>(std::move(big))}, block(sizeof(Big)) + tags);
         }},
        {"moved-from box",
         [] {
             json::Boxed<Big> box;
             // The source box is left holding nothing, and the weigher must count it as 0 without
             // following it.
             json::Boxed<Big> taken = std::move(box);
             return weighed(box, 0);
         }},
        {"kind-tagged alternative",
         [] { return weighed(Labelled{Tag{long_text, std::nullopt}}, block(long_text.size() + 1)); }},
        {"map: a node per entry and what its key and value own",
         [] {
             std::map<std::string, Tag, std::less<>> map{{long_text, {short_text, std::nullopt}}, {"b", {}}};
             using Entry = std::map<std::string, Tag, std::less<>>::value_type;
             // Each of the two entries costs a node of links plus the key and value pair. The one
             // long key adds a text block; the other texts fit inside their strings.
             return weighed(map, 2 * block(json::map_node_link_bytes + sizeof(Entry)) + block(long_text.size() + 1));
         }},
        {"JSON value: its items and members, all the way down",
         [] {
             std::vector<json::Value> items{json::Value::make_string(long_text), json::Value::make_unsigned(3)};
             items.reserve(4);
             std::vector<json::Value::Member> members;
             members.emplace_back(long_text, json::Value::make_array(std::move(items)));
             const json::Value value = json::Value::make_object(std::move(members));
             const std::size_t items_bytes = block(4 * sizeof(json::Value)) + block(long_text.size() + 1);
             const std::size_t members_bytes = block(value.members().capacity() * sizeof(json::Value::Member)) +
                                               block(long_text.size() + 1) + items_bytes;
             return weighed(value, members_bytes);
         }},
        {"text value: a long text as a string would hold it",
         [] { return weighed(Code::from_text(long_text), block(long_text.size() + 1)); }},
        {"text value: a short text within the object", [] { return weighed(Code::from_text(short_text), 0); }},
    };
    for (const WeighCase& c : cases) {
        const auto [weighed_bytes, owned] = c.weigh();
        EXPECT_EQ(weighed_bytes, owned) << c.name;
    }
}

TEST(Weigh, ADecodedRecordWeighsItsObjectAndAllItHolds) {
    // Decoded, as the lane readers weigh what they read.
    std::string text = R"({"name":")" + long_text + R"(","points":[[1,2],[3,4],[5,6]],"tags":[[")" + long_text +
                       R"(",null]],"shape":{"type":"tag","payload":[")" + long_text +
                       R"(",null]},"by_name":{},"extra":[1,2],"labelled":[],"code":")" + long_text + R"("})";
    auto value = json::read_text<Everything>(text);
    ASSERT_TRUE(value) << value.error().message();
    // Four long texts are in the input, so this block enters the sum four times: for the name, the
    // listed tag's name, the shape's tag name and the code. The empty by_name and labelled own
    // nothing.
    const std::size_t long_block = block(long_text.size() + 1);
    // Capacities are read from the decoded value, because the number of elements alone does not
    // fix how far a list grew during reading. The optional shape lies inside sizeof(Everything),
    // so just its text is added.
    const std::size_t expected = sizeof(Everything) + long_block + block(value->points.capacity() * sizeof(Point)) +
                                 block(value->tags.capacity() * sizeof(Tag)) + long_block + long_block +
                                 block(value->extra.items().capacity() * sizeof(json::Value)) + long_block;
    EXPECT_EQ(json::decoded_bytes(*value), expected);
}

}  // namespace wt
