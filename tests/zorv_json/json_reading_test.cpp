// The reading and writing rules of every record, exercised on small
// records of each kind: plain records, string enums, "type"/"payload" tagged
// enums (record, unit and struct-variant alternatives) and records tagged by
// "kind", read straight from the text and from a buffered value.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <variant>

#include "zorv_protocol/codec.hpp"

namespace zt {
namespace json = zorv_protocol::json;

// Described under the name FixedVec3, which is the one error messages show, not the C++ name.
struct Vec {
    std::int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const Vec&, const Vec&) = default;
};
constexpr auto describe(json::Type<Vec>) {
    return json::record("FixedVec3", json::field("x", &Vec::x), json::field("y", &Vec::y), json::field("z", &Vec::z));
}

// The words follow the enumerators' order and are matched exactly: "Red" is refused where "red" is
// read.
enum class Color : std::uint8_t { red, green, blue_sky };
constexpr auto describe(json::Type<Color>) {
    return json::words("Color", json::word<Color::red>("red"), json::word<Color::green>("green"),
                       json::word<Color::blue_sky>("blue_sky"));
}

// Fields: required, optional without default, required, then a tail of defaults.
struct Sample {
    std::string id;
    std::optional<std::string> note;
    std::uint16_t count = 0;
    std::uint32_t total = 0;
    std::optional<std::string> label;
    // The default is the last enumerator, not the zero one, so a test can tell this initialiser
    // from a merely zeroed value.
    Color color = Color::blue_sky;
    friend bool operator==(const Sample&, const Sample&) = default;
};
// The order of the fields here is also the order of the array form: ["a","n",5,7,"l","green"].
// Since the defaulted fields come last, an array may stop after count; a required field placed
// behind them would end that.
constexpr auto describe(json::Type<Sample>) {
    return json::record("Sample", json::field("id", &Sample::id), json::field("note", &Sample::note),
                        json::field("count", &Sample::count), json::field("total", &Sample::total, json::defaulted),
                        json::field("label", &Sample::label, json::defaulted),
                        json::field("color", &Sample::color, json::defaulted));
}

struct WorldSource {
    friend bool operator==(const WorldSource&, const WorldSource&) = default;
};
// A unit alternative has no content: its payload may be null or absent in the object form, but {}
// is refused.
constexpr auto describe(json::Type<WorldSource>) { return json::unit_variant("Signal::World"); }

struct AircraftSource {
    std::string aircraft_id;
    std::uint8_t rounds = 0;
    friend bool operator==(const AircraftSource&, const AircraftSource&) = default;
};
// A struct variant takes its payload as an object only. The array ["f1"] is refused here, while a
// plain record such as Vec would accept its array form.
constexpr auto describe(json::Type<AircraftSource>) {
    return json::struct_variant("Signal::Aircraft", json::field("aircraft_id", &AircraftSource::aircraft_id),
                                json::field("rounds", &AircraftSource::rounds, json::defaulted));
}

struct GlobalAudience {
    friend bool operator==(const GlobalAudience&, const GlobalAudience&) = default;
};
// It has no fields of its own, so its array form is just the tag, ["global"], and any further
// element is one too many.
constexpr auto describe(json::Type<GlobalAudience>) { return json::empty_record<GlobalAudience>("Global"); }
struct SideAudience {
    std::string side_id;
    friend bool operator==(const SideAudience&, const SideAudience&) = default;
};
constexpr auto describe(json::Type<SideAudience>) {
    return json::record("Side", json::field("side_id", &SideAudience::side_id));
}
struct Audience {
    std::variant<GlobalAudience, SideAudience> value;
    friend bool operator==(const Audience&, const Audience&) = default;
};
// The tag sits among the record's own fields, as in {"kind":"side","side_id":"b"}, without a
// payload member around them.
constexpr auto describe(json::Type<Audience>) {
    return json::kind_tagged("Audience", &Audience::value, json::word<GlobalAudience>("global"),
                             json::word<SideAudience>("side"));
}

struct Signal;
struct Signal {
    // The order matters beyond the words: where a tag may be an index, 0 means point and 5 means
    // any. The json::Value alternative takes any content, which lets the nesting test use bare
    // arrays as a payload.
    std::variant<Vec, Sample, WorldSource, AircraftSource, Audience, json::Value> value;
    friend bool operator==(const Signal&, const Signal&) = default;
};
constexpr auto describe(json::Type<Signal>) {
    return json::tagged_union("Signal", &Signal::value, json::word<Vec>("point"), json::word<Sample>("sample"),
                              json::word<WorldSource>("world"), json::word<AircraftSource>("aircraft"),
                              json::word<Audience>("audience"), json::word<json::Value>("any"));
}

