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
//     constexpr auto describe(json::Type<FeedClass>) {
//         return json::words("FeedClass", json::word<FeedClass::game>("game"),
//                            json::word<FeedClass::warning>("warning"));
//     }
//
// The readers (object and array form, straight and buffered), the compact
// writer and the debug dump are all derived from that description (codec.hpp);
// `for_each_field` walks it for anything else (hashes, comparisons).
// Mistakes a description can make are compile errors: a write option on a
// member of the wrong type, words out of order or not matching their
// alternatives.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorv_protocol::json {

template <class T>
struct Type {};

// How a record field may be absent when read.
enum class Presence : std::uint8_t {
    required,   // missing key: missing-field error
    optional,   // std::optional member; missing or null: none (the array form still needs its element)
    defaulted,  // missing key or a short array: the member of a default-constructed record
};

// How a field is written.
enum class Written : std::uint8_t { always, omitted_when_none, null_when_none, omitted_when_false };

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Whether an object key is a field's key or its alias (none when empty).
constexpr bool key_matches(std::string_view key, std::string_view alias, std::string_view k) {
    return k == key || (!alias.empty() && k == alias);
}

template <class Owner, class M>
struct Field {
    using owner_type = Owner;
    using member_type = M;
    std::string_view key;
    M Owner::*member;
    Presence presence;
    Written written;
    std::string_view alias{};  // a second spelling of the key, read only

    // Whether an object key names this field.
    constexpr bool matches(std::string_view k) const { return key_matches(key, alias, k); }
};

// Field options.

// A missing key (or a short array) reads as the member's value in a
// default-constructed record: `std::uint8_t level = 3;` reads 3.
struct DefaultedOption {};
inline constexpr DefaultedOption defaulted{};

struct AliasOption {
    std::string_view key;
};
// A second key that the reader takes for the field; both in one object count
// as a repeated field.
constexpr AliasOption alias(std::string_view key) { return {key}; }

template <Written W>
struct WrittenOption {};
// For std::optional members only.
inline constexpr WrittenOption<Written::omitted_when_none> omitted_when_none{};
inline constexpr WrittenOption<Written::null_when_none> null_when_none{};
// For bool members only.
inline constexpr WrittenOption<Written::omitted_when_false> omitted_when_false{};

namespace detail {
template <class O>
struct written_by : std::false_type {};
template <Written W>
struct written_by<WrittenOption<W>> : std::true_type {
    static constexpr Written value_written = W;
};
}  // namespace detail

// Whether option O may be given to a field whose member has type M.
template <class O, class M>
concept OptionFor = std::same_as<O, DefaultedOption> || std::same_as<O, AliasOption> ||
                    ((std::same_as<O, WrittenOption<Written::omitted_when_none>> ||
                      std::same_as<O, WrittenOption<Written::null_when_none>>) &&
                     is_optional<M>::value) ||
                    (std::same_as<O, WrittenOption<Written::omitted_when_false>> && std::same_as<M, bool>);

namespace detail {
template <class Owner, class M>
constexpr void apply_option(Field<Owner, M>& f, DefaultedOption) { f.presence = Presence::defaulted; }
template <class Owner, class M, Written W>
constexpr void apply_option(Field<Owner, M>& f, WrittenOption<W>) { f.written = W; }
template <class Owner, class M>
constexpr void apply_option(Field<Owner, M>& f, AliasOption a) { f.alias = a.key; }
}  // namespace detail

// A field: its key, its member and its options. An option that does not fit
// the member's type (`omitted_when_none` on a non-optional) does not compile,
// nor do two write rules on one field.
template <class Owner, class M, class... Options>
    requires(OptionFor<Options, M> && ...) && ((detail::written_by<Options>::value + ... + 0) <= 1)
constexpr Field<Owner, M> field(std::string_view key, M Owner::*member, Options... options) {
    Field<Owner, M> f{key, member, is_optional<M>::value ? Presence::optional : Presence::required, Written::always,
                      {}};
    (detail::apply_option(f, options), ...);
    return f;
}

// The fields of a record, in order. A plain aggregate of one slot per field
// rather than a std::tuple: descriptions sit in headers and are compiled in
// every file that includes them, and the tuple's constructor constraints
// cost more there than everything else the description does.
namespace detail {
template <std::size_t I, class F>
struct FieldSlot {
    F field;
};
template <class Indices, class... Fs>
struct FieldSlots;
template <std::size_t... Is, class... Fs>
struct FieldSlots<std::index_sequence<Is...>, Fs...> : FieldSlot<Is, Fs>... {
    constexpr FieldSlots(Fs... fields) : FieldSlot<Is, Fs>{fields}... {}

    // fn(field 0, field 1, ...).
    template <class Fn>
    constexpr decltype(auto) apply(Fn&& fn) const {
        return fn(static_cast<const FieldSlot<Is, Fs>&>(*this).field...);
    }
};
}  // namespace detail

template <class... Fs>
using FieldList = detail::FieldSlots<std::index_sequence_for<Fs...>, Fs...>;

// Field I of a field list.
template <std::size_t I, class F>
constexpr const F& field_at(const detail::FieldSlot<I, F>& slot) {
    return slot.field;
}

