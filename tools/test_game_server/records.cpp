/*
 * Writes pilots' record lines to files of bounded size. A RecordFile holds lines in memory until
 * it is opened onto a path or dropped; line() does the size checks, and take_held() replays one
 * file's held lines into another. RecordFiles removes old numbered files, opens the first pair and
 * hands out a pair per call of next_pilot(). The files it opens charge one budget through a raw
 * pointer, so it must outlive their use.
 */
#include "records.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace test_game_server {

bool RecordFile::open(const std::string& path, RecordBudget& budget, std::size_t limit) {
    // Binary mode keeps a line break one byte long, so that written_ agrees with the file's size.
    file_.open(path, std::ios::binary | std::ios::trunc);
    sink_ = file_.is_open() ? Sink::file : Sink::none;
    held_.clear();
    held_cut_before_.reset();
    budget_ = &budget;
    limit_ = std::max(limit, cut_line_room);
    written_ = 0;
    cut_ = false;
    return file_.is_open();
}

void RecordFile::drop() {
    sink_ = Sink::none;
    held_.clear();
    held_cut_before_.reset();
}

std::string RecordFile::cut_line(std::size_t at, std::size_t next, std::size_t limit, std::string_view whose) {
    return "cut at byte " + std::to_string(at) + ": the next line of " + std::to_string(next) +
           " bytes would pass the limit of " + std::to_string(limit) + " bytes" + std::string(whose) + "\n";
}

void RecordFile::cut_with(const std::string& line) {
    file_ << line << std::flush;
    written_ += line.size();
    cut_ = true;
}

void RecordFile::cut_before(std::size_t next, std::size_t limit, std::string_view whose) {
    if (sink_ == Sink::held) {
        // No cut line is kept in memory: take_held() composes it for the file the lines end up in,
        // where the byte position may differ.
        held_cut_before_ = next;
        cut_ = true;
        return;
    }
    cut_with(cut_line(written_, next, limit, whose));
}

void RecordFile::line(std::initializer_list<std::string_view> pieces) {
    // Once cut, a file refuses even a line short enough to fit, so what it holds is an unbroken
    // run of lines from the start.
    if (sink_ == Sink::none || cut_) return;
    std::size_t size = 1;
    for (const std::string_view piece : pieces) size += piece.size();
    // Earlier lines passed this same test, so written_ has not gone past limit_ - cut_line_room
    // and the subtraction does not wrap. With a limit of 1000, 840 bytes are for lines: after 830,
    // a line of 10 bytes fits and one of 11 cuts the file.
    if (size > limit_ - cut_line_room - written_) return cut_before(size, limit_);
    if (sink_ == Sink::held) {
        std::string& kept = held_.emplace_back();
        kept.reserve(size - 1);
        for (const std::string_view piece : pieces) kept += piece;
        written_ += size;
        return;
    }
    if (size > budget_->left) return cut_before(size, budget_->total, " for all record files");
    for (const std::string_view piece : pieces) file_ << piece;
    file_ << '\n' << std::flush;
    written_ += size;
    budget_->left -= size;
}

void RecordFile::take_held(RecordFile&& held) {
    // Goes through line(), so this file's limit and the budget apply. Should they cut it midway,
    // the rest is ignored and the test below adds no second cut line.
    for (const std::string& kept : held.held_) line({kept});
    // Cut where it was cut: a line that did not fit the room kept before
    // the join is left out here too, and so is all that followed it.
    if (held.held_cut_before_ && sink_ == Sink::file && !cut_)
        cut_with(cut_line(written_, *held.held_cut_before_, limits::max_held_record_bytes, " kept before the join"));
    held.drop();
}

// ---------------------------------------------------------------- files

std::string cannot_write(std::string_view option, std::string_view path, std::string_view reason) {
    return "cannot write " + std::string(option) + " '" + std::string(path) + "': " + std::string(reason);
}

std::string write_failure(int error) { return error != 0 ? std::string(std::strerror(error)) : "write failed"; }

std::string RecordFiles::Error::message() const {
    switch (kind) {
        case Kind::cannot_write: return cannot_write(option, path, reason);
        case Kind::cannot_remove:
            return "cannot remove '" + path + "', the " + option + " file of an earlier run: " + reason;
    }
    return {};
}