// A record that holds a tagged enum, to read one inside a held-back payload.
struct Wrapper {
    Signal inner;
    Color color = Color::red;
    friend bool operator==(const Wrapper&, const Wrapper&) = default;
};
// inner is read before color, so when both are faulty the error about inner is the one reported.
constexpr auto describe(json::Type<Wrapper>) {
    return json::record("Wrapper", json::field("inner", &Wrapper::inner), json::field("color", &Wrapper::color));
}
struct Outer {
    // One alternative is enough, as Outer only has to supply a payload that can arrive before its
    // tag.
    std::variant<Wrapper> value;
    friend bool operator==(const Outer&, const Outer&) = default;
};
constexpr auto describe(json::Type<Outer>) {
    return json::tagged_union("Outer", &Outer::value, json::word<Wrapper>("wrap"));
}

struct Written {
    std::optional<std::string> omitted;
    std::optional<std::string> nulled;
    bool flag = false;
    std::int32_t number = 0;
};
// Each of the first three fields has a different write rule, and number has none, so its 0 is
// still written. The rules act in to_json; dump writes the fields regardless.
constexpr auto describe(json::Type<Written>) {
    return json::record("Written", json::field("omitted", &Written::omitted, json::omitted_when_none),
                        json::field("nulled", &Written::nulled, json::null_when_none),
                        json::field("flag", &Written::flag, json::omitted_when_false),
                        json::field("number", &Written::number));
}

// Refuses keys it does not declare; the records inside it keep their own rule.
struct Closed {
    std::string id;
    std::optional<Vec> at;
};
constexpr auto describe(json::Type<Closed>) {
    return json::closed(json::record("Closed", json::field("id", &Closed::id), json::field("at", &Closed::at)));
}

struct Aliased {
    std::optional<std::string> status_url;
    friend bool operator==(const Aliased&, const Aliased&) = default;
};
// The alias is for reading only. Writing and error messages use the main key, statusUrl.
constexpr auto describe(json::Type<Aliased>) {
    return json::record("Aliased", json::field("statusUrl", &Aliased::status_url, json::alias("status_url")));
}

}  // namespace zt

namespace {

using namespace zt;
using zorv_protocol::from_json;
using zorv_protocol::json::read_text_buffered;

// Success comes back as the text "<read>", so tables can list accepted and refused inputs in one
// column. With buffered set, the text first becomes a value and the record is read from that,
// which follows slightly different rules.
template <class T>
std::string error_of(std::string_view text, bool buffered = false) {
    auto r = buffered ? read_text_buffered<T>(text) : from_json<T>(text);
    if (r) return "<read>";
    return r.error().message();
}

// The message without its " at line L column C" suffix.
template <class T>
std::string error_text(std::string_view text, bool buffered = false) {
    auto r = buffered ? read_text_buffered<T>(text) : from_json<T>(text);
    if (r) return "<read>";
    return r.error().text;
}

// The last text has the unknown key w twice, once with nested content. Unknown members are skipped
// without the duplicate check that declared fields get.
TEST(RecordReading, ObjectInAnyOrderAndArrayFormReadEqual) {
    Vec expected{1, -2, 3};
    for (const char* text : {R"({"x":1,"y":-2,"z":3})", R"({"z":3,"y":-2,"x":1})", "[1,-2,3]",
                             R"( {"x":1,"w":{"deep":[1,{"a":null}]},"y":-2,"w":7,"z":3} )"}) {
        for (bool buffered : {false, true}) {
            auto v = buffered ? read_text_buffered<Vec>(text) : from_json<Vec>(text);
            ASSERT_TRUE(v) << text << ": " << v.error().message();
            EXPECT_EQ(*v, expected) << text;
        }
    }
}

// An absent optional reads as none even without a default, and a defaulted field takes its member
// initialiser, here 0 for total and blue_sky for color.
TEST(RecordReading, PresenceRules) {
    auto full = from_json<Sample>(R"({"id":"a","note":null,"count":5})");
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(*full, (Sample{"a", std::nullopt, 5, 0, std::nullopt, Color::blue_sky}));

    // Three elements reach the last required field, count, and the defaults fill the rest. The
    // null has to be there: in an array, position 2 cannot be left out even though note is
    // optional.
    auto short_array = from_json<Sample>(R"(["a",null,5])");
    ASSERT_TRUE(short_array) << short_array.error().message();
    EXPECT_EQ(*short_array, *full);

    auto all = from_json<Sample>(R"(["a","n",5,7,"l","green"])");
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (Sample{"a", "n", 5, 7, "l", Color::green}));
    // A null is accepted for label because its type is optional; for a defaulted number such as
    // total it would be an error.
    auto missing_optional = from_json<Sample>(R"({"id":"a","count":5,"label":null})");
    ASSERT_TRUE(missing_optional);
    EXPECT_EQ(missing_optional->note, std::nullopt);
}

struct ErrorCase {
    const char* text;
    const char* straight;
    // Set only where the two ways of reading word a fault differently or disagree on whether it is
    // one.
    const char* buffered;  // nullptr: same as straight
};