// A plain record; `struct_variant` records are the named-field payloads of a
// tagged union's alternative ("struct variant Union::Alternative").
template <class T, class... Fields>
struct RecordDesc {
    using type = T;
    static constexpr std::size_t size = sizeof...(Fields);
    std::string_view name;
    bool struct_variant;
    FieldList<Fields...> fields;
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

// A word paired with what it names: an enum value (`word<Color::red>("red")`),
// a variant's alternative type (`word<SideAudience>("side")`), or, where a
// variant holds one type several times, the alternative's position given as
// an enum value (`word<Change::member_left>("member_left")`).
template <auto V>
struct ValueWord {
    std::string_view text;
};
template <class A>
struct TypeWord {
    std::string_view text;
};
template <auto V>
    requires std::is_enum_v<decltype(V)>
constexpr ValueWord<V> word(std::string_view text) {
    return {text};
}
template <class A>
constexpr TypeWord<A> word(std::string_view text) {
    return {text};
}

namespace detail {
template <class W>
struct is_word : std::false_type {};
template <auto V>
struct is_word<ValueWord<V>> : std::true_type {};
template <class A>
struct is_word<TypeWord<A>> : std::true_type {};

template <class A, class V>
struct occurrences;
template <class A, class... Alts>
struct occurrences<A, std::variant<Alts...>> : std::integral_constant<std::size_t, (std::size_t{std::is_same_v<A, Alts>} + ... + 0)> {};

// Whether word W names alternative I of variant V.
template <class V, std::size_t I, class W>
inline constexpr bool names_alternative = false;
template <class V, std::size_t I, class A>
inline constexpr bool names_alternative<V, I, TypeWord<A>> =
    std::is_same_v<std::variant_alternative_t<I, V>, A> && occurrences<A, V>::value == 1;
template <class V, std::size_t I, auto X>
inline constexpr bool names_alternative<V, I, ValueWord<X>> = static_cast<std::size_t>(X) == I;

template <class V, class... W>
constexpr bool words_follow_alternatives() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (names_alternative<V, I, W> && ...);
    }(std::index_sequence_for<W...>{});
}

template <auto... X>
constexpr bool values_count_up() {
    std::size_t i = 0;
    return ((static_cast<std::size_t>(X) == i++) && ...);
}
}  // namespace detail

// A string enum: one word per value, in the order of the values 0..N-1 (a
// word out of order, or one for another enum, does not compile).
template <class E, std::size_t N>
struct WordsDesc {
    using type = E;
    std::string_view name;
    std::array<std::string_view, N> words;
};
template <auto V0, auto... V>
    requires std::is_enum_v<decltype(V0)> && (std::is_same_v<decltype(V), decltype(V0)> && ...) &&
             (detail::values_count_up<V0, V...>())
constexpr auto words(std::string_view name, ValueWord<V0> w0, ValueWord<V>... w) {
    return WordsDesc<decltype(V0), 1 + sizeof...(V)>{name, {w0.text, w.text...}};
}

// A closed set of alternatives held in a std::variant member, each paired
// with its word in the alternatives' order (checked when compiled). Tagged
// adjacently, by the keys "type" and "payload", or internally, by a "kind"
// key beside the alternative's own fields.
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

template <class V, class... W>
concept WordsForVariant = (detail::is_word<W>::value && ...) && (std::variant_size_v<V> == sizeof...(W)) &&
                          (detail::words_follow_alternatives<V, W...>());

template <class T, class V, class... W>
    requires WordsForVariant<V, W...>
constexpr auto tagged_union(std::string_view name, V T::*member, W... w) {
    return UnionDesc<T, V, sizeof...(W)>{name, member, {w.text...}};
}
// Each alternative is a described record.
template <class T, class V, class... W>
    requires WordsForVariant<V, W...>
constexpr auto kind_tagged(std::string_view name, V T::*member, W... w) {
    return KindDesc<T, V, sizeof...(W)>{name, member, {w.text...}};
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

namespace detail {
struct AnyMember {
    template <class M>
    operator M() const;  // never called: only counts initialisers
};
template <class T, std::size_t... I>
constexpr bool brace_initialisable(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyMember{})...}; };
}
template <class T, std::size_t N = 0>
consteval std::size_t aggregate_member_count() {
    if constexpr (brace_initialisable<T>(std::make_index_sequence<N + 1>{})) return aggregate_member_count<T, N + 1>();
    else return N;
}
}  // namespace detail

// Whether the description of an aggregate record names as many fields as the
// record has members, so that nothing walking the description misses one.
template <class T>
    requires DescribedRecord<T> && std::is_aggregate_v<T>
consteval bool describes_every_member() {
    return detail::aggregate_member_count<T>() == decltype(description<T>())::size;
}

// Calls f(key, member) for every field of a described record in the order
// of its description, whatever the format: readers, writers, hashes.
template <class T, class F>
    requires DescribedRecord<std::remove_const_t<T>>
constexpr void for_each_field(T& value, F&& f) {
    static constexpr auto desc = description<std::remove_const_t<T>>();
    desc.fields.apply([&](const auto&... field) { (f(field.key, value.*(field.member)), ...); });
}

}  // namespace zorv_protocol::json
