#include "zorv_client/view3d/context/render_workers.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace zorv_client::view3d {

namespace {

// How long a worker polls for the next job before it sleeps: outside a
// held stretch briefly; held (a frame's 3D passes), long enough for the
// shortest serial steps between two jobs, and no longer. A polling worker
// slows the frame's thread through its serial passes (on a machine whose
// cores share their execution units or a virtual machine's host, as much
// as a sleeping one would cost to wake): measured on the demo's combat
// stretch at 1920x1440 on four render threads, polling 400 us held and
// 80 us otherwise took the serial passes' 99th percentile from about 0.7
// to 1.5-1.8 ms each, and 3 ms held to 3.5-4 ms; 60 us and 20 us keep them
// at their one-thread figures.
constexpr auto worker_poll = std::chrono::microseconds(20);
constexpr auto held_worker_poll = std::chrono::microseconds(60);
// How long the calling thread polls for the last items of its job before it
// sleeps: they are being drawn, so they rarely take longer.
constexpr auto caller_poll = std::chrono::microseconds(2000);

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Polls until done() or until `poll` has passed; returns whether done()
// held.
template <typename Done>
bool poll_until(std::chrono::microseconds poll, Done&& done) {
    const auto until = std::chrono::steady_clock::now() + poll;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            pause();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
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
    wake_sleepers();
    for (std::thread& worker : workers_) worker.join();
}

void RenderWorkers::wake_sleepers() {
    signal_.fetch_add(1, std::memory_order_seq_cst);
    // One sleeper is woken here and it wakes the others: the calling thread
    // pays for one wake, not one per worker.
    if (sleepers_.load(std::memory_order_seq_cst) != 0) signal_.notify_one();
}

void RenderWorkers::hold() {
    if (workers_.empty()) return;
    held_.store(true, std::memory_order_relaxed);
    wake_sleepers();
}

void RenderWorkers::release() { held_.store(false, std::memory_order_relaxed); }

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
        if (done_.fetch_add(1, std::memory_order_seq_cst) + 1 == items && caller_sleeps_.load(std::memory_order_seq_cst))
            done_.notify_one();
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
    generation_.store(generation, std::memory_order_seq_cst);
    wake_sleepers();
    take_items(generation, 0);
    const auto all = static_cast<std::uint32_t>(items);
    auto finished = [&] { return done_.load(std::memory_order_acquire) == all; };
    if (poll_until(caller_poll, finished)) return;
    // Asleep until the worker with the last item wakes it, having seen the
    // flag: the flag is set before the count is read once more.
    caller_sleeps_.store(true, std::memory_order_seq_cst);
    for (std::uint32_t now = done_.load(std::memory_order_seq_cst); now != all;
         now = done_.load(std::memory_order_seq_cst))
        done_.wait(now, std::memory_order_seq_cst);
    caller_sleeps_.store(false, std::memory_order_relaxed);
}

void RenderWorkers::work(std::size_t slot) {
    std::uint32_t seen = 0;
    auto new_job = [&] { return generation_.load(std::memory_order_acquire) != seen; };
    auto poll = [&] { return held_.load(std::memory_order_relaxed) ? held_worker_poll : worker_poll; };
    for (;;) {
        while (!poll_until(poll(), new_job)) {
            // Asleep until a job or a hold is signalled. The signal is read
            // before the job is looked for once more, so a job published
            // after that look changes the signal and the wait returns.
            const std::uint32_t signal = signal_.load(std::memory_order_seq_cst);
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            const bool slept = !new_job();
            if (slept) signal_.wait(signal, std::memory_order_seq_cst);
            if (sleepers_.fetch_sub(1, std::memory_order_seq_cst) > 1 && slept) signal_.notify_all();
        }
        seen = generation_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_relaxed)) return;
        take_items(seen, slot);
    }
}

}  // namespace zorv_client::view3d
