// A list of a frame held only as far as the client can use it: its first
// elements that fit, up to a bound, and the count of all it was sent. A
// snapshot may name a million members in its 16 MiB, of which the session
// model keeps a few thousand; held whole, the list would take thirteen
// times its text.
//
// The list is read by the same element reader as a std::vector (codec.hpp):
// every element is read and checked, and fails the list as it would fail a
// vector. What is kept follows a rule that the list's type names:
//
//     struct KeepSides {
//         static constexpr std::size_t most = 64;
//         static bool fits(const Side& side) { return side.side_id.size() <= 128; }
//     };
//
// keeps the first `most` elements that fit, in their order, and counts the
// others. A rule that gives each element a key as well,
//
//         static std::string_view key(const Member& member) { return member.player_id; }
//
// keeps the elements that fit of the first `most` distinct keys among
// them, each key's last one at the place of its first (a later element of
// a kept key replaces it there, as a later record of an id replaces an
// earlier one). Every other element is passed over, but can still be
// found: its key's hash and its text, copied into one buffer of the list,
// are kept, and `last_of` reads it again from there.
//
// To its readers the list is a vector of the elements it keeps. Built in
// code (from a vector, or element by element) it keeps every element given
// it: the writers of the test server and the replay generators build lists
// far past any bound. Written or dumped, it gives the elements it keeps.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorv_protocol::json {

template <class Rule, class T>
concept KeepRule = requires(const T& item) {
    { Rule::most } -> std::convertible_to<std::size_t>;
    { Rule::fits(item) } -> std::same_as<bool>;
};

template <class Rule, class T>
concept KeyedKeepRule = KeepRule<Rule, T> && requires(const T& item) {
    { Rule::key(item) } -> std::convertible_to<std::string_view>;
};

namespace detail {

// The kept elements' positions by their keys, while a list is read: open
// addressing over the keys' hashes, each key compared whole on a match.
class KeptKeys {
public:
    // The position of `key` among the kept elements, whose keys `key_at`
    // gives by position.
    template <class KeyAt>
    std::optional<std::size_t> find(std::uint32_t hash, std::string_view key, KeyAt&& key_at) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return std::nullopt;
            const std::size_t position = static_cast<std::uint32_t>(slot) - 1;
            if (static_cast<std::uint32_t>(slot >> 32) == hash && key_at(position) == key) return position;
        }
    }

    // Notes a key not yet noted.
    void insert(std::uint32_t hash, std::size_t position) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        place(hash, position);
        ++used_;
    }

private:
    void place(std::uint32_t hash, std::size_t position) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = std::uint64_t{hash} << 32 | static_cast<std::uint32_t>(position + 1);
    }
    void grow() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(16, 2 * slots_.size()), 0);
        old.swap(slots_);
        for (const std::uint64_t slot : old)
            if (slot != 0) place(static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot) - 1);
    }

    std::vector<std::uint64_t> slots_;  // hash << 32 | position + 1; 0 when free
    std::size_t used_ = 0;
};

inline std::uint32_t key_hash(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

}  // namespace detail

template <class T, class Rule>
    requires KeepRule<Rule, T>
class KeptList {
public:
    using value_type = T;
    using rule_type = Rule;
    using size_type = std::size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    static constexpr bool keyed = KeyedKeepRule<Rule, T>;
    // Reads an element again from the text it was read from, as the list's
    // reader read it; whether it read.
    using ReadAgain = bool (*)(std::string_view text, T& out);

    KeptList() = default;
    // Every element, as built in code.
    KeptList(std::vector<T> whole) : kept_(std::move(whole)), sent_(kept_.size()) {}  // NOLINT: converts like a vector
    KeptList(std::initializer_list<T> whole) : KeptList(std::vector<T>(whole)) {}
    KeptList(const KeptList& other)
        : kept_(other.kept_),
          sent_(other.sent_),
          passed_(other.passed_ ? std::make_unique<PassedOver>(*other.passed_) : nullptr) {}
    KeptList(KeptList&&) noexcept = default;
    KeptList& operator=(const KeptList& other) {
        if (this != &other) *this = KeptList(other);
        return *this;
    }
    KeptList& operator=(KeptList&&) noexcept = default;
    ~KeptList() = default;

    // ---- the kept elements, as a vector's

    std::size_t size() const { return kept_.size(); }
    bool empty() const { return kept_.empty(); }
    std::size_t capacity() const { return kept_.capacity(); }
    T& operator[](std::size_t i) { return kept_[i]; }
    const T& operator[](std::size_t i) const { return kept_[i]; }
    T& at(std::size_t i) { return kept_.at(i); }
    const T& at(std::size_t i) const { return kept_.at(i); }
    T& front() { return kept_.front(); }
    const T& front() const { return kept_.front(); }
    T& back() { return kept_.back(); }
    const T& back() const { return kept_.back(); }
    iterator begin() { return kept_.begin(); }
    iterator end() { return kept_.end(); }
    const_iterator begin() const { return kept_.begin(); }
    const_iterator end() const { return kept_.end(); }
    const std::vector<T>& kept() const { return kept_; }

