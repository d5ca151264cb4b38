// A value held through an owning pointer, for a large alternative of a union
// that would otherwise size every other alternative. It behaves as the value
// does: a copy copies the value, == compares values; a move moves the
// pointer. Readers, writers and dumps see through it to the value.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zorv_protocol::json {

template <class T>
class Boxed {
public:
    Boxed() : value_(std::make_unique<T>()) {}
    Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: converts like the value
    Boxed(const Boxed& other) : value_(std::make_unique<T>(*other)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = std::make_unique<T>(*other);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    // A moved-from box is empty; only assigning to it or destroying it is
    // meaningful then.
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        if (!a.value_ || !b.value_) return a.value_ == b.value_;
        return *a.value_ == *b.value_;
    }

private:
    std::unique_ptr<T> value_;
};

template <class T>
struct is_boxed : std::false_type {};
template <class T>
struct is_boxed<Boxed<T>> : std::true_type {};

// A union's alternative as its value, through its box where it has one: for
// a visitor that treats boxed and plain alternatives alike.
template <class T>
const T& unboxed(const T& value) {
    return value;
}
template <class T>
const T& unboxed(const Boxed<T>& boxed) {
    return *boxed;
}

}  // namespace zorv_protocol::json
