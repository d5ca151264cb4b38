// Declares again some private names of first.cpp: the same helper and the
// same type (a clash in one batch), the same aliases and another overload
// of describe (no clash).
namespace fixture {

template <typename T>
struct Type {};
struct B {};

namespace {

namespace fs = std::filesystem;
using Vars = int;
const B braced{};

int shared_helper(int other) { return other - 1; }

struct Fixture {};

constexpr auto describe(Type<B>) { return 2; }

/* int hidden() { return 0; } */
// int commented_out() { return 0; }

}  // namespace

int second() { return shared_helper(2); }

}  // namespace fixture