    // The kept elements, moved out; the list is left empty.
    std::vector<T> take_kept() {
        std::vector<T> kept = std::move(kept_);
        *this = KeptList();
        return kept;
    }

    // ---- what was sent

    // How many elements the list was sent: all it was read from, or built
    // with.
    std::size_t sent() const { return sent_; }
    // How many of them were passed over: neither kept nor replaced by a
    // later element of their key.
    std::size_t passed_over() const { return passed_ ? passed_->entries.size() : 0; }

    // The last element of `key` in the list as sent, kept or passed over;
    // none when no element has the key.
    std::optional<T> last_of(std::string_view key) const
        requires keyed
    {
        return last_where(key, [](const T&) { return true; });
    }
    // The same among the elements that the rule lets the list keep.
    std::optional<T> last_fitting(std::string_view key) const
        requires keyed
    {
        return last_where(key, [](const T& item) { return Rule::fits(item); });
    }

    // ---- built in code: each element given is kept, and counts as sent

    void push_back(T item) {
        kept_.push_back(std::move(item));
        ++sent_;
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        ++sent_;
        return kept_.emplace_back(std::forward<Args>(args)...);
    }
    void reserve(std::size_t n) { kept_.reserve(n); }
    // `n` elements, the first ones kept, default ones after them.
    void resize(std::size_t n) {
        std::vector<T> kept = take_kept();
        kept.resize(n);
        *this = KeptList(std::move(kept));
    }
    void clear() { *this = KeptList(); }
    // Lets go of the last kept element (a list let go of a step at a time,
    // release.hpp); what the list was sent is unchanged.
    void pop_back() {
        kept_.pop_back();
        if (passed_ && passed_->kept_after.size() > kept_.size()) passed_->kept_after.pop_back();
    }

    // Given a list holding copies of `whole`'s kept elements (copied one at
    // a time), what `whole` was sent and passed over besides.
    void copy_passed_over(const KeptList& whole) {
        sent_ = whole.sent_;
        passed_ = whole.passed_ ? std::make_unique<PassedOver>(*whole.passed_) : nullptr;
    }

    // ---- weighing (weigh.hpp)

    // The bytes the list asks of the allocator for what it passed over, a
    // block each: the block that holds it, its text, its entries and the
    // kept elements' places among them. None while nothing was.
    template <class BlockBytes>
    std::size_t passed_over_heap_bytes(BlockBytes block_bytes) const {
        if (!passed_) return 0;
        return block_bytes(sizeof(PassedOver)) + (passed_->text.capacity() > std::string().capacity()
                                                      ? block_bytes(passed_->text.capacity() + 1)
                                                      : 0) +
               block_bytes(passed_->entries.capacity() * sizeof(Entry)) +
               block_bytes(passed_->kept_after.capacity() * sizeof(std::uint32_t));
    }
    // The text of the elements passed over, one after the other.
    const std::string& passed_over_text() const {
        static const std::string none;
        return passed_ ? passed_->text : none;
    }

    friend bool operator==(const KeptList& a, const KeptList& b) {
        if (a.sent_ != b.sent_ || a.kept_ != b.kept_) return false;
        if (!a.passed_ || !b.passed_) return a.passed_ == b.passed_;
        return *a.passed_ == *b.passed_;
    }
    // A list equals a vector when it was sent those elements and keeps all.
    friend bool operator==(const KeptList& list, const std::vector<T>& whole) {
        return list.sent_ == whole.size() && list.kept_ == whole;
    }

    // Fills a list from the elements a reader reads in turn (codec.hpp):
    // each is read into `next()` and handed over with `take`.
    class Reading {
    public:
        // Empties the list; `read_again` reads the texts of the elements
        // passed over as the reader does.
        Reading(KeptList& list, ReadAgain read_again) : list_(list), read_again_(read_again) { list_ = KeptList(); }

        // Where the next element is read: in the list's room when it has
        // some, else apart.
        T& next() {
            std::vector<T>& kept = list_.kept_;
            in_room_ = kept.size() < kept.capacity() && kept.size() < Rule::most;
            if (in_room_) return kept.emplace_back();
            if (!spare_) spare_.emplace();
            return *spare_;
        }

