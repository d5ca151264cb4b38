// The account management views are one dark panel of text lines: the line
// record and its kinds, input-field lines clipped to keep their end in view,
// the panel drawing, and the small texts made from what the account service
// returns (times, device sessions, the privacy result).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::gates {

enum class NativeGateLineKind : std::uint8_t {
    Title = 0,
    Heading = 1,
    Info = 2,
    Input = 3,
    Action = 4,
    Choice = 5,
    Secondary = 6,
    Toggle = 7,
    Danger = 8,
    Notice = 9,
    Hint = 10,
};

struct NativeGateLine {
    // As built, before upper-casing and wrapping.
    std::string text;
    bool selected = false;
    NativeGateLineKind kind = NativeGateLineKind::Info;

    friend bool operator==(const NativeGateLine&, const NativeGateLine&) = default;
};

// "{label}:  {shown}{caret}": "TYPE HERE" for an empty value, one "*" per
// character when masked, clipped to the panel; the caret "_" when focused.
NativeGateLine native_gate_input_line(std::string_view label, std::string_view value, bool masked, bool focused,
                                      const layout::LayoutContext& layout);

// The end of `shown` that fits after the label on one panel line: whole,
// or "..." and its last characters (at most 32 visible).
std::string clipped_native_gate_input(std::string_view label, std::string_view shown, bool focused,
                                      const layout::LayoutContext& layout);

// Draws the panel and its lines: wrapped, upper-cased except input lines,
// spaced to fill the panel, with selection boxes by kind.
canvas::Result draw_native_gate_lines(canvas::Canvas& canvas, std::span<const NativeGateLine> lines,
                                      const layout::LayoutContext& layout);

// A service time made readable: "2026-05-01T18:30:05.250Z" reads
// "2026-05-01 18:30:05 UTC"; other offsets are kept.
std::string human_timestamp(std::string_view text);

// "{name}{ (THIS DEVICE)} - LAST USED {time}".
std::string native_device_label(const auth::NativeDeviceSession& session);

// The status after a privacy save.
std::string privacy_saved_status(const auth::NativeProfile& profile);

}  // namespace zorv_client::gates
