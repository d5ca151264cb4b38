/*
 * Converts held numbers to double, looks up object members and compares whole value trees.
 */
#include "zorv_json/value.hpp"

namespace zorv_protocol::json {

// Integers beyond 2^53 may be rounded, and a non-number gives 0.
double Value::as_number() const {
    switch (kind_) {
        case Kind::unsigned_int: return static_cast<double>(u_);
        case Kind::signed_int: return static_cast<double>(i_);
        case Kind::floating: return f_;
        default: return 0;
    }
}

// Scans in order, so the first of repeated keys wins; on a non-object the list is empty and the
// result is nullptr.
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : members_)
        if (k == key) return &v;
    return nullptr;
}

bool operator==(const Value& a, const Value& b) {
    // Unsigned 1 and floating 1.0 differ here, before any payload is compared.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Value::Kind::null: return true;
        case Value::Kind::boolean: return a.b_ == b.b_;
        case Value::Kind::unsigned_int: return a.u_ == b.u_;
        case Value::Kind::signed_int: return a.i_ == b.i_;
        case Value::Kind::floating: return a.f_ == b.f_;
        case Value::Kind::string: return a.s_ == b.s_;
        case Value::Kind::array: return a.items_ == b.items_;
        // Member order counts: {"a":1,"b":2} differs from {"b":2,"a":1}.
        case Value::Kind::object: return a.members_ == b.members_;
    }
    return false;
}

}  // namespace zorv_protocol::json
