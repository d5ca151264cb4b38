// Readers derived from the descriptions of describe.hpp (the writer and the
// dump are in value_writing.hpp, which this header brings along).
//
// Reading is written once over a "source": TextReader reads straight from
// the text, HeldReader from the text of a payload that came before its tag,
// ValueReader from a value in memory (the fields of a record tagged by
// "kind"). They differ only where the sources themselves differ.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cmath>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "zorv_json/boxed.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/error.hpp"
#include "zorv_json/held_reader.hpp"
#include "zorv_json/kept_list.hpp"
#include "zorv_json/text_reader.hpp"
#include "zorv_json/value.hpp"
#include "zorv_json/value_reader.hpp"
#include "zorv_json/codec_shapes.hpp"
#include "zorv_json/value_writing.hpp"
#include "zorv_json/writer.hpp"

namespace zorv_protocol::json {

namespace detail {

// Calls f(integral_constant<I>) for the runtime index i < N.
template <std::size_t N, class F>
Result<void> with_index(std::size_t i, F&& f) {
    Result<void> r;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((i == I && (r = f(std::integral_constant<std::size_t, I>{}), true)) || ...);
    }(std::make_index_sequence<N>{});
    return r;
}

inline std::string prefixed(std::string_view prefix, std::string_view name) {
    std::string s(prefix);
    s += name;
    return s;
}

// Runs `body(cursor, consumed)` inside an array; on failure leaves the array
// and gives the error the source's position.
template <class Src, class Body>
Result<void> within_array(Src& src, Body&& body) {
    auto cursor = ZORV_TRY(src.enter_array());
    std::size_t consumed = 0;
    Result<void> r = body(cursor, consumed);
    if (!r) {
        src.abandon_array();
        return std::unexpected(src.fix(std::move(r.error())));
    }
    if (auto end = src.end_array(cursor, consumed); !end) return std::unexpected(src.fix(std::move(end.error())));
    return {};
}

template <class Src, class Body>
Result<void> within_object(Src& src, Body&& body) {
    auto cursor = ZORV_TRY(src.enter_object());
    Result<void> r = body(cursor);
    if (!r) {
        src.abandon_object();
        return std::unexpected(src.fix(std::move(r.error())));
    }
    if (auto end = src.end_object(cursor); !end) return std::unexpected(src.fix(std::move(end.error())));
    return {};
}

}  // namespace detail

template <class Src, class T>
Result<void> read_into(Src& src, T& out);

// ---------------------------------------------------------------- records
//
// A record is read through a table of its fields, made once per record type
// and source from its description: each field's keys and presence, where its
// member lies in the record, and the functions that read the member and
// give it its absent value. Those functions depend only on the member's
// type, and the walks over the table only on the source, so a record adds
// a table to the program, not a reader of its own.

namespace detail {

template <class Src>
struct FieldReadSlot {
    std::string_view key;
    std::string_view alias;
    Presence presence;
    std::size_t offset;  // of the member, in bytes from the record's start
    Result<void> (*read)(Src&, void* member);
    // The member's value when the field is absent (null for a required
    // field): none for an optional field, the member of the default record
    // (`default_member`) for a defaulted one.
    void (*absent)(void* member, const void* default_member);

