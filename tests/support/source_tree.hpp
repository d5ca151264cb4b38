// Places in the checkout the tests read: its root, the development bundle
// and the demo replay.
#pragma once

#include <filesystem>
#include <string>

namespace zorv_client::testing {

inline const std::filesystem::path source_dir{ZORV_SOURCE_DIR};
inline const std::filesystem::path runtime_bundle_dir = source_dir / "bundles" / "runtime";
inline const std::string runtime_bundle = runtime_bundle_dir.string();
inline const std::filesystem::path demo_replay_dir = source_dir / "bundles" / "demo_replay";
inline const std::string demo_replay = (demo_replay_dir / "manifest.json").string();

}  // namespace zorv_client::testing
