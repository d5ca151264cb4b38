// The audio callback allocates nothing: every command kind is applied and
// every voice path mixed while this program counts the allocations made on
// the calling thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/zorv_client/audio/mixer_rig.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORV_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORV_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

#ifdef ZORV_COUNT_WITH_SANITIZER_HOOKS
// The sanitizer owns operator new; it reports every allocation to a hook.
#include <sanitizer/allocator_interface.h>

namespace {
void count_allocation(const volatile void*, std::size_t) {
    if (counting) ++allocations;
}
void ignore_free(const volatile void*) {}
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free);
}  // namespace
#else
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replacement pair is malloc and free; GCC cannot see that they match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

using namespace zorv_client::audio;
using zorv_client::audio_test::MixerRig;

TEST(MixerCallback, AllocatesNothing) {
    MixerRig rig({{"long", std::vector<float>(30000, 0.1f)}, {"short", std::vector<float>(300, 0.1f)}});
    std::vector<float> buffer(1024);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) rig.send(PlayOneShot{i % 2 ? "short" : "long", 0.1f});
        rig.send(StartLoop{"long", 0.2f, 0.01f, 0.02f, own_engine_channel});
        rig.send(StartLoop{"short", 0.2f, 0.0f, 0.0f, remote_engine_channel(2)});
        rig.send(StartLoop{"long", 0.2f, 0.0f, 0.05f, remote_engine_channel(2)});
        rig.send(PlayOnChannelReplacing{"short", 0.3f, bomb_fall_channel});
        rig.send(PlayOnChannelIfIdle{"short", 0.3f, wheel_squeak_channel});
        rig.send(PlayOneShot{"absent", 0.3f});
        rig.send(SetChannelTargets{0.5f, 1.7f, own_engine_channel});
        rig.send(SetPaused{round == 1});
        counting = true;
        for (int b = 0; b < 4; ++b) rig.mixer->callback(buffer);
        counting = false;
        rig.send(FadeOutChannel{0.01f, own_engine_channel});
        rig.send(StopChannel{remote_engine_channel(2)});
        counting = true;
        rig.mixer->callback(buffer);
        counting = false;
        EXPECT_EQ(allocations, 0) << "round " << round;
    }
    EXPECT_FALSE(rig.voices().empty());
    // The counter itself counts: the same rig allocates when asked to.
    counting = true;
    rig.send(PlayOneShot{"a key too long for the short string buffer", 0.1f});
    counting = false;
    EXPECT_GT(allocations, 0);
}

}  // namespace
