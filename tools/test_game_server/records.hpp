// The test game server's record files: each pilot's transcript (every
// uplink frame, a line each) and summary (a line per message), each written
// line by line and flushed, so that a test can read it while the server
// runs, and each stopping short of a size of its own and of what is left of
// the size all of them may take together: the line that would pass either
// is left out with everything after it, and one line in its place says
// where the file was cut and why.
//
// A connection's lines are kept in memory, up to a small size, until its
// pilot joins the session: only then does it take files, those lines
// written first. A connection that never joins leaves no file, and the
// files of one run are kept for the first pilots alone.
#pragma once

#include <cstddef>
#include <expected>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "limits.hpp"

namespace test_game_server {

// The bytes the record files of a server may still take together, their
// cut lines aside; shared by every file of the server.
struct RecordBudget {
    std::size_t left = limits::max_record_bytes;
    // What they could take at the start, as a cut line names it.
    std::size_t total = limits::max_record_bytes;
};

class RecordFile {
public:
    // Room kept below the limit for the line that says where the file was
    // cut.
    static constexpr std::size_t cut_line_room = 160;

    // Until it is opened (or dropped), a file keeps its lines in memory,
    // up to limits::max_held_record_bytes, for the file it is opened as.
    RecordFile() = default;
    RecordFile(RecordFile&&) = default;
    RecordFile& operator=(RecordFile&&) = default;

    // Opens `path` anew (emptied), its lines taken from `budget`; false,
    // with errno telling why, when it cannot be, and the file then takes no
    // lines. A limit below the room for the cut line is taken as that room.
    bool open(const std::string& path, RecordBudget& budget, std::size_t limit = limits::max_record_file_bytes);
    bool is_open() const { return file_.is_open(); }
    // Takes no more lines, and lets go of those it kept.
    void drop();

    // One line made of the pieces and a line break, unless the file has
    // been cut or the line would take it past its limit or the budget: the
    // file is then cut before it.
    void line(std::initializer_list<std::string_view> pieces);

    // The lines that `held` kept in memory, after those of this file, as
    // if they had been written to it; and its cut, should it have been cut.
    void take_held(RecordFile&& held);

    // The bytes written (or kept) so far, and whether the file has been
    // cut.
    std::size_t written() const { return written_; }
    bool cut() const { return cut_; }

private:
    enum class Sink { held, file, none };

    // The line that ends a file cut at `at` bytes before a line of `next`
    // bytes (its line break included), past the file's own limit or, with
    // `whose` naming them, past what the files may take in all.
    static std::string cut_line(std::size_t at, std::size_t next, std::size_t limit, std::string_view whose = {});
    void cut_with(const std::string& line);
    // Cuts the file before a line of `next` bytes that passes `limit`.
    void cut_before(std::size_t next, std::size_t limit, std::string_view whose = {});

    Sink sink_ = Sink::held;
    std::ofstream file_;
    // The lines kept in memory, their line breaks left out, and the size
    // of the line before which they were cut.
    std::vector<std::string> held_;
    std::optional<std::size_t> held_cut_before_;
    RecordBudget* budget_ = nullptr;
    std::size_t limit_ = limits::max_held_record_bytes;
    std::size_t written_ = 0;
    bool cut_ = false;
};

// The transcript and the summary of one pilot.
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

// The message of a file of the server's that cannot be written: "cannot
// write OPTION 'PATH': REASON"; and the system's words for errno `error` as
// its reason ("write failed" without one).
std::string cannot_write(std::string_view option, std::string_view path, std::string_view reason);
std::string write_failure(int error);

// The record files of one run of the server: a pair for each pilot who
// joins (the summary only when there are summaries), the first pilot's at
// the paths given, the n-th one's at those paths with ".n" appended, for the
// first limits::max_recorded_pilots pilots. The first pair is opened at the
// start, and takes the server's own lines until the first pilot joins. The
// numbered files of earlier runs beside the paths are removed at the start:
// a run's files replace theirs, so that the folder holds no more than one
// run may write.
class RecordFiles {
public:
    struct Paths {
        std::string transcript;
        std::string summary;  // empty: no summaries
    };

    // Why the files of a run cannot be kept: a file that cannot be written,
    // or one an earlier run left that cannot be removed.
    struct Error {
        enum class Kind { cannot_write, cannot_remove };
        Kind kind = Kind::cannot_write;
        std::string option;  // "--transcript" or "--summary"
        std::string path;
        std::string reason;  // the system's words
        std::string message() const;
    };

    // Removes the numbered files that earlier runs left beside the paths,
    // and opens the first pair; `budget` is what all the files may take.
    static std::expected<RecordFiles, Error> open(Paths paths, std::size_t budget = limits::max_record_bytes);

    // The first pair while no pilot has taken it, for the server's own
    // lines; none once one has.
    Records* unclaimed_first() { return first_ ? &*first_ : nullptr; }

    // The files of the next pilot to join, with the lines that `held` kept
    // before its join written first. A file that cannot be opened takes no
    // lines, and neither does any file of a pilot past the number kept;
    // `problems` gets the error for each such file, and a line the first
    // time pilots go unrecorded.
    Records next_pilot(Records held, std::vector<std::string>& problems);

    // The path of the pilot's file (numbered from 1).
    static std::string numbered(const std::string& path, std::size_t pilot);

private:
    explicit RecordFiles(Paths paths, std::size_t budget)
        : paths_(std::move(paths)), budget_(std::make_unique<RecordBudget>(RecordBudget{budget, budget})) {}

    // Opens the pair of the pilot's number; the error of each file that
    // cannot be.
    Records open_pair(std::size_t pilot, std::vector<Error>& errors);

    Paths paths_;
    // Each open file refers to it: it keeps its place however the files
    // are moved.
    std::unique_ptr<RecordBudget> budget_;
    std::optional<Records> first_;
    std::size_t pilots_ = 0;
};

}  // namespace test_game_server
