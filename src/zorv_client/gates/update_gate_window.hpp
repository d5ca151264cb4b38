// The "ZORV Update" window: shows the update gate's status lines until the
// player quits or a recheck clears the blocker.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "zorv_client/common/child_process.hpp"
#include "zorv_client/gates/update_gate.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::gates {

enum class UpdateGateEnd : std::uint8_t { Quit, Passed };

// What the gate window uses besides its blocker.
struct UpdateGateServices {
    layout::LayoutContext layout;
    std::shared_ptr<const ProgramLauncher> launcher;
    SystemPrograms programs;
    release_metadata::ReleaseCheckContext check;
};

// Opens the window (the display's largest 4:3 box up to 1280x960, the
// active render target as its logical size, vsync) and runs the gate,
// rechecking with `source`. The error is the window library's or the text
// drawing's text.
std::expected<UpdateGateEnd, std::string> run_native_update_gate(const release_metadata::ReleaseMetadataSource& source,
                                                                 NativeUpdateGateBlocker blocker,
                                                                 const UpdateGateServices& services);

}  // namespace zorv_client::gates
