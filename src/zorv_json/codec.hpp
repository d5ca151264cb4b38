// Readers, writer and dump derived from the descriptions of describe.hpp.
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
#include "zorv_json/text_reader.hpp"
#include "zorv_json/value.hpp"
#include "zorv_json/value_reader.hpp"
#include "zorv_json/writer.hpp"

namespace zorv_protocol::json {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_text_map : std::false_type {};
template <class V>
struct is_text_map<std::map<std::string, V, std::less<>>> : std::true_type {};
template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

namespace detail {

// Calls f(integral_constant<I>, field I) in order while it returns true.
template <class D, class F>
constexpr bool for_each_field_desc(const D& desc, F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (f(std::integral_constant<std::size_t, I>{}, field_at<I>(desc.fields)) && ...);
    }(std::make_index_sequence<D::size>{});
}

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

template <class D>
std::string record_text(const D& desc) {
    return prefixed(desc.struct_variant ? "struct variant " : "struct ", desc.name);
}

template <class D>
std::string record_array_text(const D& desc) {
    std::string s = record_text(desc);
    s += " with ";
    s += std::to_string(D::size);
    s += D::size == 1 ? " element" : " elements";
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

// The value of a field that is absent: none for an optional field, the
// member of a default-constructed record for a defaulted one.
template <class T, class F>
void set_default(T& out, const F& f) {
    if (f.presence == Presence::defaulted) {
        static const T defaults{};
        out.*(f.member) = defaults.*(f.member);
    } else {
        out.*(f.member) = typename F::member_type{};
    }
}

// Position of the field that an object key names, or D::size. Senders
// write keys in declaration order, so the field after the previous one is
// tried first.
template <class T, class D = decltype(description<T>())>
std::size_t find_field(std::string_view key, std::size_t hint) {
    static constexpr auto keys = [] {
        std::array<std::pair<std::string_view, std::string_view>, D::size> k{};
        std::size_t i = 0;
        description<T>().fields.apply([&](const auto&... f) { ((k[i++] = {f.key, f.alias}), ...); });
        return k;
    }();
    auto matches = [&](std::size_t i) { return keys[i].first == key || (!keys[i].second.empty() && keys[i].second == key); };
    if (hint < D::size && matches(hint)) return hint;
    for (std::size_t i = 0; i < D::size; ++i)
        if (matches(i)) return i;
    return D::size;
}

template <class Src, class T, class D>
Result<void> read_record_object(Src& src, T& out, const D& desc) {
    return detail::within_object(src, [&](auto& cursor) -> Result<void> {
        static_assert(D::size <= 64, "records hold at most 64 fields");
        static_assert(std::is_same_v<D, decltype(description<T>())>, "a record is read by its own description");
        std::uint64_t seen = 0;
        std::size_t hint = 0;
        for (;;) {
            auto key = ZORV_TRY(src.next_key(cursor));
            if (!key) break;
            std::size_t index = find_field<T>(*key, hint);
            if (index == D::size) {
                if (desc.closed) return std::unexpected(DecodeError::unknown_field(*key));
                ZORV_TRY(src.skip_value());
                continue;
            }
            hint = index + 1;
            ZORV_TRY(detail::with_index<D::size>(index, [&](auto i) -> Result<void> {
                constexpr std::size_t I = decltype(i)::value;
                const auto& f = field_at<I>(desc.fields);
                if (seen & (1ULL << I)) return std::unexpected(DecodeError::duplicate_field(f.key));
                seen |= 1ULL << I;
                return read_into(src, out.*(f.member));
            }));
        }
        Result<void> settled;
        detail::for_each_field_desc(desc, [&](auto index, const auto& f) {
            constexpr std::uint64_t bit = 1ULL << decltype(index)::value;
            if (seen & bit) return true;
            if (f.presence == Presence::required) {
                settled = std::unexpected(DecodeError::missing_field(f.key));
                return false;
            }
            set_default(out, f);
            return true;
        });
        return settled;
    });
}

template <class Src, class T, class D>
Result<void> read_record_array(Src& src, T& out, const D& desc) {
    return detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
        bool ended = false;
        Result<void> r;
        detail::for_each_field_desc(desc, [&](auto index, const auto& f) {
            if (!ended) {
                auto more = src.next_element(cursor);
                if (!more) {
                    r = std::unexpected(std::move(more.error()));
                    return false;
                }
                if (*more) {
                    ++consumed;
                    r = read_into(src, out.*(f.member));
                    return r.has_value();
                }
                ended = true;
            }
            if (f.presence != Presence::defaulted) {
                r = std::unexpected(DecodeError::invalid_length(decltype(index)::value, detail::record_array_text(desc)));
                return false;
            }
            set_default(out, f);
            return true;
        });
        return r;
    });
}