    bool matches(std::string_view k) const { return key_matches(key, alias, k); }
};

template <class Src>
struct RecordReadTable {
    std::string_view name;
    bool struct_variant;
    bool closed;
    const void* defaults;  // a default-constructed record
    std::span<const FieldReadSlot<Src>> fields;
};

inline std::string record_text(std::string_view name, bool struct_variant) {
    return prefixed(struct_variant ? "struct variant " : "struct ", name);
}

inline std::string record_array_text(std::string_view name, bool struct_variant, std::size_t size) {
    std::string s = record_text(name, struct_variant);
    s += " with ";
    s += std::to_string(size);
    s += size == 1 ? " element" : " elements";
    return s;
}

template <class T>
const T& default_record() {
    static const T defaults{};
    return defaults;
}

template <class Src, class M>
Result<void> read_member(Src& src, void* member) {
    return read_into(src, *static_cast<M*>(member));
}

template <class M>
void set_none(void* member, const void*) {
    *static_cast<M*>(member) = M{};
}

template <class M>
void copy_default(void* member, const void* default_member) {
    *static_cast<M*>(member) = *static_cast<const M*>(default_member);
}

template <class Src, class T, class F>
FieldReadSlot<Src> field_read_slot(const F& f) {
    using M = typename F::member_type;
    void (*absent)(void*, const void*) = f.presence == Presence::optional    ? &set_none<M>
                                         : f.presence == Presence::defaulted ? &copy_default<M>
                                                                             : nullptr;
    return {f.key, f.alias, f.presence, member_offset(default_record<T>(), f.member), &read_member<Src, M>, absent};
}

template <class Src, class T>
const RecordReadTable<Src>& record_read_table() {
    static constexpr auto desc = description<T>();
    static_assert(decltype(desc)::size <= 64, "records hold at most 64 fields");
    static const auto slots = desc.fields.apply([](const auto&... f) {
        return std::array<FieldReadSlot<Src>, sizeof...(f)>{field_read_slot<Src, T>(f)...};
    });
    static const RecordReadTable<Src> table{desc.name, desc.struct_variant, desc.closed, &default_record<T>(), slots};
    return table;
}

// Gives an absent optional or defaulted field its value.
template <class Src>
void set_absent(const RecordReadTable<Src>& table, const FieldReadSlot<Src>& f, char* record) {
    f.absent(record + f.offset, static_cast<const char*>(table.defaults) + f.offset);
}

template <class Src>
Result<void> read_record_object(Src& src, void* out, const RecordReadTable<Src>& table) {
    char* record = static_cast<char*>(out);
    return within_object(src, [&](auto& cursor) -> Result<void> {
        const std::size_t size = table.fields.size();
        std::uint64_t seen = 0;
        std::size_t hint = 0;
        for (;;) {
            auto key = ZORV_TRY(src.next_key(cursor));
            if (!key) break;
            // Senders write keys in declaration order, so the field after
            // the previous one is tried first.
            std::size_t index = hint < size && table.fields[hint].matches(*key) ? hint : 0;
            while (index < size && !table.fields[index].matches(*key)) ++index;
            if (index == size) {
                if (table.closed) return std::unexpected(DecodeError::unknown_field(*key));
                ZORV_TRY(src.skip_value());
                continue;
            }
            hint = index + 1;
            const FieldReadSlot<Src>& f = table.fields[index];
            if (seen & (1ULL << index)) return std::unexpected(DecodeError::duplicate_field(f.key));
            seen |= 1ULL << index;
            ZORV_TRY(f.read(src, record + f.offset));
        }
        for (std::size_t i = 0; i < size; ++i) {
            if (seen & (1ULL << i)) continue;
            const FieldReadSlot<Src>& f = table.fields[i];
            if (f.presence == Presence::required) return std::unexpected(DecodeError::missing_field(f.key));
            set_absent(table, f, record);
        }
        return {};
    });
}

template <class Src>
Result<void> read_record_array(Src& src, void* out, const RecordReadTable<Src>& table) {
    char* record = static_cast<char*>(out);
    return within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
        const std::size_t size = table.fields.size();
        std::size_t i = 0;
        for (; i < size; ++i) {
            bool more = ZORV_TRY(src.next_element(cursor));
            if (!more) break;
            ++consumed;
            const FieldReadSlot<Src>& f = table.fields[i];
            ZORV_TRY(f.read(src, record + f.offset));
        }
        for (; i < size; ++i) {
            const FieldReadSlot<Src>& f = table.fields[i];
            if (f.presence != Presence::defaulted)
                return std::unexpected(
                    DecodeError::invalid_length(i, record_array_text(table.name, table.struct_variant, size)));
            set_absent(table, f, record);
        }
        return {};
    });
}

