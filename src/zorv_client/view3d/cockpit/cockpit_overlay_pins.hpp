// The cockpit frame images the gun anchors were measured on: for each
// aircraft type, the forward overlay asset of the development bundle
// (bundles/runtime) and the SHA-256 of its bitmap. The muzzle-flash
// reactions and the gun calibration aid run only over these images. When
// the bundle's forward overlays change, measure the anchors again and pin
// the new hashes here.
#pragma once

#include <array>
#include <string_view>

namespace zorv_client::view3d {

struct CockpitOverlayPin {
    std::string_view profile_id;
    std::string_view overlay_asset_id;
    std::string_view sha256;  // lower-case hex of the bitmap file
};

inline constexpr std::array<CockpitOverlayPin, 2> cockpit_overlay_pins{{
    {"aircraft/type_a", "ui/cockpit/type_a_forward",
     "d0241d624504cf48e7941be4c4068019bd4b29c73193b2bb3c2785171fc42120"},
    {"aircraft/type_b", "ui/cockpit/type_b_forward",
     "a3cded35a076a07c7c73ef35967d4a7555d1a293b2ff96d02b286c2b13f8f53d"},
}};

// The gun anchors on those images, in the 640 x 480 cockpit space.
inline constexpr std::array<int, 2> cockpit_left_gun_anchor{248, 279};
inline constexpr std::array<int, 2> cockpit_right_gun_anchor{392, 279};

}  // namespace zorv_client::view3d