template <class Src, class T, class D>
Result<void> read_record(Src& src, T& out, const D& desc) {
    Token token = ZORV_TRY(src.peek_value());
    if (token == Token::object) return read_record_object(src, out, desc);
    if (token == Token::array) return read_record_array(src, out, desc);
    return std::unexpected(src.invalid_type(detail::record_text(desc)));
}

// ------------------------------------------------------------- containers

template <class Src, class T>
Result<void> read_list(Src& src, std::vector<T>& out) {
    Token token = ZORV_TRY(src.peek_value());
    if (token != Token::array) return std::unexpected(src.invalid_type("a sequence"));
    out.clear();
    return detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
        for (;;) {
            bool more = ZORV_TRY(src.next_element(cursor));
            if (!more) return {};
            out.emplace_back();
            ++consumed;
            ZORV_TRY(read_into(src, out.back()));
        }
    });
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
            if (token != Token::object) return std::unexpected(src.invalid_type(detail::record_text(desc)));
            return read_record_object(src, alt, desc);
        } else {
            return read_record(src, alt, desc);
        }
    } else {
        return read_into(src, alt);
    }
}

template <class Src, class V>
Result<void> read_alternative(Src& src, V& variant, std::size_t index) {
    return detail::with_index<std::variant_size_v<V>>(index, [&](auto i) -> Result<void> {
        auto& alt = variant.template emplace<decltype(i)::value>();
        return read_payload(src, alt);
    });
}

template <class V>
bool alternative_is_unit(std::size_t index) {
    bool unit = false;
    detail::with_index<std::variant_size_v<V>>(index, [&](auto i) -> Result<void> {
        unit = DescribedUnit<std::variant_alternative_t<decltype(i)::value, V>>;
        return {};
    });
    return unit;
}

template <class V>
Result<void> read_alternative_unit(V& variant, std::size_t index) {
    return detail::with_index<std::variant_size_v<V>>(index, [&](auto i) -> Result<void> {
        variant.template emplace<decltype(i)::value>();
        return {};
    });
}

