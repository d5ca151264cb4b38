// Declarative descriptions of records and enums. A type is described once,
// next to its definition, by an overload of `describe(json::Type<T>)` found
// by argument-dependent lookup:
//
//     constexpr auto describe(json::Type<FixedVec3>) {
//         return json::record("FixedVec3",
//                             json::field("x", &FixedVec3::x),
//                             json::field("y", &FixedVec3::y),
//                             json::field("z", &FixedVec3::z));
//     }
//
// The readers (object and array form, straight and buffered), the compact
// writer and the debug dump are all derived from that description (codec.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

namespace zorv_protocol::json {

template <class T>
struct Type {};

// How a record field may be absent when read.
enum class Presence : std::uint8_t {
    required,   // missing key: missing-field error
    optional,   // std::optional member; missing or null: none (the array form still needs its element)
    defaulted,  // missing key or a short array: the default
};

// How a field is written.
enum class Written : std::uint8_t { always, omitted_when_none, null_when_none, omitted_when_false };

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Owner, class M>
struct Field {
    using owner_type = Owner;
    using member_type = M;
    std::string_view key;
    M Owner::*member;
    Presence presence;
    Written written;
    M (*make_default)();  // nullptr: the value-initialised M
    std::string_view alias{};  // a second spelling of the key, read only

