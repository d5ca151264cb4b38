// zorv_probe: a developer's look at the wire readers.
//
//   zorv_probe read <TypeName> [--buffered]   one JSON value from stdin
//   zorv_probe decode <lane>                  one length-prefixed frame from stdin
//   zorv_probe list                           the known types and lanes
//
// Prints "ok <dump>" and exits 0, or "error <message>" and exits 1.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/zorv_probe/probe.hpp"

namespace {

int usage() {
    std::cerr << "usage: zorv_probe read <TypeName> [--buffered] | decode <lane> | list\n";
    return 2;
}

std::string read_stdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

int report(const zorv_probe::Outcome& outcome) {
    std::cout << (outcome.ok ? "ok " : "error ") << outcome.text << '\n';
    return outcome.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    if (argc < 2) return usage();
    std::string_view command = argv[1];
    if (command == "list") {
        for (const auto& t : zorv_probe::probe_types()) std::cout << "type " << t.name << '\n';
        for (const auto& l : zorv_probe::probe_lanes()) std::cout << "lane " << l.name << '\n';
        return 0;
    }
    if (argc < 3) return usage();
    std::string_view name = argv[2];
    if (command == "read") {
        bool buffered = argc > 3 && std::string_view(argv[3]) == "--buffered";
        if (argc > 3 && !buffered) return usage();
        for (const auto& t : zorv_probe::probe_types())
            if (t.name == name) return report(t.read(read_stdin(), buffered));
        std::cerr << "zorv_probe: unknown type " << name << '\n';
        return 2;
    }
    if (command == "decode") {
        if (argc > 3) return usage();
        for (const auto& l : zorv_probe::probe_lanes()) {
            if (l.name != name) continue;
            std::string bytes = read_stdin();
            return report(l.decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
        }
        std::cerr << "zorv_probe: unknown lane " << name << '\n';
        return 2;
    }
    return usage();
}
