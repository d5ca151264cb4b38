// A parsed JSON value held in memory: objects keep their members in order,
// repeated keys included. Used for payloads that arrive before their tag, for
// records tagged by "kind", and by readers of generic JSON documents.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorv_protocol::json {

class Value {
public:
    enum class Kind : std::uint8_t { null, boolean, unsigned_int, signed_int, floating, string, array, object };
    using Member = std::pair<std::string, Value>;

    Value() noexcept {}
    static Value make_null() { return Value(); }
    static Value make_bool(bool b) { Value v; v.kind_ = Kind::boolean; v.b_ = b; return v; }
    static Value make_unsigned(std::uint64_t u) { Value v; v.kind_ = Kind::unsigned_int; v.u_ = u; return v; }
    static Value make_signed(std::int64_t i) { Value v; v.kind_ = Kind::signed_int; v.i_ = i; return v; }
    static Value make_float(double f) { Value v; v.kind_ = Kind::floating; v.f_ = f; return v; }
    static Value make_string(std::string s) { Value v; v.kind_ = Kind::string; v.s_ = std::move(s); return v; }
    static Value make_array(std::vector<Value> items = {}) { Value v; v.kind_ = Kind::array; v.items_ = std::move(items); return v; }
    static Value make_object(std::vector<Member> members = {}) { Value v; v.kind_ = Kind::object; v.members_ = std::move(members); return v; }

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::null; }
    bool is_bool() const { return kind_ == Kind::boolean; }
    bool is_string() const { return kind_ == Kind::string; }
    bool is_array() const { return kind_ == Kind::array; }
    bool is_object() const { return kind_ == Kind::object; }
    bool is_number() const { return kind_ == Kind::unsigned_int || kind_ == Kind::signed_int || kind_ == Kind::floating; }
    bool is_integer() const { return kind_ == Kind::unsigned_int || kind_ == Kind::signed_int; }

    bool as_bool() const { return b_; }
    std::uint64_t as_unsigned() const { return u_; }
    std::int64_t as_signed() const { return i_; }
    double as_float() const { return f_; }
    // Any number as a double.
    double as_number() const;
    const std::string& as_string() const { return s_; }
    const std::vector<Value>& items() const { return items_; }
    std::vector<Value>& items() { return items_; }
    const std::vector<Member>& members() const { return members_; }
    std::vector<Member>& members() { return members_; }

    // The first member with this key, or nullptr.
    const Value* find(std::string_view key) const;

    // Structural equality; numbers compare by kind and value.
    friend bool operator==(const Value& a, const Value& b);

private:
    Kind kind_ = Kind::null;
    bool b_ = false;
    std::uint64_t u_ = 0;
    std::int64_t i_ = 0;
    double f_ = 0;
    std::string s_;
    std::vector<Value> items_;
    std::vector<Member> members_;
};

}  // namespace zorv_protocol::json