template <class Src>
Result<void> read_record(Src& src, void* out, const RecordReadTable<Src>& table) {
    Token token = ZORV_TRY(src.peek_value());
    if (token == Token::object) return read_record_object(src, out, table);
    if (token == Token::array) return read_record_array(src, out, table);
    return std::unexpected(src.invalid_type(record_text(table.name, table.struct_variant)));
}

}  // namespace detail

// Position of the field that an object key names, or the field count.
template <class T, class D = decltype(description<T>())>
std::size_t find_field(std::string_view key, std::size_t hint) {
    static constexpr auto keys = [] {
        std::array<std::pair<std::string_view, std::string_view>, D::size> k{};
        std::size_t i = 0;
        description<T>().fields.apply([&](const auto&... f) { ((k[i++] = {f.key, f.alias}), ...); });
        return k;
    }();
    auto matches = [&](std::size_t i) { return key_matches(keys[i].first, keys[i].second, key); };
    if (hint < D::size && matches(hint)) return hint;
    for (std::size_t i = 0; i < D::size; ++i)
        if (matches(i)) return i;
    return D::size;
}

// A record in object or array form.
template <class Src, class T>
Result<void> read_record(Src& src, T& out) {
    return detail::read_record(src, &out, detail::record_read_table<Src, T>());
}

// A struct variant's payload, in object form only.
template <class Src, class T>
Result<void> read_record_object(Src& src, T& out) {
    return detail::read_record_object(src, &out, detail::record_read_table<Src, T>());
}

// ------------------------------------------------------------- containers

// The elements a list reads before it counts the rest of them.
inline constexpr std::size_t list_counted_from = 1024;

template <class Src, class T>
Result<void> read_list(Src& src, std::vector<T>& out) {
    Token token = ZORV_TRY(src.peek_value());
    if (token != Token::array) return std::unexpected(src.invalid_type("a sequence"));
    out.clear();
    return detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
        for (;;) {
            // A long list takes room for the rest of its elements at once,
            // counted ahead when the source can, so that a list as long as a
            // whole frame never holds itself twice while it grows; a short
            // one grows as it reads.
            if constexpr (requires { src.elements_left(cursor); }) {
                if (out.size() == list_counted_from)
                    if (const std::optional<std::size_t> left = src.elements_left(cursor))
                        out.reserve(out.size() + *left);
            }
            bool more = ZORV_TRY(src.next_element(cursor));
            if (!more) return {};
            out.emplace_back();
            ++consumed;
            ZORV_TRY(read_into(src, out.back()));
        }
    });
}

namespace detail {

// Whether the source reads from a text it can show (its offset into it),
// rather than from a value in memory.
template <class Src>
concept TextSource = requires(const Src& src) {
    { src.text() } -> std::convertible_to<std::string_view>;
    { src.offset() } -> std::convertible_to<std::size_t>;
};

// An element passed over by a kept list, read again from its text under
// the rules its source read it by: straight, or those of a held-back value.
// One read from a value in memory was written out as text, and is read
// back into one.
template <class Src, class T>
bool read_again(std::string_view text, T& out) {
    if constexpr (!TextSource<Src>) {
        TextReader reader(text);
        Result<Value> value = reader.parse_value();
        if (!value) return false;
        ValueReader held(*value);
        return read_into(held, out).has_value();
    } else if constexpr (Src::buffered) {
        HeldReader reader(text);
        return read_into(reader, out).has_value();
    } else {
        TextReader reader(text);
        return read_into(reader, out).has_value();
    }
}

}  // namespace detail

