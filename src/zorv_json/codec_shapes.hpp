// What the reading and the writing of described values share: which
// containers a type is, and where a record's member lies.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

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

// The member may be one of a base of the record.
template <class T, class Owner, class M>
std::size_t member_offset(const T& record, M Owner::*member) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&(record.*member)) -
                                    reinterpret_cast<const char*>(&record));
}

}  // namespace detail

}  // namespace zorv_protocol::json
