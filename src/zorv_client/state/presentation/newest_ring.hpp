// The newest `Capacity` values of a sequence, oldest first: each value added
// past the capacity takes the place of the oldest. The values live in one
// heap block that grows (doubling) to the capacity and is then reused, so
// that a full ring adds a value without allocating.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace zorv_client::presentation {

template <class T, std::size_t Capacity>
class NewestRing {
public:
    static_assert(Capacity > 0);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const T& operator*() const { return (*ring_)[index_]; }
        const T* operator->() const { return &(*ring_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++index_;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        friend class NewestRing;
        const_iterator(const NewestRing* ring, std::size_t index) : ring_(ring), index_(index) {}
        const NewestRing* ring_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    // The k-th value, the oldest being the 0th.
    const T& operator[](std::size_t k) const {
        const std::size_t at = oldest_ + k;
        return slots_[at < slots_.size() ? at : at - slots_.size()];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[slots_.size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_.size()}; }

    // Adds `value` as the newest, in place of the oldest once full.
    void push_back(const T& value) {
        if (slots_.size() < Capacity) {
            slots_.push_back(value);
            return;
        }
        slots_[oldest_] = value;
        oldest_ = oldest_ + 1 == Capacity ? 0 : oldest_ + 1;
    }

    // Equal when they hold the same values in the same order, wherever each
    // starts in its block.
    friend bool operator==(const NewestRing& a, const NewestRing& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!(a[k] == b[k])) return false;
        return true;
    }

private:
    std::vector<T> slots_;
    std::size_t oldest_ = 0;  // where the oldest value is; 0 until the ring is full
};

}  // namespace zorv_client::presentation