// A list read element by element as a std::vector is (the same faults at
// the same places), each element kept or passed over by the list's rule.
template <class Src, class T, class Rule>
Result<void> read_kept_list(Src& src, KeptList<T, Rule>& out) {
    Token token = ZORV_TRY(src.peek_value());
    if (token != Token::array) return std::unexpected(src.invalid_type("a sequence"));
    typename KeptList<T, Rule>::Reading reading(out, &detail::read_again<Src, T>);
    ZORV_TRY(detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
        for (;;) {
            bool more = ZORV_TRY(src.next_element(cursor));
            if (!more) return {};
            ++consumed;
            if constexpr (!detail::TextSource<Src>) {
                const Value& element = src.current();
                ZORV_TRY(read_into(src, reading.next()));
                reading.take([&](std::string& text) {
                    Writer writer(text);
                    writer.value(element);
                });
            } else {
                const std::size_t start = src.offset();
                ZORV_TRY(read_into(src, reading.next()));
                reading.take([&](std::string& text) { text += src.text().substr(start, src.offset() - start); });
            }
        }
    }));
    reading.finish();
    return {};
}

template <class Src, class T, std::size_t N>
Result<void> read_fixed_array(Src& src, std::array<T, N>& out) {
    auto expected_text = [] { return "an array of length " + std::to_string(N); };
    Token token = ZORV_TRY(src.peek_value());
    if (token != Token::array) return std::unexpected(src.invalid_type(expected_text()));
    return detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
        for (std::size_t i = 0; i < N; ++i) {
            bool more = ZORV_TRY(src.next_element(cursor));
            if (!more) return std::unexpected(DecodeError::invalid_length(i, expected_text()));
            ++consumed;
            ZORV_TRY(read_into(src, out[i]));
        }
        return {};
    });
}

// Any JSON number as a float or double; beyond a float's range it becomes
// an infinity of its sign.
template <class Src, std::floating_point F>
Result<void> read_floating(Src& src, F& out) {
    Number n = ZORV_TRY(src.read_number(sizeof(F) == 4 ? "f32" : "f64"));
    double value = n.kind == Number::Kind::unsigned_int ? static_cast<double>(n.u)
                   : n.kind == Number::Kind::signed_int ? static_cast<double>(n.i)
                                                        : n.f;
    if constexpr (sizeof(F) < sizeof(double)) {
        if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<F>::max())) {
            out = std::copysign(std::numeric_limits<F>::infinity(), static_cast<F>(value < 0 ? -1 : 1));
            return {};
        }
    }
    out = static_cast<F>(value);
    return {};
}

// A JSON object as a map from member name to value; a repeated name keeps
// its later value.
template <class Src, class V>
Result<void> read_text_map(Src& src, std::map<std::string, V, std::less<>>& out) {
    Token token = ZORV_TRY(src.peek_value());
    if (token != Token::object) return std::unexpected(src.invalid_type("a map"));
    out.clear();
    return detail::within_object(src, [&](auto& cursor) -> Result<void> {
        for (;;) {
            auto key = ZORV_TRY(src.next_key(cursor));
            if (!key) return {};
            std::string name(*key);
            V value{};
            ZORV_TRY(read_into(src, value));
            out.insert_or_assign(std::move(name), std::move(value));
        }
    });
}

// ------------------------------------------------------------------ enums

template <class Src, class E>
Result<void> read_words(Src& src, E& out) {
    static constexpr auto desc = description<E>();
    std::size_t index = ZORV_TRY(src.read_word(desc.words));
    out = static_cast<E>(index);
    return {};
}

// The payload of alternative A of a tagged union.
template <class Src, class A>
Result<void> read_payload(Src& src, A& alt) {
    if constexpr (DescribedUnit<A>) {
        bool null = ZORV_TRY(src.take_null());
        if (!null) return std::unexpected(src.invalid_type(detail::prefixed("unit variant ", description<A>().name)));
        return {};
    } else if constexpr (DescribedRecord<A>) {
        static constexpr auto desc = description<A>();
        if constexpr (desc.struct_variant) {
            Token token = ZORV_TRY(src.peek_value());
            if (token != Token::object) return std::unexpected(src.invalid_type(detail::record_text(desc.name, true)));
            return read_record_object(src, alt);
        } else {
            return read_record(src, alt);
        }
    } else {
        return read_into(src, alt);
    }
}

