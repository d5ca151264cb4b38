#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "zorv_client/view3d/context/render_threads.hpp"

namespace zorv_client::view3d {
namespace {

TEST(RenderThreads, TheDefaultLeavesOneCoreAndTakesAtMostFour) {
    struct Case {
        std::size_t cores;
        std::size_t threads;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {8, 4}, {64, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cores);
        EXPECT_EQ(default_render_threads(c.cores), c.threads);
    }
}

TEST(RenderThreads, TheVariableWinsWhenItIsACountFromOne) {
    struct Case {
        std::optional<std::string> value;
        std::size_t threads;  // on a machine of 8 cores
    };
    const Case cases[] = {
        {std::nullopt, 4},
        {"1", 1},
        {"2", 2},
        {"+3", 3},
        {"7", 7},
        {"64", 64},
        {"65", 64},
        {"18446744073709551615", 64},
        // Not a count from 1: the default.
        {"0", 4},
        {"", 4},
        {" 2", 4},
        {"2 ", 4},
        {"-1", 4},
        {"two", 4},
        {"18446744073709551616", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        std::map<std::string, std::string, std::less<>> variables;
        if (c.value) variables["ZORV_RENDER_THREADS"] = *c.value;
        EXPECT_EQ(render_thread_count(Environment::from_map(variables), 8), c.threads);
    }
}

}  // namespace
}  // namespace zorv_client::view3d