    // Whether an object key names this field.
    constexpr bool matches(std::string_view k) const { return k == key || (!alias.empty() && k == alias); }
};

// Field options.
struct DefaultedOption {};
inline constexpr DefaultedOption defaulted{};
template <class M>
struct DefaultToOption {
    M (*make)();
};
// A default other than the value-initialised one, e.g. a text.
template <class M>
constexpr DefaultToOption<M> default_to(M (*make)()) { return {make}; }
struct AliasOption {
    std::string_view key;
};
// A second key that the reader takes for the field; both in one object count
// as a repeated field.
constexpr AliasOption alias(std::string_view key) { return {key}; }
struct WrittenOption {
    Written written;
};
inline constexpr WrittenOption omitted_when_none{Written::omitted_when_none};
inline constexpr WrittenOption null_when_none{Written::null_when_none};
inline constexpr WrittenOption omitted_when_false{Written::omitted_when_false};

namespace detail {
template <class Owner, class M>
constexpr void apply_option(Field<Owner, M>& f, DefaultedOption) { f.presence = Presence::defaulted; }
template <class Owner, class M>
constexpr void apply_option(Field<Owner, M>& f, DefaultToOption<M> d) {
    f.presence = Presence::defaulted;
    f.make_default = d.make;
}
template <class Owner, class M>
constexpr void apply_option(Field<Owner, M>& f, WrittenOption w) { f.written = w.written; }
template <class Owner, class M>
constexpr void apply_option(Field<Owner, M>& f, AliasOption a) { f.alias = a.key; }
}  // namespace detail

template <class Owner, class M, class... Options>
constexpr Field<Owner, M> field(std::string_view key, M Owner::*member, Options... options) {
    Field<Owner, M> f{key, member, is_optional<M>::value ? Presence::optional : Presence::required, Written::always,
                      nullptr, {}};
    (detail::apply_option(f, options), ...);
    return f;
}

// A plain record; `struct_variant` records are the named-field payloads of a
// tagged union's alternative ("struct variant Union::Alternative").
template <class T, class... Fields>
struct RecordDesc {
    using type = T;
    static constexpr std::size_t size = sizeof...(Fields);
    std::string_view name;
    bool struct_variant;
    std::tuple<Fields...> fields;
    // A closed record refuses keys it does not declare; others skip them.
    bool closed = false;
};

template <class F0, class... Fields>
constexpr auto record(std::string_view name, F0 f0, Fields... fields) {
    using T = typename F0::owner_type;
    return RecordDesc<T, F0, Fields...>{name, false, {f0, fields...}, false};
}
template <class T>
constexpr auto empty_record(std::string_view name) {
    return RecordDesc<T>{name, false, {}, false};
}
template <class F0, class... Fields>
constexpr auto struct_variant(std::string_view name, F0 f0, Fields... fields) {
    using T = typename F0::owner_type;
    return RecordDesc<T, F0, Fields...>{name, true, {f0, fields...}, false};
}

// The record refuses undeclared keys instead of skipping them:
// `json::closed(json::record(...))`.
template <class T, class... Fields>
constexpr RecordDesc<T, Fields...> closed(RecordDesc<T, Fields...> desc) {
    desc.closed = true;
    return desc;
}

// A string enum: the enum's values are 0..N-1 in word order.
template <class E, std::size_t N>
struct WordsDesc {
    using type = E;
    std::string_view name;
    std::array<std::string_view, N> words;
};
template <class E, class... W>
constexpr auto words(std::string_view name, W... w) {
    return WordsDesc<E, sizeof...(W)>{name, {std::string_view(w)...}};
}

// A closed set of alternatives held in a std::variant member: alternative I
// has the word words[I]. Tagged adjacently, by the keys "type" and
// "payload", or internally, by a "kind" key beside the alternative's own
// fields.
enum class Tagging : std::uint8_t { adjacent, internal };

template <Tagging K, class T, class V, std::size_t N>
struct VariantDesc {
    using type = T;
    using variant_type = V;
    static constexpr Tagging tagging = K;
    std::string_view name;
    V T::*member;
    std::array<std::string_view, N> words;
};
template <class T, class V, std::size_t N>
using UnionDesc = VariantDesc<Tagging::adjacent, T, V, N>;
template <class T, class V, std::size_t N>
using KindDesc = VariantDesc<Tagging::internal, T, V, N>;

template <class T, class V, class... W>
constexpr auto tagged_union(std::string_view name, V T::*member, W... w) {
    static_assert(std::variant_size_v<V> == sizeof...(W), "one word per alternative");
    return UnionDesc<T, V, sizeof...(W)>{name, member, {std::string_view(w)...}};
}
// Each alternative is a described record.
template <class T, class V, class... W>
constexpr auto kind_tagged(std::string_view name, V T::*member, W... w) {
    static_assert(std::variant_size_v<V> == sizeof...(W), "one word per alternative");
    return KindDesc<T, V, sizeof...(W)>{name, member, {std::string_view(w)...}};
}

// An alternative without content ("unit variant Union::Alternative").
struct UnitDesc {
    std::string_view name;
};
constexpr UnitDesc unit_variant(std::string_view name) { return {name}; }

// A value read and written as a JSON string through two conversions, for
// types that keep any text (a closed set of words plus a catch-all).
template <class T>
struct TextDesc {
    using type = T;
    std::string_view name;
    T (*from_text)(std::string_view);
    std::string_view (*to_text)(const T&);
};
template <class T>
constexpr TextDesc<T> text_value(std::string_view name, T (*from_text)(std::string_view),
                                 std::string_view (*to_text)(const T&)) {
    return {name, from_text, to_text};
}

template <class T>
concept Described = requires { describe(Type<T>{}); };

template <class T>
constexpr auto description() {
    return describe(Type<T>{});
}

template <class D>
struct is_record_desc : std::false_type {};
template <class T, class... F>
struct is_record_desc<RecordDesc<T, F...>> : std::true_type {};
template <class D>
struct is_words_desc : std::false_type {};
template <class E, std::size_t N>
struct is_words_desc<WordsDesc<E, N>> : std::true_type {};
template <class D, Tagging K>
struct is_variant_desc : std::false_type {};
template <Tagging K, class T, class V, std::size_t N>
struct is_variant_desc<VariantDesc<K, T, V, N>, K> : std::true_type {};

template <class T>
concept DescribedRecord = Described<T> && is_record_desc<decltype(description<T>())>::value;
template <class T>
concept DescribedWords = Described<T> && is_words_desc<decltype(description<T>())>::value;
template <class T>
concept DescribedUnion = Described<T> && is_variant_desc<decltype(description<T>()), Tagging::adjacent>::value;
template <class T>
concept DescribedKind = Described<T> && is_variant_desc<decltype(description<T>()), Tagging::internal>::value;
template <class D>
struct is_text_desc : std::false_type {};
template <class T>
struct is_text_desc<TextDesc<T>> : std::true_type {};
template <class T>
concept DescribedText = Described<T> && is_text_desc<decltype(description<T>())>::value;
template <class T>
concept DescribedUnit = Described<T> && std::same_as<decltype(description<T>()), UnitDesc>;

}  // namespace zorv_protocol::json