namespace detail {

// A tagged union is read through a table of its alternatives too, made once
// per union and source: for each alternative, whether it is a unit and the
// functions that make it the variant's value, empty or read from the source
// or from a payload held back until the tag came (`Held`).
template <class Src, class Held>
struct UnionReadTable {
    std::string_view name;
    std::span<const std::string_view> words;
    std::span<const bool> unit;
    std::span<void (*const)(void* variant)> emplace;
    std::span<Result<void> (*const)(Src&, void* variant)> read;
    std::span<Result<void> (*const)(Held&, void* variant)> read_held;
};

// What holds a payload back: its place in the memory tree for a source
// that reads from one, the span of its checked text for the others.
template <class Src>
using HeldSource = std::conditional_t<std::same_as<Src, ValueReader>, ValueReader, HeldReader>;

template <class V, std::size_t I>
void emplace_alternative(void* variant) {
    static_cast<V*>(variant)->template emplace<I>();
}

template <class Src, class V, std::size_t I>
Result<void> read_alternative(Src& src, void* variant) {
    return read_payload(src, static_cast<V*>(variant)->template emplace<I>());
}

template <class Src, class T>
const UnionReadTable<Src, HeldSource<Src>>& union_read_table() {
    static constexpr auto desc = description<T>();
    using V = typename decltype(desc)::variant_type;
    using Held = HeldSource<Src>;
    static const auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        static constexpr std::array<bool, sizeof...(I)> unit{DescribedUnit<std::variant_alternative_t<I, V>>...};
        static constexpr std::array<void (*)(void*), sizeof...(I)> emplace{&emplace_alternative<V, I>...};
        static constexpr std::array<Result<void> (*)(Src&, void*), sizeof...(I)> read{&read_alternative<Src, V, I>...};
        static constexpr std::array<Result<void> (*)(Held&, void*), sizeof...(I)> read_held{
            &read_alternative<Held, V, I>...};
        return UnionReadTable<Src, Held>{desc.name, desc.words, unit, emplace, read, read_held};
    }(std::make_index_sequence<std::variant_size_v<V>>{});
    return table;
}

