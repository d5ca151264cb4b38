// The writer and the dump derived from the descriptions of describe.hpp:
// compact JSON of any described value, each field by its Written rule, or
// every field for logs and the probe.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec_shapes.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/kept_list.hpp"
#include "zorv_json/number.hpp"
#include "zorv_json/value.hpp"
#include "zorv_json/writer.hpp"

namespace zorv_protocol::json {

// Dump writes every field (none as null, false as false); Write follows each
// field's Written rule.
enum class Mode : std::uint8_t { write, dump };

template <Mode M, class T>
void write_value(Writer& w, const T& v);

namespace detail {

// A record is written through a table of its fields too: each field's key,
// where its member lies, the function that writes a member of its type and,
// when writing (not dumping), the test that leaves the field out.
struct FieldWriteSlot {
    std::string_view key;
    std::size_t offset;
    bool (*omitted)(const void* member);  // null: always written
    void (*write)(Writer&, const void* member);
};

template <Mode M, class T>
void write_member(Writer& w, const void* member) {
    write_value<M>(w, *static_cast<const T*>(member));
}

template <class T>
bool is_none(const void* member) {
    return !*static_cast<const T*>(member);
}

template <Mode M, class T, class F>
FieldWriteSlot field_write_slot(const T& record, const F& f) {
    using MT = typename F::member_type;
    bool (*omitted)(const void*) = nullptr;
    if constexpr (M == Mode::write) {
        if constexpr (is_optional<MT>::value) {
            if (f.written == Written::omitted_when_none) omitted = &is_none<MT>;
        }
        if constexpr (std::same_as<MT, bool>) {
            if (f.written == Written::omitted_when_false) omitted = &is_none<MT>;
        }
    }
    return {f.key, member_offset(record, f.member), omitted, &write_member<M, MT>};
}

// The table is laid out from the first record written: the members lie at
// the same places in every record of a type.
template <Mode M, class T>
std::span<const FieldWriteSlot> record_write_table(const T& record) {
    static constexpr auto desc = description<T>();
    static const auto slots = desc.fields.apply([&](const auto&... f) {
        return std::array<FieldWriteSlot, sizeof...(f)>{field_write_slot<M>(record, f)...};
    });
    return slots;
}

inline void write_fields(Writer& w, const void* record, std::span<const FieldWriteSlot> fields) {
    const char* base = static_cast<const char*>(record);
    for (const FieldWriteSlot& f : fields) {
        if (f.omitted && f.omitted(base + f.offset)) continue;
        w.key(f.key);
        f.write(w, base + f.offset);
    }
}

}  // namespace detail

template <Mode M, class T>
void write_record_fields(Writer& w, const T& v) {
    detail::write_fields(w, &v, detail::record_write_table<M>(v));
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
    } else if constexpr (is_vector<T>::value || is_std_array<T>::value || is_kept_list<T>::value) {
        w.begin_array();
        for (const auto& item : v) write_value<M>(w, item);
        w.end_array();
    } else if constexpr (std::same_as<T, Value>) {
        w.value(v);
    } else if constexpr (DescribedRecord<T>) {
        w.begin_object();
        write_record_fields<M>(w, v);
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
            [&](const auto& alt) { write_record_fields<M>(w, alt); },
            variant);
        w.end_object();
    } else {
        static_assert(sizeof(T) == 0, "no JSON description for this type");
    }
}

// ------------------------------------------------------------ entry points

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