// Missing fields are reported in declaration order, so {} names id and not count. A default covers
// an absent field but not a null one, hence the u32 error for total. With one element too many,
// the straight reader stops at the text after the sixth, while the buffered one already knows the
// full length, 7.
TEST(RecordReading, ErrorsNameTheFault) {
    const ErrorCase cases[] = {
        {"{}", "missing field `id`", nullptr},
        {R"({"count":1})", "missing field `id`", nullptr},
        {R"({"id":"a"})", "missing field `count`", nullptr},
        {R"({"id":"a","id":"a","count":1})", "duplicate field `id`", nullptr},
        {R"(["a"])", "invalid length 1, expected struct Sample with 6 elements", nullptr},
        {R"(["a",null])", "invalid length 2, expected struct Sample with 6 elements", nullptr},
        {"[]", "invalid length 0, expected struct Sample with 6 elements", nullptr},
        {R"(["a",null,5,1,null,"red","extra"])", "trailing characters",
         "invalid length 7, expected 6 elements in sequence"},
        {"null", "invalid type: null, expected struct Sample", nullptr},
        {"7", "invalid type: integer `7`, expected struct Sample", nullptr},
        {R"("x")", "invalid type: string \"x\", expected struct Sample", nullptr},
        {R"({"id":"a","count":null})", "invalid type: null, expected u16", nullptr},
        {R"({"id":"a","count":1,"total":null})", "invalid type: null, expected u32", nullptr},
        {R"({"id":5,"count":1})", "invalid type: integer `5`, expected a string", nullptr},
        {R"({"id":"a","count":1,"color":"Red"})", "unknown variant `Red`, expected one of `red`, `green`, `blue_sky`",
         nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text<Sample>(c.text), c.straight) << c.text;
        EXPECT_EQ(error_text<Sample>(c.text, true), c.buffered ? c.buffered : c.straight) << c.text << " (buffered)";
    }
}