template <class Src, class Held>
Result<void> read_union(Src& src, void* variant, const UnionReadTable<Src, Held>& table) {
    auto text = [&] { return prefixed("adjacently tagged enum ", table.name); };
    Token token = ZORV_TRY(src.peek_value());
    if (token == Token::array) {
        return within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
            if (!ZORV_TRY(src.next_element(cursor))) return std::unexpected(DecodeError::invalid_length(0, text()));
            ++consumed;
            std::size_t index = ZORV_TRY(src.read_identifier(table.words));
            if (!ZORV_TRY(src.next_element(cursor))) return std::unexpected(DecodeError::invalid_length(1, text()));
            ++consumed;
            return table.read[index](src, variant);
        });
    }
    if (token != Token::object) return std::unexpected(src.invalid_type(text()));
    return within_object(src, [&](auto& cursor) -> Result<void> {
        enum class Key { type, payload, none };
        // The next "type" or "payload" key; other members are skipped.
        auto next_relevant = [&]() -> Result<Key> {
            for (;;) {
                auto key = ZORV_TRY(src.next_key(cursor));
                if (!key) return Key::none;
                if (*key == "type") return Key::type;
                if (*key == "payload") return Key::payload;
                ZORV_TRY(src.skip_value());
            }
        };
        auto expect_end = [&]() -> Result<void> {
            Key key = ZORV_TRY(next_relevant());
            if (key == Key::type) return std::unexpected(DecodeError::duplicate_field("type"));
            if (key == Key::payload) return std::unexpected(DecodeError::duplicate_field("payload"));
            return {};
        };
        Key first = ZORV_TRY(next_relevant());
        if (first == Key::none) return std::unexpected(DecodeError::missing_field("type"));
        if (first == Key::type) {
            std::size_t index = ZORV_TRY(src.read_word(table.words));
            Key second = ZORV_TRY(next_relevant());
            if (second == Key::type) return std::unexpected(DecodeError::duplicate_field("type"));
            if (second == Key::none) {
                if (!table.unit[index]) return std::unexpected(DecodeError::missing_field("payload"));
                table.emplace[index](variant);
                return {};
            }
            ZORV_TRY(table.read[index](src, variant));
            return expect_end();
        }
        // The payload came first: hold it back until the tag is known.
        auto read_held = [&](auto make_payload_reader) -> Result<void> {
            Key second = ZORV_TRY(next_relevant());
            if (second == Key::none) return std::unexpected(DecodeError::missing_field("type"));
            if (second == Key::payload) return std::unexpected(DecodeError::duplicate_field("payload"));
            std::size_t index = ZORV_TRY(src.read_word(table.words));
            Held payload = make_payload_reader();
            ZORV_TRY(table.read_held[index](payload, variant));
            return expect_end();
        };
        if constexpr (std::same_as<Src, ValueReader>) {
            const Value& held = src.current();
            return read_held([&] { return ValueReader(held); });
        } else {
            // Checked now, kept as the span of text it occupies, read from
            // there once the tag is known.
            std::size_t start = src.offset();
            ZORV_TRY(src.check_value());
            std::string_view held = src.text().substr(start, src.offset() - start);
            return read_held([&] { return HeldReader(held); });
        }
    });
}

}  // namespace detail

template <class Src, class T>
Result<void> read_union(Src& src, T& out) {
    static constexpr auto desc = description<T>();
    return detail::read_union(src, &(out.*(desc.member)), detail::union_read_table<Src, T>());
}

template <class Src, class T>
Result<void> read_kind_tagged(Src& src, T& out) {
    static constexpr auto desc = description<T>();
    using V = typename decltype(desc)::variant_type;
    V& variant = out.*(desc.member);
    Token token = ZORV_TRY(src.peek_value());
    std::optional<std::size_t> kind;
    Value rest;
    if (token == Token::object) {
        rest = Value::make_object();
        ZORV_TRY(detail::within_object(src, [&](auto& cursor) -> Result<void> {
            for (;;) {
                auto key = ZORV_TRY(src.next_key(cursor));
                if (!key) return {};
                if (*key == "kind") {
                    if (kind) return std::unexpected(DecodeError::duplicate_field("kind"));
                    kind = ZORV_TRY(src.read_identifier(desc.words));
                } else {
                    std::string name(*key);
                    Value v = ZORV_TRY(src.parse_value());
                    rest.members().emplace_back(std::move(name), std::move(v));
                }
            }
        }));
        if (!kind) return std::unexpected(src.fix(DecodeError::missing_field("kind")));
    } else if (token == Token::array) {
        rest = Value::make_array();
        ZORV_TRY(detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
            if (!ZORV_TRY(src.next_element(cursor))) return std::unexpected(DecodeError::missing_field("kind"));
            ++consumed;
            kind = ZORV_TRY(src.read_identifier(desc.words));
            for (;;) {
                if (!ZORV_TRY(src.next_element(cursor))) return {};
                ++consumed;
                rest.items().push_back(ZORV_TRY(src.parse_value()));
            }
        }));
    } else {
        return std::unexpected(src.invalid_type(detail::prefixed("internally tagged enum ", desc.name)));
    }
    ValueReader fields(rest);
    auto r = detail::with_index<std::variant_size_v<V>>(*kind, [&](auto i) -> Result<void> {
        auto& alt = variant.template emplace<decltype(i)::value>();
        return read_record(fields, alt);
    });
    if (!r) return std::unexpected(src.fix(std::move(r.error())));
    return {};
}

