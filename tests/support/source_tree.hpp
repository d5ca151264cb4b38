// Places in the checkout the tests read: its root, the development bundle
// and the demo replay.
#pragma once

#include <filesystem>
#include <string>

namespace zorv_client::testing {

inline const std::filesystem::path source_dir{ZORV_SOURCE_DIR};
inline const std::string runtime_bundle = (source_dir / "bundles" / "runtime").string();
inline const std::string demo_replay = (source_dir / "bundles" / "demo_replay" / "manifest.json").string();

}  // namespace zorv_client::testing
