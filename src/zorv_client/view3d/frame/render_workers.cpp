#include "zorv_client/view3d/frame/render_workers.hpp"

#include <algorithm>
#include <limits>

namespace zorv_client::view3d {

namespace {

// How long a thread polls before it sleeps: a few tens of microseconds,
// about the time between two jobs of one frame, far less than the frame.
constexpr int spins_before_sleep = 4000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

struct Changed {
    std::uint32_t value;
    bool slept;  // the change came while the thread slept
};

// Waits until `value` no longer holds `old`: polls, then sleeps.
Changed wait_for_change(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    for (int i = 0; i < spins_before_sleep; ++i) {
        const std::uint32_t now = value.load(std::memory_order_acquire);
        if (now != old) return {now, false};
        pause();
    }
    for (;;) {
        value.wait(old, std::memory_order_acquire);
        const std::uint32_t now = value.load(std::memory_order_acquire);
        if (now != old) return {now, true};
    }
}

constexpr std::uint64_t ticket_of(std::uint32_t generation, std::uint32_t item) {
    return (std::uint64_t{generation} << 32) | item;
}

}  // namespace

RenderWorkers::RenderWorkers(std::size_t threads) {
    const std::size_t others = threads > 1 ? threads - 1 : 0;
    workers_.reserve(others);
    for (std::size_t slot = 1; slot <= others; ++slot) workers_.emplace_back([this, slot] { work(slot); });
}

RenderWorkers::~RenderWorkers() {
    stopping_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void RenderWorkers::take_items(std::uint32_t generation, std::size_t slot) {
    std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
    for (;;) {
        if (ticket >> 32 != generation) return;
        const auto item = static_cast<std::uint32_t>(ticket);
        // A count read after the withdrawal of this ticket's job fails the
        // swap below.
        const std::size_t items = items_.load(std::memory_order_acquire);
        if (item >= items) return;
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        call_(object_, first_ + item, slot);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == items) done_.notify_one();
        ticket = ticket_.load(std::memory_order_acquire);
    }
}

void RenderWorkers::dispatch(std::size_t items, void* object, Call call) {
    if (workers_.empty() || items <= 1) {
        for (std::size_t item = 0; item < items; ++item) call(object, item, 0);
        return;
    }
    // A ticket numbers items in 32 bits: more are handed out in parts.
    constexpr std::size_t part = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t first = 0; first < items; first += part) dispatch_part(first, std::min(part, items - first), object, call);
}

void RenderWorkers::dispatch_part(std::size_t first, std::size_t items, void* object, Call call) {
    // Every item of the last job is done, but a late worker may still read
    // its last ticket: the tickets are withdrawn first, so that no worker
    // takes one against the new count while the job is written.
    const std::uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    ticket_.store(ticket_of(generation, std::numeric_limits<std::uint32_t>::max()), std::memory_order_relaxed);
    items_.store(items, std::memory_order_release);
    first_ = first;
    object_ = object;
    call_ = call;
    done_.store(0, std::memory_order_relaxed);
    ticket_.store(ticket_of(generation, 0), std::memory_order_release);
    generation_.store(generation, std::memory_order_release);
    // One sleeping worker is woken here and it wakes the others: the calling
    // thread starts on its items after one wake, not one per worker.
    generation_.notify_one();
    take_items(generation, 0);
    const auto all = static_cast<std::uint32_t>(items);
    for (std::uint32_t now = done_.load(std::memory_order_acquire); now != all;)
        now = wait_for_change(done_, now).value;
}

void RenderWorkers::work(std::size_t slot) {
    std::uint32_t seen = 0;
    for (;;) {
        const Changed job = wait_for_change(generation_, seen);
        seen = job.value;
        if (job.slept) generation_.notify_all();
        if (stopping_.load(std::memory_order_relaxed)) return;
        take_items(seen, slot);
    }
}

}  // namespace zorv_client::view3d
