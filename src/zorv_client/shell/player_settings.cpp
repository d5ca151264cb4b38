/*
 * Loads and saves a small JSON file of display choices. Loading passes the text through a bounded
 * read, a UTF-8 check, the JSON reader and the render target parser, and a failure at any of them
 * gives the default settings. Storing creates the folder, writes the whole text under a temporary
 * name and renames it over the old file. The text is built by hand in settings_text but read
 * through the record description, so the two must change together.
 */
#include "zorv_client/shell/player_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "zorv_client/common/file_read.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::player_settings {
namespace json = zorv_protocol::json;

namespace {

// The file as written: the target by label or alias, the mode as a word.
struct PlayerSettingsRecord {
    std::string render_target;
    std::optional<std::string> window_mode;
};

// Ties the members to their JSON keys for json::read_text; settings_text spells out the same keys.
constexpr auto describe(json::Type<PlayerSettingsRecord>) {
    return json::record("PlayerSettingsRecord", json::field("render_target", &PlayerSettingsRecord::render_target),
                        json::field("window_mode", &PlayerSettingsRecord::window_mode));
}

// A clock set before the epoch gives 0, since a negative count would turn into a huge unsigned
// number. The value only makes a file name distinct.
std::uint64_t nanoseconds_since_epoch() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Must be called straight after the failed system call, before another one can overwrite errno.
std::error_code last_errno() { return {errno, std::generic_category()}; }

// Writes all of `text` to a new file; on failure the file is removed again.
std::expected<void, std::error_code> write_new_file(const std::filesystem::path& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_errno());
    std::error_code error;
    std::size_t done = 0;
    // write may accept only part of the text: if 20 of 60 bytes go, the next round starts at byte
    // 20 with 40 left. An interrupted call is simply repeated.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = last_errno();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so its result counts too, but it does not
    // replace an earlier error.
    if (::close(fd) != 0 && !error) error = last_errno();
    if (error) {
        ::unlink(path.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace

std::optional<std::filesystem::path> settings_path(const Environment& env) {
    if (auto configured = env.text("ZORV_PLAYER_SETTINGS_PATH")) {
        // A blank setting counts as not set and falls through to HOME.
        std::string_view trimmed = trim_whitespace(*configured);
        if (!trimmed.empty()) return std::filesystem::path(std::string(trimmed));
    }
    if (auto home = env.raw("HOME"))
        return std::filesystem::path(*home) / "Library" / "Application Support" / "ZORV" / "player-settings.json";
    return std::nullopt;
}

PlayerSettings load(const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    // A FIFO at the path must not hang the start-up, nor an endless file
    // fill memory.
    const auto text = read_regular_file(*path, settings_file_limit);
    if (!text || !json::is_valid_utf8(*text)) return {};
    auto record = json::read_text<PlayerSettingsRecord>(*text);
    if (!record) return {};
    auto target = RenderTarget::parse(record->render_target);
    if (!target) return {};
    // A missing mode compares unequal, so everything but exactly "fullscreen" means windowed, and
    // the render target is still kept.
    const bool fullscreen = record->window_mode == "fullscreen";
    return {fullscreen ? WindowMode::fullscreen : WindowMode::windowed, *target};
}

std::string settings_text(const PlayerSettings& settings) {
    std::string text = "{\n  \"render_target\": \"";
    text += settings.render_target.label();
    text += "\",\n  \"window_mode\": \"";
    text += settings.window_mode == WindowMode::fullscreen ? "fullscreen" : "windowed";
    text += "\"\n}";
    return text;
}

std::expected<void, std::error_code> store(const std::optional<std::filesystem::path>& path,
                                           const PlayerSettings& settings) {
    if (!path) return {};
    const std::filesystem::path folder = path->parent_path();
    // A bare file name has no parent; the temporary file then lands in the current directory,
    // beside the target.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected(ec);
    }
    std::string name = path->filename().string();
    // Affects only the temporary file's name; the rename below still goes to the path as given.
    if (name.empty() || !json::is_valid_utf8(name)) name = "player-settings.json";
    // The same folder means the same file system, which rename needs to replace the old file in
    // one step. A reader sees either the old text or the new, never a part.
    const std::filesystem::path temporary = folder / (name + "." + std::to_string(nanoseconds_since_epoch()) + ".tmp");
    if (auto written = write_new_file(temporary, settings_text(settings)); !written) return written;
    if (::rename(temporary.c_str(), path->c_str()) != 0) {
        // Saved before unlink, which may change errno.
        std::error_code error = last_errno();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace zorv_client::player_settings
