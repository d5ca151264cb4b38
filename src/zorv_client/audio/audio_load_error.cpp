/*
 * Turns the alternative held by an error's variant into one line of text through std::visit. The
 * visitor needs an overload for each alternative, so a new one in the variant does not compile
 * until its wording is added here.
 */
#include "zorv_client/audio/audio_load_error.hpp"

namespace zorv_client::audio {

std::string AudioLoadError::message() const {
    struct Visitor {
        std::string operator()(const Manifest& e) const { return e.error.message(); }
        std::string operator()(const MissingProfileAsset& e) const {
            return "audio profile references missing asset " + e.asset_id;
        }
        std::string operator()(const MissingWavFile& e) const {
            return "audio asset " + e.asset_id + " is missing a wav sample file";
        }
        std::string operator()(const MissingRequiredSample& e) const {
            return "audio bundle is missing required sample asset " + e.key;
        }
        std::string operator()(const InvalidPath& e) const {
            return "audio asset path " + e.declared_path + " is invalid: " + e.reason;
        }
        // The path goes through display_text because a std::filesystem::path cannot be joined to a
        // std::string with +.
        std::string operator()(const Decode& e) const {
            return "failed to decode audio sample " + zorv_assets::display_text(e.path) + ": " + e.message;
        }
        std::string operator()(const NoSamples&) const { return "no audio samples in bundle"; }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace zorv_client::audio