std::string RecordFiles::numbered(const std::string& path, std::size_t pilot) {
    return pilot == 1 ? path : path + "." + std::to_string(pilot);
}

namespace {

// Whether `name` is `base` with "." and a pilot's number from 2 on
// appended: the name of a numbered file.
bool numbered_file_of(std::string_view name, std::string_view base) {
    // The size test leaves at least one character after the dot, which front() below needs. For
    // the base "t.log", "t.log.2" and "t.log.12" match; "t.log.1", "t.log.02" and "t.log.2.bak" do
    // not.
    if (!name.starts_with(base) || name.size() < base.size() + 2 || name[base.size()] != '.') return false;
    const std::string_view number = name.substr(base.size() + 1);
    return number.front() != '0' && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }) &&
           number != "1";
}

// Removes the numbered files beside `path` (those of its folder named as
// numbered() names them).
std::optional<RecordFiles::Error> remove_numbered(const std::string& option, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path given(path);
    const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
    const std::string base = given.filename().string();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that cannot be read holds nothing of ours; opening the
    // first file says what is wrong with it.
    if (error) return std::nullopt;
    for (const fs::directory_entry& entry : entries) {
        if (!numbered_file_of(entry.path().filename().string(), base)) continue;
        // Looks at a link itself, not at its target, so a link is removed as a link. Folders with
        // such a name are left alone.
        const fs::file_status status = entry.symlink_status(error);
        if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
        if (!fs::remove(entry.path(), error) && error)
            return RecordFiles::Error{RecordFiles::Error::Kind::cannot_remove, option, entry.path().string(),
                                      error.message()};
    }
    return std::nullopt;
}

}  // namespace

std::expected<RecordFiles, RecordFiles::Error> RecordFiles::open(Paths paths, std::size_t budget) {
    if (auto error = remove_numbered("--transcript", paths.transcript)) return std::unexpected(std::move(*error));
    if (!paths.summary.empty())
        if (auto error = remove_numbered("--summary", paths.summary)) return std::unexpected(std::move(*error));
    RecordFiles files(std::move(paths), budget);
    std::vector<Error> errors;
    files.first_ = files.open_pair(1, errors);
    if (!errors.empty()) return std::unexpected(std::move(errors.front()));
    return files;
}

Records RecordFiles::open_pair(std::size_t pilot, std::vector<Error>& errors) {
    Records pair;
    const auto open_one = [&](RecordFile& file, const std::string& option, const std::string& path) {
        // A dropped file takes no lines; left as constructed, it would go on keeping them in
        // memory.
        if (path.empty()) return file.drop();
        const std::string own = numbered(path, pilot);
        // Cleared so that a failed open that sets no errno reads as "write failed", not as the
        // words of an older error.
        errno = 0;
        if (!file.open(own, *budget_)) errors.push_back({Error::Kind::cannot_write, option, own, write_failure(errno)});
    };
    open_one(pair.transcript, "--transcript", paths_.transcript);
    open_one(pair.summary, "--summary", paths_.summary);
    return pair;
}

Records RecordFiles::next_pilot(Records held, std::vector<std::string>& problems) {
    const std::size_t pilot = ++pilots_;
    Records files;
    if (pilot == 1) {
        // Opened at the start, this pair may already have the server's own lines; the pilot's held
        // lines follow them. The reset makes unclaimed_first() give null from then on.
        files = std::move(*first_);
        first_.reset();
    } else if (pilot <= limits::max_recorded_pilots) {
        std::vector<Error> errors;
        files = open_pair(pilot, errors);
        for (const Error& error : errors) problems.push_back(error.message());
    } else {
        // Equal, not greater, so the message comes once however many pilots follow.
        if (pilot == limits::max_recorded_pilots + 1)
            problems.push_back("pilot " + std::to_string(pilot) + " and those after it leave no record files: they are " +
                               "kept for the first " + std::to_string(limits::max_recorded_pilots) + " pilots");
        files.transcript.drop();
        files.summary.drop();
    }
    files.transcript.take_held(std::move(held.transcript));
    files.summary.take_held(std::move(held.summary));
    return files;
}

}  // namespace test_game_server
