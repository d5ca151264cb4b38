// Private names of one file of a target; second.cpp declares some again.
#include <string_view>

namespace fixture {

template <typename T>
struct Type {};
struct A {};
struct B {};

namespace {

namespace fs = std::filesystem;
using Vars = int;
const B braced{};
constexpr std::string_view shared_text = "\"; namespace { int hidden(); }";

int shared_helper(int value) { return value + 1; }

struct Fixture {
    int member = 0;
    void method() {}
};

constexpr auto describe(Type<A>) { return 1; }

}  // namespace

int first() { return shared_helper(1) + static_cast<int>(shared_text.size()); }

}  // namespace fixture