// ------------------------------------------------------------- dispatch

template <class Src, class T>
Result<void> read_into(Src& src, T& out) {
    if constexpr (Integer<T>) {
        return src.read_integer(out);
    } else if constexpr (std::same_as<T, bool>) {
        return src.read_bool(out);
    } else if constexpr (std::same_as<T, std::string>) {
        return src.read_string(out);
    } else if constexpr (std::floating_point<T>) {
        return read_floating(src, out);
    } else if constexpr (is_text_map<T>::value) {
        return read_text_map(src, out);
    } else if constexpr (is_optional<T>::value) {
        bool null = ZORV_TRY(src.take_null());
        if (null) {
            out.reset();
            return {};
        }
        return read_into(src, out.emplace());
    } else if constexpr (is_boxed<T>::value) {
        return read_into(src, *out);
    } else if constexpr (is_kept_list<T>::value) {
        return read_kept_list(src, out);
    } else if constexpr (is_vector<T>::value) {
        return read_list(src, out);
    } else if constexpr (is_std_array<T>::value) {
        return read_fixed_array(src, out);
    } else if constexpr (std::same_as<T, Value>) {
        out = ZORV_TRY(src.parse_value());
        return {};
    } else if constexpr (DescribedRecord<T>) {
        return read_record(src, out);
    } else if constexpr (DescribedWords<T>) {
        return read_words(src, out);
    } else if constexpr (DescribedUnion<T>) {
        return read_union(src, out);
    } else if constexpr (DescribedKind<T>) {
        return read_kind_tagged(src, out);
    } else if constexpr (DescribedText<T>) {
        std::string text;
        ZORV_TRY(src.read_string(text));
        out = description<T>().from_text(text);
        return {};
    } else {
        static_assert(sizeof(T) == 0, "no JSON description for this type");
    }
}

// ------------------------------------------------------------ entry points

// Reads one whole JSON text as a T, straight from the text.
template <class T>
Result<T> read_text(std::string_view text) {
    TextReader reader(text);
    T value{};
    ZORV_TRY(read_into(reader, value));
    ZORV_TRY(reader.finish());
    return value;
}

// Reads one whole JSON text as a T the way a payload that came before its
// tag is read: checked whole first, then read under the held-back rules.
template <class T>
Result<T> read_text_buffered(std::string_view text) {
    TextReader reader(text);
    ZORV_TRY(reader.check_value());
    ZORV_TRY(reader.finish());
    HeldReader held(text);
    T value{};
    if (auto r = read_into(held, value); !r) return std::unexpected(reader.fix(std::move(r.error())));
    return value;
}

}  // namespace zorv_protocol::json

// A record that many places read or write is compiled once. Its header says
// ZORV_JSON_EXTERN(T) right after the record's description, and one source
// file of its library says ZORV_JSON_INSTANTIATE(T); every other file that
// reads, writes or dumps a T (or a record holding one) then calls that one
// copy. Both are used at global scope with a fully qualified T.
#define ZORV_JSON_CODEC_INSTANCES(kind, T)                                                        \
    namespace zorv_protocol::json {                                                               \
    kind template Result<void> read_into<TextReader, T>(TextReader&, T&);                         \
    kind template Result<void> read_into<ValueReader, T>(ValueReader&, T&);                       \
    kind template Result<void> read_into<HeldReader, T>(HeldReader&, T&);                         \
    kind template void write_value<Mode::write, T>(Writer&, const T&);                            \
    kind template void write_value<Mode::dump, T>(Writer&, const T&);                             \
    }
#define ZORV_JSON_EXTERN(T) ZORV_JSON_CODEC_INSTANCES(extern, T)
#define ZORV_JSON_INSTANTIATE(T) ZORV_JSON_CODEC_INSTANCES(, T)
