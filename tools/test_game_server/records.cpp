#include "records.hpp"

#include <algorithm>

namespace test_game_server {

bool RecordFile::open(const std::string& path, RecordBudget& budget, std::size_t limit) {
    file_.open(path, std::ios::binary | std::ios::trunc);
    budget_ = &budget;
    limit_ = std::max(limit, cut_line_room);
    written_ = 0;
    cut_ = false;
    return file_.is_open();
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

void RecordFile::line(std::initializer_list<std::string_view> pieces) {
    if (!file_.is_open() || cut_) return;
    std::size_t size = 1;
    for (const std::string_view piece : pieces) size += piece.size();
    if (size > limit_ - cut_line_room - written_) return cut_with(cut_line(written_, size, limit_));
    if (size > budget_->left)
        return cut_with(cut_line(written_, size, limits::max_record_bytes, " for all record files"));
    for (const std::string_view piece : pieces) file_ << piece;
    file_ << '\n' << std::flush;
    written_ += size;
    budget_->left -= size;
}

}  // namespace test_game_server
