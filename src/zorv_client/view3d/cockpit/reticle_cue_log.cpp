/*
 * Appends one text line per notable cue to an optional log file. log_reticle_cue opens the file on
 * first use, asks reticle_cue_log_due whether the entry is news, and records it in LeadAssistState
 * only once the line is written.
 */
#include "zorv_client/view3d/cockpit/reticle_cue_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

bool ReticleCueLog::ensure_open() {
    if (tried_) return file_ != nullptr;
    // Set before the attempt, so a switched-off log or a failed open is not tried again on later
    // frames.
    tried_ = true;
    const auto switch_value = env_.text("ZORV_RETICLE_CUE_LOG");
    if (!world_aircraft_trails_visible_from_value(switch_value ? std::optional<std::string_view>(*switch_value)
                                                               : std::nullopt))
        return false;
    const auto path_value = env_.raw("ZORV_RETICLE_CUE_LOG_PATH");
    const std::filesystem::path path(path_value ? *path_value : std::string(default_reticle_cue_log_path));
    // A directory error is not reported here; it shows up as a failed open below.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // On success the stream owns the descriptor; on failure it is still ours and has to be closed.
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    file_.reset(file);
    return true;
}

bool ReticleCueLog::write_str(std::string_view text) {
    if (!file_) return false;
    std::lock_guard guard(*lock_);
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) return false;
    // Flushing per line hands it to the system at once and makes a write error visible to the
    // caller.
    return std::fflush(file_.get()) == 0;
}

std::string reticle_cue_log_line(const ReticleCueLogEntry& e) {
    std::string line = "tick=" + std::to_string(e.tick) + " mode=lead cue=" + std::string(reticle_cue_name(e.cue));
    // The target's id comes from the server or a replay bundle.
    line += " target=" + (e.target_id ? escape_controls(*e.target_id) : std::string("-"));
    if (e.range_mm) {
        // Large enough for any finite float: the greatest one over 1000 prints 36 digits before
        // the point.
        char range[64];
        std::snprintf(range, sizeof range, "%.1f", static_cast<double>(*e.range_mm / 1000.0f));
        line += std::string(" range_m=") + range;
    } else {
        line += " range_m=-";
    }
    if (e.pip) line += " pip=(" + std::to_string(e.pip->first) + "," + std::to_string(e.pip->second) + ")";
    else line += " pip=-";
    line += " primary=(" + std::to_string(e.primary.first) + "," + std::to_string(e.primary.second) + ")";
    if (e.cue == ReticleCue::Edge && e.edge != ScreenEdge::None) {
        line += " edge=" + std::string(screen_edge_name(e.edge));
    } else {
        line += " edge=-";
        // no_solution stands for every None cue other than a failed projection, including frames
        // without any candidate.
        if (e.cue == ReticleCue::None) line += e.behind_camera ? " reason=projection" : " reason=no_solution";
    }
    line += "\n";
    return line;
}

bool reticle_cue_log_due(const LeadAssistState& state, const ReticleCueLogEntry& e) {
    if (!state.last_log_tick) return true;
    const std::optional<std::string> target = e.target_id ? std::optional<std::string>(*e.target_id) : std::nullopt;
    if (state.last_logged_cue != e.cue || state.last_logged_target_id != target || state.last_logged_edge != e.edge)
        return true;
    // An unchanged cue repeats after 60 ticks: logged at 100, it is due at 160, not 159. The first
    // test keeps a tick that went backwards from wrapping into a huge difference.
    return e.tick > *state.last_log_tick && e.tick - *state.last_log_tick > 59;
}

void log_reticle_cue(ReticleCueLog& log, LeadAssistState& state, const ReticleCueLogEntry& e) {
    if (!log.ensure_open() || !reticle_cue_log_due(state, e)) return;
    // After a failed write the state stays as it was, so a changed cue is still due next frame.
    if (!log.write_str(reticle_cue_log_line(e))) return;
    state.last_logged_cue = e.cue;
    state.last_logged_target_id = e.target_id ? std::optional<std::string>(*e.target_id) : std::nullopt;
    state.last_logged_edge = e.edge;
    state.last_log_tick = e.tick;
}

}  // namespace zorv_client::view3d
