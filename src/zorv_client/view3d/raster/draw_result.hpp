// What every drawing operation of the 3D view returns: success, or the text
// of the first failed call of the window layer.
#pragma once

#include <expected>
#include <string>

namespace zorv_client::view3d {

using DrawResult = std::expected<void, std::string>;

}  // namespace zorv_client::view3d
