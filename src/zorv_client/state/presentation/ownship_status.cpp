/*
 * Turns a pose source into its log text; the views point at string literals, so they stay valid
 * for the whole run.
 */
#include "zorv_client/state/presentation/ownship_status.hpp"

namespace zorv_client::state {

std::string_view source_label(LocalOwnshipPresentationSource source) {
    switch (source) {
        case LocalOwnshipPresentationSource::authoritative_no_prediction: return "authoritative_no_prediction";
        case LocalOwnshipPresentationSource::predicted_sent_inputs: return "predicted_sent_inputs";
        case LocalOwnshipPresentationSource::predicted_current_input_tail: return "predicted_current_input_tail";
        case LocalOwnshipPresentationSource::correction_smoothing: return "correction_smoothing";
        case LocalOwnshipPresentationSource::fallback_authoritative: return "fallback_authoritative";
        case LocalOwnshipPresentationSource::tail_capped: return "tail_capped";
    }
    // Reached just for a value outside the enumerators. The switch has no default, so compilers
    // can warn of an enumerator without a label.
    return "authoritative_no_prediction";
}

}  // namespace zorv_client::state