template <class Src, class T>
Result<void> read_union(Src& src, T& out) {
    static constexpr auto desc = description<T>();
    using V = typename decltype(desc)::variant_type;
    V& variant = out.*(desc.member);
    auto text = [] { return detail::prefixed("adjacently tagged enum ", desc.name); };
    Token token = ZORV_TRY(src.peek_value());
    if (token == Token::array) {
        return detail::within_array(src, [&](auto& cursor, std::size_t& consumed) -> Result<void> {
            if (!ZORV_TRY(src.next_element(cursor))) return std::unexpected(DecodeError::invalid_length(0, text()));
            ++consumed;
            std::size_t index = ZORV_TRY(src.read_identifier(desc.words));
            if (!ZORV_TRY(src.next_element(cursor))) return std::unexpected(DecodeError::invalid_length(1, text()));
            ++consumed;
            return read_alternative(src, variant, index);
        });
    }
    if (token != Token::object) return std::unexpected(src.invalid_type(text()));
    return detail::within_object(src, [&](auto& cursor) -> Result<void> {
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
            std::size_t index = ZORV_TRY(src.read_word(desc.words));
            Key second = ZORV_TRY(next_relevant());
            if (second == Key::type) return std::unexpected(DecodeError::duplicate_field("type"));
            if (second == Key::none) {
                if (!alternative_is_unit<V>(index)) return std::unexpected(DecodeError::missing_field("payload"));
                return read_alternative_unit(variant, index);
            }
            ZORV_TRY(read_alternative(src, variant, index));
            return expect_end();
        }
        // The payload came first: hold it back until the tag is known.
        auto read_held = [&](auto make_payload_reader) -> Result<void> {
            Key second = ZORV_TRY(next_relevant());
            if (second == Key::none) return std::unexpected(DecodeError::missing_field("type"));
            if (second == Key::payload) return std::unexpected(DecodeError::duplicate_field("payload"));
            std::size_t index = ZORV_TRY(src.read_word(desc.words));
            auto payload = make_payload_reader();
            ZORV_TRY(read_alternative(payload, variant, index));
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
        return read_record(fields, alt, description<std::remove_cvref_t<decltype(alt)>>());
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
    } else if constexpr (is_vector<T>::value) {
        return read_list(src, out);
    } else if constexpr (is_std_array<T>::value) {
        return read_fixed_array(src, out);
    } else if constexpr (std::same_as<T, Value>) {
        out = ZORV_TRY(src.parse_value());
        return {};
    } else if constexpr (DescribedRecord<T>) {
        static constexpr auto desc = description<T>();
        return read_record(src, out, desc);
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

// ---------------------------------------------------------------- writing

// Dump writes every field (none as null, false as false); Write follows each
// field's Written rule.
enum class Mode : std::uint8_t { write, dump };

template <Mode M, class T>
void write_value(Writer& w, const T& v);

template <Mode M, class T, class D>
void write_record_fields(Writer& w, const T& v, const D& desc) {
    detail::for_each_field_desc(desc, [&](auto, const auto& f) {
        const auto& member = v.*(f.member);
        using MT = std::remove_cvref_t<decltype(member)>;
        if constexpr (M == Mode::write) {
            if constexpr (is_optional<MT>::value) {
                if (!member && f.written == Written::omitted_when_none) return true;
            }
            if constexpr (std::same_as<MT, bool>) {
                if (!member && f.written == Written::omitted_when_false) return true;
            }
        }
        w.key(f.key);
        write_value<M>(w, member);
        return true;
    });
}

template <Mode M, class T>
void write_value(Writer& w, const T& v) {
    if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>) w.signed_value(v);
        else w.unsigned_value(v);
    } else if constexpr (std::same_as<T, bool>) {
        w.bool_value(v);
    } else if constexpr (std::same_as<T, std::string>) {
        w.string_value(v);
    } else if constexpr (std::floating_point<T>) {
        w.float_value(static_cast<double>(v));
    } else if constexpr (is_text_map<T>::value) {
        w.begin_object();
        for (const auto& [key, item] : v) {
            w.key(key);
            write_value<M>(w, item);
        }
        w.end_object();
    } else if constexpr (is_optional<T>::value) {
        if (v) write_value<M>(w, *v);
        else w.null_value();
    } else if constexpr (is_boxed<T>::value) {
        write_value<M>(w, *v);
    } else if constexpr (is_vector<T>::value || is_std_array<T>::value) {
        w.begin_array();
        for (const auto& item : v) write_value<M>(w, item);
        w.end_array();
    } else if constexpr (std::same_as<T, Value>) {
        w.value(v);
    } else if constexpr (DescribedRecord<T>) {
        w.begin_object();
        write_record_fields<M>(w, v, description<T>());
        w.end_object();
    } else if constexpr (DescribedWords<T>) {
        w.string_value(description<T>().words[static_cast<std::size_t>(v)]);
    } else if constexpr (DescribedUnit<T>) {
        w.null_value();
    } else if constexpr (DescribedText<T>) {
        w.string_value(description<T>().to_text(v));
    } else if constexpr (DescribedUnion<T>) {
        static constexpr auto desc = description<T>();
        const auto& variant = v.*(desc.member);
        w.begin_object();
        w.key("type");
        w.string_value(desc.words[variant.index()]);
        std::visit(
            [&](const auto& alt) {
                if constexpr (!DescribedUnit<std::remove_cvref_t<decltype(alt)>>) {
                    w.key("payload");
                    write_value<M>(w, alt);
                }
            },
            variant);
        w.end_object();
    } else if constexpr (DescribedKind<T>) {
        static constexpr auto desc = description<T>();
        const auto& variant = v.*(desc.member);
        w.begin_object();
        w.key("kind");
        w.string_value(desc.words[variant.index()]);
        std::visit(
            [&](const auto& alt) { write_record_fields<M>(w, alt, description<std::remove_cvref_t<decltype(alt)>>()); },
            variant);
        w.end_object();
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

// Appends the compact JSON of `value` to `out`; fails for texts that are not
// valid UTF-8, leaving `out` unusable.
template <class T>
std::expected<void, std::string> write(const T& value, std::string& out) {
    Writer w(out);
    write_value<Mode::write>(w, value);
    if (w.failed()) return std::unexpected(*w.error());
    return {};
}

// Every field in declaration order, as compact JSON, for logs and the probe.
template <class T>
std::string dump(const T& value) {
    std::string out;
    Writer w(out);
    write_value<Mode::dump>(w, value);
    return out;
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
