// The render workers: threads that draw the strips of a 3D frame together
// with the thread that draws the frame. A job is a count of items (strips,
// or chunks of a triangle list); every thread takes the next item until
// none is left, and the call returns when all are done. Each thread has a
// slot number (0 for the calling thread), so that a job can keep what each
// thread gathers (statistics, scratch lists) apart and add it up
// afterwards.
//
// Workers poll briefly for the next job, then sleep until it comes; the
// caller wakes one sleeping worker (no call at all when none sleeps) and a
// worker woken from sleep wakes the others.
// hold() (at the start of a frame's 3D passes) wakes them, and until
// release() they poll longer, so that the short serial steps between two
// jobs find them awake; through a long serial pass they sleep, leaving
// the cores to the frame's thread. The call returns when the job's items are done,
// whether or not every worker has woken: a worker that comes late finds the
// job's tickets gone and waits for the next. The caller waits for the last
// items by polling, then sleeping. Workers only draw into the renderer's own
// buffers: they never touch the window library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorv_client/common/item_runner.hpp"

namespace zorv_client::view3d {

class RenderWorkers {
public:
    // `threads` threads draw in all, the calling thread among them: a
    // count of 1 (or 0) starts no thread and runs every job in the call.
    explicit RenderWorkers(std::size_t threads);
    ~RenderWorkers();
    RenderWorkers(const RenderWorkers&) = delete;
    RenderWorkers& operator=(const RenderWorkers&) = delete;

    // The threads that run jobs, the calling one included.
    std::size_t threads() const { return workers_.size() + 1; }

    // Wakes the workers and keeps them polling longer between jobs until
    // release().
    void hold();
    void release();
    // Workers asleep, or about to be.
    std::size_t sleeping() const { return sleepers_.load(std::memory_order_relaxed); }

    // Calls job(item, slot) once for every item in [0, items).
    template <typename Job>
    void run(std::size_t items, Job&& job) {
        auto call = [](void* object, std::size_t item, std::size_t slot) {
            (*static_cast<std::remove_reference_t<Job>*>(object))(item, slot);
        };
        dispatch(items, const_cast<void*>(static_cast<const void*>(&job)), call);
    }

private:
    using Call = void (*)(void*, std::size_t, std::size_t);
    void dispatch(std::size_t items, void* object, Call call);
    void dispatch_part(std::size_t first, std::size_t items, void* object, Call call);
    void work(std::size_t slot);
    void take_items(std::uint32_t generation, std::size_t slot);
    // Changes the signal and wakes the workers sleeping on it, if any.
    void wake_sleepers();

    std::vector<std::thread> workers_;
    // The job. The calling thread writes it only while no item is taken
    // and undone, between withdrawing the last job's tickets and publishing
    // the new ones; a worker reads the object and the call only once it
    // holds a ticket of the job.
    std::atomic<std::size_t> items_{0};
    std::size_t first_ = 0;  // the job's first item number
    void* object_ = nullptr;
    Call call_ = nullptr;
    // The next ticket: the job's generation in the high 32 bits, the next
    // item in the low 32. A ticket is taken by a compare-and-swap that
    // fails once another job's tickets are out, so that a late worker never
    // takes an item of a job it did not see.
    std::atomic<std::uint64_t> ticket_{0};
    // The generation of the last job.
    std::atomic<std::uint32_t> generation_{0};
    // Changed on every job and every hold; sleeping workers wait on it.
    std::atomic<std::uint32_t> signal_{0};
    // Workers asleep on the signal, or about to be.
    std::atomic<std::uint32_t> sleepers_{0};
    std::atomic<bool> held_{false};
    // Items of the current job done; the calling thread polls it, then
    // sleeps on it with caller_sleeps_ set.
    std::atomic<std::uint32_t> done_{0};
    std::atomic<bool> caller_sleeps_{false};
    std::atomic<bool> stopping_{false};
};

// Holds the workers (see hold) for its lifetime.
class HeldWorkers {
public:
    explicit HeldWorkers(RenderWorkers& workers) : workers_(workers) { workers_.hold(); }
    ~HeldWorkers() { workers_.release(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

private:
    RenderWorkers& workers_;
};

// Empties `stored` (one of a job's per-item lists) and calls fill(list) on
// it as a local of the calling thread, then puts it back, its storage kept
// for the next frame. The per-item lists' own headers lie side by side in
// their vector: filled in place, every push by one thread would move an
// end pointer on a cache line that other threads write too.
template <typename T, typename Fill>
void fill_item_list(std::vector<T>& stored, Fill&& fill) {
    std::vector<T> list = std::move(stored);
    list.clear();
    fill(list);
    stored = std::move(list);
}

// The render workers lent to work outside the 3D passes (the tactical
// map's terrain rows).
class RenderWorkersRunner final : public ItemRunner {
public:
    explicit RenderWorkersRunner(RenderWorkers& workers) : workers_(workers) {}

protected:
    void dispatch(std::size_t items, void* job, Call call) override {
        workers_.run(items, [&](std::size_t item, std::size_t) { call(job, item); });
    }

private:
    RenderWorkers& workers_;
};

}  // namespace zorv_client::view3d