        // The element just read into `next()`; `append_text(std::string&)`
        // appends the text it was read from, when it is passed over.
        template <class AppendText>
        void take(AppendText&& append_text) {
            ++list_.sent_;
            std::vector<T>& kept = list_.kept_;
            T& item = in_room_ ? kept.back() : *spare_;
            const std::size_t held = in_room_ ? kept.size() - 1 : kept.size();
            const bool fits = Rule::fits(item);
            if constexpr (keyed) {
                const std::string_view key = Rule::key(item);
                const std::uint32_t hash = detail::key_hash(key);
                const auto key_at = [&](std::size_t i) { return std::string_view(Rule::key(kept[i])); };
                const std::optional<std::size_t> at = fits ? keys_.find(hash, key, key_at) : std::nullopt;
                if (at) {
                    // The later element of a kept key, in its place.
                    using std::swap;
                    swap(kept[*at], item);
                    if (in_room_) kept.pop_back();
                    list_.mark_set(*at);
                } else if (fits && held < Rule::most) {
                    keep(item);
                    keys_.insert(hash, held);
                    list_.mark_set(held);
                } else {
                    if (in_room_) kept.pop_back();
                    list_.pass_over(hash, append_text, read_again_);
                }
            } else {
                (void)append_text;
                if (fits && held < Rule::most) keep(item);
                else if (in_room_) kept.pop_back();
            }
        }

        // After the last element: the list holds no more room for what it
        // passed over than it took.
        void finish() {
            if (!list_.passed_) return;
            list_.passed_->text.shrink_to_fit();
            list_.passed_->entries.shrink_to_fit();
            list_.passed_->kept_after.shrink_to_fit();
        }

    private:
        // Keeps the element read apart, taking room as a vector does but
        // never past the bound; one read in the list's room stays there.
        void keep(T& item) {
            if (in_room_) return;
            std::vector<T>& kept = list_.kept_;
            if (kept.size() == kept.capacity())
                kept.reserve(std::min<std::size_t>(Rule::most, std::max<std::size_t>(1, 2 * kept.capacity())));
            using std::swap;
            swap(kept.emplace_back(), item);
        }

        KeptList& list_;
        ReadAgain read_again_;
        detail::KeptKeys keys_;
        std::optional<T> spare_;  // where an element is read when the list has no room
        bool in_room_ = false;
    };

private:
    // One element passed over.
    struct Entry {
        std::uint32_t hash;   // of its key
        std::uint32_t bytes;  // of its text, which follows the text of the one before
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // What a list read holds of the elements it passed over, apart from the
    // list, which most lists never need.
    struct PassedOver {
        std::string text;
        std::vector<Entry> entries;
        // Per kept element, how many elements were passed over before it
        // was last set.
        std::vector<std::uint32_t> kept_after;
        ReadAgain read_again = nullptr;
        friend bool operator==(const PassedOver&, const PassedOver&) = default;
    };

    // Kept element `i` was just set.
    void mark_set(std::size_t i) {
        if (!passed_) return;  // before any was passed over: no order to tell
        const auto passed = static_cast<std::uint32_t>(passed_->entries.size());
        std::vector<std::uint32_t>& after = passed_->kept_after;
        if (i < after.size()) after[i] = passed;
        else after.push_back(passed);
    }
    // How many passed-over elements came before kept element `i` was last set.
    std::size_t kept_after(std::size_t i) const {
        return passed_ && i < passed_->kept_after.size() ? passed_->kept_after[i] : 0;
    }

    template <class AppendText>
    void pass_over(std::uint32_t hash, AppendText& append_text, ReadAgain read_again) {
        if (!passed_) {
            // The elements kept so far all came before.
            passed_ = std::make_unique<PassedOver>();
            passed_->kept_after.assign(kept_.size(), 0);
            passed_->read_again = read_again;
        }
        const std::size_t start = passed_->text.size();
        append_text(passed_->text);
        passed_->entries.push_back({hash, static_cast<std::uint32_t>(passed_->text.size() - start)});
    }

    // The last element of `key` that `accept`s, the kept one (if its key
    // was kept) and the passed-over ones taken in the order sent. `accept`
    // takes every element that fits: a kept element is then the last of its
    // key up to where it stands.
    template <class Accept>
    std::optional<T> last_where(std::string_view key, Accept accept) const {
        // A list built in code may hold a key more than once: its last.
        std::optional<std::size_t> held;
        for (std::size_t i = kept_.size(); i-- > 0;) {
            if (Rule::key(kept_[i]) == key && accept(kept_[i])) {
                held = i;
                break;
            }
        }
        if (passed_) {
            const std::size_t held_after = held ? kept_after(*held) : 0;
            const std::uint32_t hash = detail::key_hash(key);
            const std::string_view text = passed_->text;
            std::size_t end = text.size();
            for (std::size_t i = passed_->entries.size(); i-- > held_after;) {
                const Entry& entry = passed_->entries[i];
                end -= entry.bytes;
                if (entry.hash != hash) continue;
                T item{};
                // A text that read once reads again the same.
                if (!passed_->read_again(text.substr(end, entry.bytes), item)) continue;
                if (Rule::key(item) == key && accept(item)) return item;
            }
        }
        if (held) return kept_[*held];
        return std::nullopt;
    }

    std::vector<T> kept_;
    std::size_t sent_ = 0;
    std::unique_ptr<PassedOver> passed_;  // none while none was passed over
};

template <class T>
struct is_kept_list : std::false_type {};
template <class T, class Rule>
struct is_kept_list<KeptList<T, Rule>> : std::true_type {};

}  // namespace zorv_protocol::json
