#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zorv_client/state/basics/id_maps.hpp"

namespace zorv_client::state {
namespace {

// Each id's value is worked out once while the memo has room, and every
// later ask gets that value again; ids sharing a prefix or a length stay
// apart; an id past the kept ones is worked out each time it is asked for.
TEST(IdMemo, WorksOutEachKeptIdOnce) {
    const std::vector<std::string> ids = {"ac0", "ac1", "ac2", "ac10", "ac1x", "ac3", "b"};
    auto value_of = [](std::string_view id) {
        return static_cast<int>(id.size() * 1000 + static_cast<unsigned char>(id.back()));
    };
    std::map<std::string, int> worked;
    auto work = [&](std::string_view id) {
        ++worked[std::string(id)];
        return value_of(id);
    };
    IdMemo<int, 5> memo;
    for (int round = 0; round < 3; ++round)
        for (const std::string& id : ids) EXPECT_EQ(memo.of(id, work), value_of(id)) << round << " " << id;
    for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(worked[ids[k]], k < 5 ? 1 : 3) << ids[k];
}

}  // namespace
}  // namespace zorv_client::state