// Columns count from 1 and point at the last character read: the closing bracket in [1,2] is
// column 5, and the final letter of true on the third line is column 11. Empty text has read
// nothing, so it reports column 0.
TEST(RecordReading, ErrorsCarryTheirPosition) {
    EXPECT_EQ(error_of<Vec>("[1,2]"), "invalid length 2, expected struct FixedVec3 with 3 elements at line 1 column 5");
    EXPECT_EQ(error_of<Vec>("{\n  \"x\": 1,\n  \"y\": true\n}"), "invalid type: boolean `true`, expected i32 at line 3 column 11");
    EXPECT_EQ(error_of<Vec>(""), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(error_of<Vec>("[1,2,3] x"), "trailing characters at line 1 column 9");
}

TEST(RecordReading, AliasedKeysFillTheSameField) {
    for (const char* text : {R"({"statusUrl":"a"})", R"({"status_url":"a"})", R"(["a"])"}) {
        auto r = from_json<Aliased>(text);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(r->status_url, "a");
    }
    // Both spellings fill one field, so using the two together counts as a duplicate, and the
    // message gives the main key whichever came first.
    EXPECT_EQ(error_text<Aliased>(R"({"status_url":"a","statusUrl":"b"})"), "duplicate field `statusUrl`");
    std::string out;
    ASSERT_TRUE(zorv_protocol::to_json(Aliased{"a"}, out));
    EXPECT_EQ(out, R"({"statusUrl":"a"})");
}

// The refusal covers one level only: the unknown w inside at is skipped, because Vec is not
// closed. An undeclared key is reported as soon as it is met, so extra is named even when it comes
// before the required id.
TEST(RecordReading, ClosedRecordsRefuseUndeclaredKeysAtTheirOwnLevel) {
    for (bool buffered : {false, true}) {
        EXPECT_EQ(error_text<Closed>(R"({"id":"a","at":null})", buffered), "<read>");
        EXPECT_EQ(error_text<Closed>(R"({"id":"a","at":{"x":1,"y":2,"z":3,"w":4}})", buffered), "<read>");
        EXPECT_EQ(error_text<Closed>(R"({"id":"a","extra":{"deep":[1]}})", buffered), "unknown field `extra`");
        EXPECT_EQ(error_text<Closed>(R"({"extra":1,"id":"a"})", buffered), "unknown field `extra`");
    }
}

TEST(ScalarReading, FloatsAndTextMaps) {
    auto f = from_json<float>("1.5");
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, 1.5f);
    EXPECT_EQ(*from_json<float>("-2"), -2.0f);
    // A number that fits a double but not a float becomes infinity instead of an error. Text
    // beyond the double range, such as 1e400, is refused as out of range.
    EXPECT_EQ(*from_json<float>("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*from_json<float>("-1e300"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(*from_json<double>("1e300"), 1e300);
    EXPECT_EQ(error_text<float>("\"1\""), "invalid type: string \"1\", expected f32");

    using Map = std::map<std::string, std::int32_t, std::less<>>;
    // For a repeated key a map keeps the last value, so b ends as 3. A record would refuse the
    // same text as a duplicate field.
    for (bool buffered : {false, true}) {
        auto m = buffered ? read_text_buffered<Map>(R"({"b":1,"a":2,"b":3})") : from_json<Map>(R"({"b":1,"a":2,"b":3})");
        ASSERT_TRUE(m);
        EXPECT_EQ(*m, (Map{{"a", 2}, {"b", 3}}));
    }
    EXPECT_EQ(error_text<Map>("[1]"), "invalid type: sequence, expected a map");
    EXPECT_EQ(zorv_protocol::json::dump(Map{{"a", 2}}), R"({"a":2})");
}

// The written form decides the kind before the target type is looked at. A whole number outside
// the target's range is an invalid value, as 65536 is for u16; 1.0, 1e2 and -0 are floating point
// and so an invalid type. A whole number too large for 64 bits also turns into floating point,
// which is why 18446744073709551616 is printed rounded.
TEST(ScalarReading, IntegersByTheirText) {
    struct Case {
        const char* text;
        const char* u16;
        const char* i64;
    };
    const Case cases[] = {
        {"0", "<read>", "<read>"},
        {"65535", "<read>", "<read>"},
        {"65536", "invalid value: integer `65536`, expected u16", "<read>"},
        {"-1", "invalid value: integer `-1`, expected u16", "<read>"},
        {"-0", "invalid type: floating point `-0.0`, expected u16", "invalid type: floating point `-0.0`, expected i64"},
        {"1.0", "invalid type: floating point `1.0`, expected u16", "invalid type: floating point `1.0`, expected i64"},
        {"1e2", "invalid type: floating point `100.0`, expected u16", "invalid type: floating point `100.0`, expected i64"},
        {"\"5\"", "invalid type: string \"5\", expected u16", "invalid type: string \"5\", expected i64"},
        {"true", "invalid type: boolean `true`, expected u16", "invalid type: boolean `true`, expected i64"},
        {"null", "invalid type: null, expected u16", "invalid type: null, expected i64"},
        {"[1]", "invalid type: sequence, expected u16", "invalid type: sequence, expected i64"},
        {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u16", "<read>"},
        {"-9223372036854775809", "invalid type: floating point `-9223372036854776000.0`, expected u16",
         "invalid type: floating point `-9223372036854776000.0`, expected i64"},
        {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u16",
         "invalid type: floating point `18446744073709552000.0`, expected i64"},
        {"01", "invalid number", "invalid number"},
        {"1.", "EOF while parsing a value", "EOF while parsing a value"},
        {"1e400", "number out of range", "number out of range"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text<std::uint16_t>(c.text), c.u16) << c.text;
        EXPECT_EQ(error_text<std::int64_t>(c.text), c.i64) << c.text;
    }
    // The edges of the range belong to it: -32768 is read as i16 and the next lower number is not.
    // Likewise the largest 64-bit unsigned number is still a whole number, one below the text that
    // turns into floating point above.
    EXPECT_EQ(error_text<std::int16_t>("-32768"), "<read>");
    EXPECT_EQ(error_text<std::int16_t>("-32769"), "invalid value: integer `-32769`, expected i16");
    EXPECT_EQ(error_text<std::uint64_t>("18446744073709551615"), "<read>");
    EXPECT_EQ(error_text<bool>("1"), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(error_text<bool>("\"true\""), "invalid type: string \"true\", expected a boolean");
}

// The raw literals keep their backslashes, so the JSON reader does the decoding, not the C++
// compiler. The surrogate pair d83d and de00 joins into one code point of four UTF-8 bytes. A
// leading half is refused both when the text ends after it and when another character follows,
// with different messages.
TEST(ScalarReading, Texts) {
    struct Case {
        const char* text;
        const char* read;   // decoded value, or nullptr when it fails
        const char* error;  // the syntax message
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xc3\xa9", nullptr},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80", nullptr},
        {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t", nullptr},
        {R"("")", "", nullptr},
        {"\"\xc3\xa9\"", "\xc3\xa9", nullptr},
        {"\"a\nb\"", nullptr, "control character (\\u0000-\\u001F) found while parsing a string"},
        {R"("\uD800")", nullptr, "unexpected end of hex escape"},
        {R"("\uD800\u0041")", nullptr, "lone leading surrogate in hex escape"},
        {R"("\uDC00")", nullptr, "lone leading surrogate in hex escape"},
        {R"("\x")", nullptr, "invalid escape"},
        {R"("\u12G4")", nullptr, "invalid escape"},
        {"\"\xff\"", nullptr, "invalid unicode code point"},
        {"\"\xed\xa0\x80\"", nullptr, "invalid unicode code point"},
        {"\"\xc0\xaf\"", nullptr, "invalid unicode code point"},
        {"\"abc", nullptr, "EOF while parsing a string"},
        {"\xff", nullptr, "expected value"},
    };
    for (const auto& c : cases) {
        auto r = from_json<std::string>(c.text);
        if (c.read) {
            ASSERT_TRUE(r) << c.text << ": " << r.error().message();
            EXPECT_EQ(*r, c.read);
        } else {
            ASSERT_FALSE(r) << c.text;
            // Malformed text must carry the syntax kind, so that callers can tell it from
            // well-formed text with the wrong content.
            EXPECT_EQ(r.error().kind, zorv_protocol::json::ErrorKind::syntax);
            EXPECT_EQ(r.error().text, c.error) << c.text;
        }
    }
}

// A word may also be written as an object with one key, whose value must be null. The buffered way
// is wider, taking {"green":{}} too. For numbers, null and badly sized objects the straight reader
// just says that a value was expected, while the buffered one names what it found.
TEST(WordReading, StringEnums) {
    const ErrorCase cases[] = {
        {R"("green")", "<read>", nullptr},
        {R"({"green":null})", "<read>", nullptr},
        {R"({"green":{}})", "invalid type: map, expected unit", "<read>"},
        {R"("Green")", "unknown variant `Green`, expected one of `red`, `green`, `blue_sky`", nullptr},
        {"1", "expected value", "invalid type: integer `1`, expected string or map"},
        {"null", "expected value", "invalid type: null, expected string or map"},
        {"{}", "expected value", "invalid value: map, expected map with a single key"},
        {R"({"green":null,"red":null})", "expected value", "invalid value: map, expected map with a single key"},
        {R"({"green":1})", "invalid type: integer `1`, expected unit", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text<Color>(c.text), c.straight) << c.text;
        EXPECT_EQ(error_text<Color>(c.text, true), c.buffered ? c.buffered : c.straight) << c.text << " (buffered)";
    }
}

// When the payload comes first it has to be held back until the tag says which type to read. The
// third text also puts the tag in its one-key form and mixes in unknown members, and all of them
// must give the same Sample.
TEST(TaggedEnumReading, TagAndPayloadInEitherOrderAndArrayFormReadEqual) {
    Signal expected{Sample{"a", std::nullopt, 2, 0, std::nullopt, Color::blue_sky}};
    for (const char* text : {
             R"({"type":"sample","payload":{"id":"a","count":2,"note":null}})",
             R"({"payload":{"id":"a","count":2,"note":null},"type":"sample"})",
             R"({"x":1,"payload":["a",null,2],"y":[{}],"type":{"sample":null},"z":null})",
             R"(["sample",["a",null,2]])",
         }) {
        for (bool buffered : {false, true}) {
            auto v = buffered ? read_text_buffered<Signal>(text) : from_json<Signal>(text);
            ASSERT_TRUE(v) << text << ": " << v.error().message();
            EXPECT_EQ(*v, expected) << text;
        }
    }
}

// Leaving out the payload is fine for world in the object form, but the array form needs both
// elements, so ["world"] fails. Array tags differ by route: straight from the text they must be
// strings, while a buffered value may give an index from 0 to 5. A repeated tag is reported as a
// duplicate even when the payload is missing too.
TEST(TaggedEnumReading, Errors) {
    const ErrorCase cases[] = {
        {"{}", "missing field `type`", nullptr},
        {R"({"payload":[1,2,3]})", "missing field `type`", nullptr},
        {R"({"other":1})", "missing field `type`", nullptr},
        {R"({"type":"point"})", "missing field `payload`", nullptr},
        {R"({"type":"point","payload":[1,2,3],"type":"point"})", "duplicate field `type`", nullptr},
        {R"({"type":"point","type":"point"})", "duplicate field `type`", nullptr},
        {R"({"payload":[1,2,3],"payload":[1,2,3],"type":"point"})", "duplicate field `payload`", nullptr},
        {R"({"type":"point","payload":[1,2,3],"payload":1})", "duplicate field `payload`", nullptr},
        {R"({"type":"Point","payload":[1,2,3]})",
         "unknown variant `Point`, expected one of `point`, `sample`, `world`, `aircraft`, `audience`, `any`",
         nullptr},
        {"[]", "invalid length 0, expected adjacently tagged enum Signal", nullptr},
        {R"(["point"])", "invalid length 1, expected adjacently tagged enum Signal", nullptr},
        {R"(["world"])", "invalid length 1, expected adjacently tagged enum Signal", nullptr},
        {R"(["point",[1,2,3],1])", "trailing characters", "invalid length 3, expected 2 elements in sequence"},
        {R"([0,[1,2,3]])", "invalid type: integer `0`, expected variant identifier", "<read>"},
        {R"([6,[1,2,3]])", "invalid type: integer `6`, expected variant identifier",
         "invalid value: integer `6`, expected variant index 0 <= i < 6"},
        {R"([{"point":null},[1,2,3]])", "invalid type: map, expected variant identifier", nullptr},
        {"null", "invalid type: null, expected adjacently tagged enum Signal", nullptr},
        {R"({"type":"world","payload":{}})", "invalid type: map, expected unit variant Signal::World", nullptr},
        {R"({"type":"world","payload":null})", "<read>", nullptr},
        {R"({"type":"world"})", "<read>", nullptr},
        {R"(["world",null])", "<read>", nullptr},
        {R"({"type":"aircraft","payload":["f1"]})", "invalid type: sequence, expected struct variant Signal::Aircraft",
         nullptr},
        {R"({"type":"aircraft","payload":{}})", "missing field `aircraft_id`", nullptr},
        {R"({"type":"aircraft","payload":{"aircraft_id":"f1"}})", "<read>", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text<Signal>(c.text), c.straight) << c.text;
        EXPECT_EQ(error_text<Signal>(c.text, true), c.buffered ? c.buffered : c.straight) << c.text << " (buffered)";
    }
    // The missing field is noticed at the closing brace, which is column 2.
    EXPECT_EQ(error_of<Signal>("{}"), "missing field `type` at line 1 column 2");
}

TEST(TaggedEnumReading, HeldBackPayloadAcceptsIndexTagsAndEmptyUnitObjects) {
    // Straight from the text, an enum's array-form tag must be a string...
    EXPECT_EQ(error_text<Outer>(R"({"type":"wrap","payload":{"inner":[0,[1,2,3]],"color":"red"}})"),
              "invalid type: integer `0`, expected variant identifier");
    // The color would be refused here as well, but inner comes first and stops the reading.
    EXPECT_EQ(error_text<Outer>(R"({"type":"wrap","payload":{"inner":[0,[1,2,3]],"color":{"red":{}}}})"),
              "invalid type: integer `0`, expected variant identifier");
    // ...but inside a payload that came before its tag it may be an index,
    // and a word's one-key object may hold {}.
    auto held = from_json<Outer>(R"({"payload":{"inner":[0,[1,2,3]],"color":{"green":{}}},"type":"wrap"})");
    // Index 0 picks point, so [0,[1,2,3]] becomes a Vec. The held-back payload follows the same
    // rules as a buffered value, although the outer text is read straight.
    ASSERT_TRUE(held) << held.error().message();
    EXPECT_EQ(*held, (Outer{Wrapper{Signal{Vec{1, 2, 3}}, Color::green}}));
    // A number stands for a word only in those two places.
    EXPECT_EQ(error_text<Outer>(R"({"payload":{"inner":[0,[1,2,3]],"color":1},"type":"wrap"})"),
              "invalid type: integer `1`, expected string or map");
    // An index is accepted in the array form only; under the key "type" the tag has to be a word.
    EXPECT_EQ(error_text<Outer>(R"({"payload":{"inner":{"type":0,"payload":[1,2,3]},"color":"red"},"type":"wrap"})"),
              "invalid type: integer `0`, expected string or map");
}

TEST(TaggedEnumReading, HeldBackPayloadIsCheckedWholeThenReadUnderTheHeldBackRules) {
    // Faults of the text are found when the payload is passed over, at their
    // own place, even in members that reading would skip; faults of the
    // content take the place reached after the tag.
    const std::pair<const char*, const char*> signals[] = {
        {R"({"payload":[1,2,],"type":"point"})", "trailing comma at line 1 column 17"},
        {R"({"payload":{"x":1,"y":2,"z":3,"w":1e999},"type":"point"})", "number out of range at line 1 column 39"},
        {R"({"payload":{"x":1,"y":2,"z":3,"w":"\ud800"},"type":"point"})",
         "unexpected end of hex escape at line 1 column 42"},
        {R"({"payload":[1,2,3,4],"type":"point"})", "invalid length 4, expected 3 elements in sequence at line 1 column 36"},
    };
    // The trailing comma is reported at its own bracket, column 17. The payload with four elements
    // is well-formed, so its fault shows up only once the tag is known, and its position is the
    // closing brace of the frame, column 36.
    for (const auto& [text, message] : signals) EXPECT_EQ(error_of<Signal>(text), message) << text;
    const std::pair<const char*, const char*> outers[] = {
        {R"({"payload":{"inner":[0,[1,2,3]],"color":{"zzz":null,"red":null}},"type":"wrap"})",
         "invalid value: map, expected map with a single key at line 1 column 79"},
        {R"({"payload":{"inner":[0,[1,2,3]],"color":{"zzz":{}}},"type":"wrap"})",
         "unknown variant `zzz`, expected one of `red`, `green`, `blue_sky` at line 1 column 66"},
        {R"({"payload":{"inner":[0,[1,2,3]],"color":{"red":[]}},"type":"wrap"})",
         "invalid type: sequence, expected unit at line 1 column 66"},
        {R"({"payload":{"inner":[-1,[1,2,3]],"color":"red"},"type":"wrap"})",
         "invalid type: integer `-1`, expected variant identifier at line 1 column 62"},
    };
    // An object with two keys is refused for its size before the unknown zzz is looked at; alone,
    // zzz is reported as an unknown variant. A negative number cannot be an index, so -1 gets the
    // same error as any wrong kind of tag.
    for (const auto& [text, message] : outers) EXPECT_EQ(error_of<Outer>(text), message) << text;
    // The same payload with its tag first skips the member it does not know.
    EXPECT_EQ(error_of<Signal>(R"({"type":"point","payload":{"x":1,"y":2,"z":3,"w":1e999}})"), "<read>");
}

// The tag may stand anywhere in the object, but must be the first element of an array, followed by
// the record's fields in order.
TEST(KindTaggedReading, FormsAndErrors) {
    auto side = from_json<Audience>(R"({"side_id":"b","kind":"side"})");
    ASSERT_TRUE(side) << side.error().message();
    EXPECT_EQ(*side, (Audience{SideAudience{"b"}}));
    auto side_array = from_json<Audience>(R"(["side","b"])");
    ASSERT_TRUE(side_array);
    EXPECT_EQ(*side_array, *side);
    auto global = from_json<Audience>(R"(["global"])");
    ASSERT_TRUE(global);
    EXPECT_EQ(*global, (Audience{GlobalAudience{}}));
    // In the object form side_id is merely an unknown member of the global record, so it is
    // skipped.
    auto ignoring = from_json<Audience>(R"({"kind":"global","side_id":"x","more":[1]})");
    ASSERT_TRUE(ignoring);

    // Lengths leave out the tag: ["side","b","c"] counts as 2 where 1 is expected. An empty array
    // is reported as a missing kind, not as a wrong length the way Signal does it. An index as tag
    // is accepted from a buffered value, where 1 means side.
    const ErrorCase cases[] = {
        {"[]", "missing field `kind`", nullptr},
        {"{}", "missing field `kind`", nullptr},
        {R"({"kind":"side"})", "missing field `side_id`", nullptr},
        {R"({"kind":"side","kind":"side","side_id":"b"})", "duplicate field `kind`", nullptr},
        {R"({"kind":"team"})", "unknown variant `team`, expected `global` or `side`", nullptr},
        {R"({"kind":1,"side_id":"b"})", "invalid type: integer `1`, expected variant identifier", "<read>"},
        {R"(["global",1])", "invalid length 1, expected 0 elements in sequence", nullptr},
        {R"(["side","b","c"])", "invalid length 2, expected 1 element in sequence", nullptr},
        {"7", "invalid type: integer `7`, expected internally tagged enum Audience", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text<Audience>(c.text), c.straight) << c.text;
        EXPECT_EQ(error_text<Audience>(c.text, true), c.buffered ? c.buffered : c.straight) << c.text << " (buffered)";
    }
}

// Depth counts the brackets, the innermost list being empty: 2 gives [[]].
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A list longer than list_counted_from takes the room for the rest of its
// elements at once, counted ahead: it ends holding exactly them (it never
// held itself twice while growing); a fault in the rest is still reported
// where it is.
TEST(ListReading, ALongListTakesTheRoomOfItsElementsAtOnce) {
    using Lists = std::vector<std::vector<Vec>>;
    // The sizes sit on both sides of the threshold, at it and just above it, so a change of the
    // comparison by one would show.
    const std::size_t counts[] = {3, json::list_counted_from, json::list_counted_from + 1, 5000};
    for (const std::size_t count : counts) {
        SCOPED_TRACE(count);
        std::string text = "[[";
        for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + std::string("[1,2,3]");
        text += "]]";
        auto read = from_json<Lists>(text);
        ASSERT_TRUE(read) << read.error().message();
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ((*read)[0].size(), count);
        // Up to the threshold the list may grow in the usual way and keep spare room, so its
        // capacity is left unchecked.
        if (count > json::list_counted_from) {
            EXPECT_EQ((*read)[0].capacity(), count);
        }
    }
    // The fault comes after 3000 good elements, and the message must be the one a short list would
    // give.
    std::string faulty = "[";
    for (std::size_t i = 0; i < 3000; ++i) faulty += "[1,2,3],";
    faulty += "[1,2,]]";
    EXPECT_EQ(error_text<std::vector<Vec>>(faulty), "trailing comma");
}

TEST(Nesting, LimitCountsEveryReadLevelIncludingHeldBackPayloads) {
    // The frame's object is level 1, so a payload of 126 arrays is level 127.
    for (bool payload_first : {false, true}) {
        // With the frame's own level, 126 arrays make 127 levels and pass, while 127 make 128 and
        // fail. Trying both orders shows that a held-back payload does not start counting again
        // from zero.
        for (int levels : {126, 127}) {
            std::string payload = nested_arrays(levels);
            std::string text = payload_first ? R"({"payload":)" + payload + R"(,"type":"any"})"
                                             : R"({"type":"any","payload":)" + payload + "}";
            auto r = from_json<Signal>(text);
            if (levels == 126) {
                EXPECT_TRUE(r) << r.error().message();
            } else {
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().text, "recursion limit exceeded");
            }
        }
    }
    // Without a frame the arrays have the whole limit to themselves: 127 are read and 128 are
    // refused.
    EXPECT_TRUE(from_json<zorv_protocol::json::Value>(nested_arrays(127)));
    EXPECT_EQ(error_text<zorv_protocol::json::Value>(nested_arrays(128)), "recursion limit exceeded");
}

// The level limit applies to what is read, not to what is skipped. A member that Vec does not know
// can be 100000 levels deep, so passing over it must not use call stack per level.
TEST(Nesting, UnknownMembersAreSkippedAtAnyDepthWithoutRecursion) {
    const int depth = 100000;
    std::string deep_object;
    for (int i = 0; i < depth; ++i) deep_object += R"({"k":)";
    deep_object += "null";
    deep_object += std::string(depth, '}');
    for (const std::string& junk : {nested_arrays(depth), deep_object}) {
        auto r = from_json<Vec>(R"({"x":1,"junk":)" + junk + R"(,"y":2,"z":3})");
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (Vec{1, 2, 3}));
    }
    // Skipping still checks the syntax, so unclosed or malformed content fails the whole read. The
    // wording is its own: [1,] gives "expected value" here, but "trailing comma" in a payload that
    // is held back.
    EXPECT_EQ(error_text<Vec>(R"({"x":1,"junk":)" + std::string(depth, '[')), "EOF while parsing a list");
    EXPECT_EQ(error_text<Vec>(R"({"x":1,"junk":[1,]})"), "expected value");
    EXPECT_EQ(error_text<Vec>(R"({"x":1,"junk":{"a":1,}})"), "key must be a string");
}

// An empty Written shows the rules apart: omitted and flag vanish, nulled is written as null, and
// number keeps its 0. Filled in, the fields all appear, in the order of the description.
TEST(Writing, CompactFieldOrderAndWrittenRules) {
    std::string out;
    ASSERT_TRUE(zorv_protocol::to_json(Written{}, out));
    EXPECT_EQ(out, R"({"nulled":null,"number":0})");
    out.clear();
    ASSERT_TRUE(zorv_protocol::to_json(Written{"a", "b", true, -7}, out));
    EXPECT_EQ(out, R"({"omitted":"a","nulled":"b","flag":true,"number":-7})");

    out.clear();
    ASSERT_TRUE(zorv_protocol::to_json(Signal{Vec{1, -2, 3}}, out));
    EXPECT_EQ(out, R"({"type":"point","payload":{"x":1,"y":-2,"z":3}})");
    out.clear();
    ASSERT_TRUE(zorv_protocol::to_json(Audience{SideAudience{"b"}}, out));
    EXPECT_EQ(out, R"({"kind":"side","side_id":"b"})");
    out.clear();
    // With no fields to follow, the tag is the whole object.
    ASSERT_TRUE(zorv_protocol::to_json(Audience{GlobalAudience{}}, out));
    EXPECT_EQ(out, R"({"kind":"global"})");
}

TEST(Writing, TextEscaping) {
    std::string out;
    ASSERT_TRUE(zorv_protocol::to_json(std::string("a\"\\\t\x01\x1f/\x7f\xc3\xa9\b\f\n\r"), out));
    EXPECT_EQ(out, "\"a\\\"\\\\\\t\\u0001\\u001f/\x7f\xc3\xa9\\b\\f\\n\\r\"");
    auto back = from_json<std::string>(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "a\"\\\t\x01\x1f/\x7f\xc3\xa9\b\f\n\r");

    std::string refused;
    // A C++ hex escape takes in as many hex digits as follow it, so the space after \xff also
    // keeps the b of "byte" out of the escape.
    auto r = zorv_protocol::to_json(std::string("bad \xff byte"), refused);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "text is not valid UTF-8");
}

// dump ignores the write rules, so the omitted optional appears as null and the flag as false,
// unlike in to_json. A unit alternative still has no payload member.
TEST(Dump, WritesEveryFieldInDeclarationOrder) {
    EXPECT_EQ(zorv_protocol::json::dump(Written{}), R"({"omitted":null,"nulled":null,"flag":false,"number":0})");
    EXPECT_EQ(zorv_protocol::json::dump(Signal{WorldSource{}}), R"({"type":"world"})");
}

}  // namespace
