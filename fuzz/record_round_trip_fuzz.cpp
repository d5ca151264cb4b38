// Reads arbitrary text as every record type the client reads, straight and
// as a held-back payload, and checks what the readers promise:
// - a value read (either way) re-reads equal from its dump;
// - what the straight reader accepts, the held-back reader accepts as the
//   same value (it only adds spellings: index tags, {} units);
// - reading a held-back payload from its text gives exactly what reading it
//   from a parsed value in memory gives, values and error texts alike.
// An input whose first line names a record type is read as that type only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace {

using zorv_probe::Outcome;
using namespace zorv_protocol;

[[noreturn]] void fault(std::string_view type, std::string_view what, std::string_view text, const Outcome& a,
                        const Outcome& b) {
    std::fprintf(stderr, "%.*s: %.*s\ninput: %.*s\nfirst: %s %s\nsecond: %s %s\n", int(type.size()), type.data(),
                 int(what.size()), what.data(), int(text.size()), text.data(), a.ok ? "ok" : "error", a.text.c_str(),
                 b.ok ? "ok" : "error", b.text.c_str());
    std::abort();
}

void check_type(const zorv_probe::ProbeType& type, std::string_view text) {
    Outcome straight = type.read(text, false);
    Outcome held = type.read(text, true);
    if (straight.ok && (!held.ok || held.text != straight.text))
        fault(type.name, "the held-back reader differs from the straight one", text, straight, held);
    for (const Outcome* read : {&straight, &held}) {
        if (!read->ok) continue;
        Outcome again = type.read(read->text, false);
        if (!again.ok || again.text != read->text) fault(type.name, "the dump does not re-read equal", text, *read, again);
    }
}

// The held-back rules as they apply to a payload parsed into memory.
template <class T>
Outcome read_from_memory(std::string_view text) {
    json::TextReader reader(text);
    auto tree = reader.parse_value();
    if (!tree) return {false, tree.error().message()};
    if (auto end = reader.finish(); !end) return {false, end.error().message()};
    json::ValueReader source(*tree);
    T value{};
    if (auto r = json::read_into(source, value); !r) return {false, reader.fix(std::move(r.error())).message()};
    return {true, json::dump(value)};
}

template <class T>
void held_text_matches_memory(std::string_view name, std::string_view text) {
    Outcome from_text = zorv_probe::read_as<T>(text, true);
    Outcome from_memory = read_from_memory<T>(text);
    if (from_text.ok != from_memory.ok || from_text.text != from_memory.text)
        fault(name, "held-back text and value in memory read differently", text, from_text, from_memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto& types = zorv_probe::probe_types();
    if (auto line = input.find('\n'); line != std::string_view::npos) {
        for (const auto& type : types) {
            if (input.substr(0, line) != type.name) continue;
            check_type(type, input.substr(line + 1));
            return 0;
        }
    }
    for (const auto& type : types) check_type(type, input);
    // The frames and records with tagged payloads, both ways of holding back.
    held_text_matches_memory<UpdateDownlinkFrame>("UpdateDownlinkFrame", input);
    held_text_matches_memory<ReliableDownlinkFrame>("ReliableDownlinkFrame", input);
    held_text_matches_memory<ServerLaneBootstrap>("ServerLaneBootstrap", input);
    held_text_matches_memory<ServerReliableMessage>("ServerReliableMessage", input);
    held_text_matches_memory<SessionSignalUpdate>("SessionSignalUpdate", input);
    held_text_matches_memory<CombatSignal>("CombatSignal", input);
    held_text_matches_memory<AuthoritativeEvent>("AuthoritativeEvent", input);
    held_text_matches_memory<ReliableUplinkFrame>("ReliableUplinkFrame", input);
    held_text_matches_memory<InputUplinkFrame>("InputUplinkFrame", input);
    held_text_matches_memory<json::Value>("Value", input);
    return 0;
}
