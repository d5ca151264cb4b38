// The test game server's record files: each connection's transcript (every
// uplink frame, a line each) and summary (a line per message), each written
// line by line and flushed, so that a test can read it while the server
// runs, and each stopping short of a size of its own and of what is left of
// the size all of them may take together: the line that would pass either
// is left out with everything after it, and one line in its place says
// where the file was cut and why.
#pragma once

#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include "limits.hpp"

namespace test_game_server {

// The bytes the record files of a server may still take together, their
// cut lines aside; shared by every file of the server.
struct RecordBudget {
    std::size_t left = limits::max_record_bytes;
};

class RecordFile {
public:
    // Room kept below the limit for the line that says where the file was
    // cut.
    static constexpr std::size_t cut_line_room = 160;

    // Opens `path` anew (emptied), its lines taken from `budget`; false,
    // with errno telling why, when it cannot be. A file never opened takes
    // no lines. A limit below the room for the cut line is taken as that
    // room.
    bool open(const std::string& path, RecordBudget& budget, std::size_t limit = limits::max_record_file_bytes);
    bool is_open() const { return file_.is_open(); }

    // One line made of the pieces and a line break, unless the file has
    // been cut or the line would take it past its limit or the budget: the
    // file is then cut before it.
    void line(std::initializer_list<std::string_view> pieces);

    // The bytes written so far, and whether the file has been cut.
    std::size_t written() const { return written_; }
    bool cut() const { return cut_; }

private:
    // The line that ends a file cut at `at` bytes before a line of `next`
    // bytes (its line break included), past the file's own limit or, with
    // `whose` naming them, past what the files may take in all.
    static std::string cut_line(std::size_t at, std::size_t next, std::size_t limit, std::string_view whose = {});
    void cut_with(const std::string& line);

    std::ofstream file_;
    RecordBudget* budget_ = nullptr;
    std::size_t limit_ = limits::max_record_file_bytes;
    std::size_t written_ = 0;
    bool cut_ = false;
};

// The transcript and the summary of one connection.
struct Records {
    RecordFile transcript;
    RecordFile summary;

    void record(std::string_view line) { transcript.line({line}); }
    // A lane's frame: the lane's name and the frame's body.
    void record(std::string_view lane, std::string_view body) { transcript.line({lane, " ", body}); }
    void note(std::string_view line) { summary.line({line}); }
    // How the connection ended, in both files.
    void ending(std::string_view line) {
        record(line);
        note(line);
    }
};

}  // namespace test_game_server
