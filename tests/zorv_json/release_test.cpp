// A decoded value let go of in bounded steps: each call frees at most the
// steps given, the last elements of the lists first, leaves the rest whole
// and readable, and the calls together free everything the value owns,
// through records, optionals, unions, boxes and maps, as their descriptions
// lead.
#include "zorv_json/release.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/zorv_json/small_records.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/weigh.hpp"

namespace rt {
namespace json = zorv_protocol::json;

using small_records::Point;
using small_records::Tag;

struct Group {
    std::vector<Tag> tags;
    std::vector<Point> points;
};
constexpr auto describe(json::Type<Group>) {
    return json::record("Group", json::field("tags", &Group::tags), json::field("points", &Group::points));
}

struct Shape {
    std::variant<Point, json::Boxed<Group>> value;
};
constexpr auto describe(json::Type<Shape>) {
    return json::tagged_union("Shape", &Shape::value, json::word<Point>("point"), json::word<json::Boxed<Group>>("group"));
}

struct Frame {
    std::vector<Group> groups;
    std::vector<Shape> shapes;
    std::optional<Group> extra;
    std::map<std::string, Tag, std::less<>> by_name;
};
constexpr auto describe(json::Type<Frame>) {
    using F = Frame;
    using json::field;
    return json::record("Frame", field("groups", &F::groups), field("shapes", &F::shapes), field("extra", &F::extra),
                        field("by_name", &F::by_name));
}

const std::string long_text(40, 'x');  // past any small-string buffer

Tag tag(std::size_t i) { return Tag{long_text + std::to_string(i), i % 2 == 0 ? std::optional(long_text) : std::nullopt}; }

Group group(std::size_t tags) {
    Group g;
    for (std::size_t i = 0; i < tags; ++i) g.tags.push_back(tag(i));
    g.points.resize(tags);
    return g;
}

// A frame of every kind of holder: many small groups, one large one, boxed
// groups in a union, an optional group and a map.
Frame frame() {
    Frame f;
    for (std::size_t i = 0; i < 50; ++i) f.groups.push_back(group(3));
    f.groups.push_back(group(1000));
    for (std::size_t i = 0; i < 20; ++i)
        f.shapes.push_back(i % 2 == 0 ? Shape{Point{1, 2}} : Shape{json::Boxed<Group>(group(5))});
    f.extra = group(7);
    for (std::size_t i = 0; i < 30; ++i) f.by_name.emplace(long_text + std::to_string(i), tag(i));
    return f;
}

// Releases `value` `steps` at a time until it is done; the number of calls.
template <class T>
std::size_t release_all(T& value, std::size_t steps_per_call) {
    std::size_t calls = 0;
    for (;;) {
        std::size_t steps = steps_per_call;
        ++calls;
        const bool done = json::release_steps(value, steps);
        EXPECT_LE(steps, steps_per_call);
        if (done) return calls;
        EXPECT_EQ(steps, 0u) << "a call that stops early has used every step";
    }
}

TEST(ReleaseSteps, CallsTogetherFreeEverythingTheValueOwns) {
    for (const std::size_t steps : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100'000}}) {
        Frame f = frame();
        const std::size_t calls = release_all(f, steps);
        EXPECT_EQ(json::owned_heap_bytes(f), 0u) << steps;
        if (steps == 100'000) EXPECT_EQ(calls, 1u);
        else EXPECT_GT(calls, 1u) << steps;
    }
}

TEST(ReleaseSteps, EachCallFreesTheEndsOfTheListsAndLeavesTheRestWhole) {
    Frame f = frame();
    const Frame whole = frame();
    std::size_t steps = 100;
    EXPECT_FALSE(json::release_steps(f, steps));
    EXPECT_EQ(steps, 0u);
    // The large last group lost its last 100 tags (one step frees each, and
    // its points' storage is not reached); every other group is as it was.
    ASSERT_EQ(f.groups.size(), whole.groups.size());
    for (std::size_t i = 0; i + 1 < f.groups.size(); ++i) EXPECT_EQ(f.groups[i].tags.size(), 3u);
    const Group& last = f.groups.back();
    EXPECT_EQ(last.tags.size(), 1000u - 100u);
    for (std::size_t i = 0; i < last.tags.size(); ++i) {
        EXPECT_EQ(last.tags[i].name, whole.groups.back().tags[i].name);
        EXPECT_EQ(last.tags[i].note, whole.groups.back().tags[i].note);
    }
    EXPECT_EQ(f.shapes.size(), whole.shapes.size());
    EXPECT_EQ(f.by_name.size(), whole.by_name.size());
}

TEST(ReleaseSteps, AValueThatOwnsNothingTakesNoStep) {
    std::vector<Point> points(1000);
    std::size_t steps = 1;
    EXPECT_TRUE(json::release_steps(points, steps));  // its storage: one step
    EXPECT_EQ(steps, 0u);
    EXPECT_EQ(points.capacity(), 0u);
    Point p{3, 4};
    steps = 0;
    EXPECT_TRUE(json::release_steps(p, steps));
    EXPECT_EQ(p.x, 3);
    std::string text = long_text;
    EXPECT_TRUE(json::release_steps(text, steps));
    EXPECT_EQ(json::owned_heap_bytes(text), 0u);
}

// The pages given back: each range handed to the discard, which must lie in
// the storage of the list past the elements still held.
struct Given {
    const char* begin;
    const char* end;
};
std::vector<Given> given;
void record_discard(void* begin, void* end) {
    given.push_back({static_cast<const char*>(begin), static_cast<const char*>(end)});
}

TEST(ReleaseSteps, ALongListGivesBackTheStorageOfTheElementsItLetGoOf) {
    given.clear();
    // Two mebibytes of tags: a long list; each call frees a part of it.
    std::vector<Tag> tags(std::size_t{2} << 20 >> 6);
    for (std::size_t i = 0; i < tags.size(); i += 1000) tags[i] = tag(i);
    const char* storage = reinterpret_cast<const char*>(tags.data());
    const char* storage_end = storage + tags.capacity() * sizeof(Tag);
    std::size_t calls = 0;
    for (;;) {
        std::size_t steps = 4096;
        ++calls;
        const std::size_t held_before = tags.size();
        const bool done = json::release_steps(tags, steps, &record_discard);
        if (done) break;
        // What was given back this call is what the call let go of.
        ASSERT_FALSE(given.empty());
        const char* kept_end = reinterpret_cast<const char*>(tags.data() + tags.size());
        EXPECT_EQ(given.back().begin, kept_end);
        EXPECT_EQ(given.back().end, reinterpret_cast<const char*>(tags.data() + held_before));
        EXPECT_LE(given.back().end, storage_end);
        for (std::size_t i = 0; i < tags.size(); i += 1000) EXPECT_EQ(tags[i].name, tag(i).name);
    }
    EXPECT_GT(calls, 4u);
    EXPECT_EQ(tags.capacity(), 0u);
    // A short list, or one released without a discard, gives nothing back.
    given.clear();
    Frame f = frame();
    release_all(f, 64);
    std::vector<Tag> long_list(std::size_t{2} << 20 >> 6);
    std::size_t steps = 100;
    json::release_steps(long_list, steps);
    EXPECT_TRUE(given.empty());
}

}  // namespace rt
