// Lines of text read from a file or a pipe, as the command line reads them:
// `validate` checks them as RUTs (one a line, or one column of CSV or
// JSON-lines rows), `verifier` and `plate` take each line as it is.
//
// The readers are fed blocks of bytes and handle every complete line of each
// block: a byte-order mark at the start of the input is skipped, a line ends
// at "\n" with an optional "\r" before it, and blank lines are skipped.  A
// line longer than a bound (1 MiB) is reported by its first characters and
// the rest of it is skipped as it comes, never held, so the memory a reader
// needs is bounded however long its input's lines are.  The rows a line
// may hold are read by rows.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/lines/column.hpp"
#include "utils/lines/finding.hpp"
#include "utils/lines/newlines.hpp"
#include "utils/lines/rows.hpp"
#include "utils/text/clean.hpp"
#include "utils/text/utf8.hpp"

namespace tallador {

namespace detail {

// The general test of is_blank_line, for a line that does not start with a
// printable ASCII character.
bool blanks_only(std::string_view line) noexcept;

}  // namespace detail

// Whether `line` holds nothing but blanks, as Python's str.strip() sees them
// (blanks.hpp).  Inline, as every line is tested: the usual one costs a byte
// test.
inline bool is_blank_line(std::string_view line) noexcept {
    if (!line.empty() && detail::is_printable_ascii(line.front())) return false;
    return detail::blanks_only(line);
}

// The longest line a reader takes, in bytes without its end.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// How many characters of an over-long line its report shows.
inline constexpr std::size_t kEchoCharacters = 40;

// A non-blank line as the splitter hands it on.
struct Line {
    enum class Kind : std::uint8_t {
        text,      // `text` is the line, UTF-8
        not_utf8,  // `text` is the line; `at` is the 0-based offset of its first bad byte
        too_long,  // longer than the bound: `text` is its first kEchoCharacters characters (a
                   // quarter of the bound's bytes, when fewer) and "..."
    };

    std::uint64_t number = 0;
    Kind kind = Kind::text;
    std::string_view text;
    std::size_t at = 0;
};

// Cuts blocks of bytes into lines.  An over-long line is handed on once its
// bound is passed, and its rest is then skipped block by block; one whose
// every character is blank stays a blank line however long it is.
class LineSplitter {
public:
    // `max_line` is at least 1, so that it holds a wide blank cut short.
    explicit LineSplitter(std::size_t max_line = kMaxLineBytes) noexcept : max_line_(max_line) {}

    // Starts on a new block: its UTF-8 is checked once, whole, so that the
    // lines before its first bad byte need no check of their own, and the
    // newline search starts over.  Called before next() is given the block.
    void begin(std::string_view block) noexcept {
        newlines_.restart();
        const std::size_t bad = utf8_block_error_at(block);
        utf8_until_ = block.data() + (bad == std::string_view::npos ? block.size() : bad);
    }

    // Takes the next non-blank line of `block` from `used` on into `line`,
    // moving `used` past it.  False once no more can be taken: `used` is then
    // where the unended rest starts, which must be fed again at the front of
    // the next block and is never longer than max_line() + 1 bytes.  When
    // `last`, the rest is a line of its own.  `line.text` lives until the
    // next call.
    bool next(std::string_view block, bool last, std::size_t& used, Line& line);

    // The usual lines of `block` from `used` on, each ended by "\n" alone,
    // UTF-8, within the bound and one that `usual` takes: counted and passed
    // over as next() would hand them on, up to the first other line, which
    // is left to next().  The fast path of a reader whose usual line needs
    // no finding (a valid RUT), so that it costs a newline search and `usual`.
    template <class Usual>
    void pass_usual(std::string_view block, std::size_t& used, Usual usual) {
        if (state_ != State::lines) return;
        const char* const end = block.data() + block.size();
        const char* at = block.data() + used;
        while (at != end) {
            const char* newline = newlines_.find(at, end);
            if (newline == nullptr || newline > utf8_until_) break;
            const std::string_view text(at, static_cast<std::size_t>(newline - at));
            if (text.size() > max_line_ || text.empty() || text.back() == '\r' || !usual(text)) break;
            ++line_;
            at = newline + 1;
        }
        used = static_cast<std::size_t>(at - block.data());
    }

    // The lines begun so far, blank ones included.
    std::uint64_t lines() const noexcept { return line_; }

    std::size_t max_line() const noexcept { return max_line_; }

    // True between whole lines, past the start of the input: the rest may
    // then be read by a copy of this splitter, as the block reader does.
    bool at_line_start() const noexcept { return state_ == State::lines; }

private:
    enum class State : std::uint8_t { start, lines, long_blank, long_skipped };
    enum class Resumed : std::uint8_t { in_lines, taken, wait };

    Resumed resume(std::string_view block, bool last, std::size_t& used, Line& line);
    bool take_line(std::string_view text, Line& line);
    void begin_long_line(std::string_view held);
    bool skip_blanks(std::string_view block, bool last, std::size_t& used, Line& line);
    void unreadable(Line& line);
    std::string_view echo(std::string_view line);

    std::size_t max_line_;
    std::uint64_t line_ = 0;
    State state_ = State::start;
    std::string echo_;
    NewlineSearch newlines_;
    const char* utf8_until_ = nullptr;  // the lines of the block that end before it are UTF-8
};

class RutLineReader {
public:
    explicit RutLineReader(ColumnChoice column, std::size_t max_line = kMaxLineBytes) noexcept
        : rows_(column), lines_(max_line) {}

    // Checks every complete line of `block` and, when `last`, the unended
    // line at its end; appends a Finding for each line that is not a valid
    // RUT.  Returns the number of bytes used: the unended rest of a block that
    // is not the last (at most max_line + 1 bytes) must be fed again, at the
    // front of the next block.
    std::size_t read(std::string_view block, bool last, std::vector<Finding>& findings);

    // True once the header lacks the chosen column: no later line can be read.
    bool stopped() const noexcept { return rows_.stopped(); }

    // True between whole lines once the shape is known: a copy may then read
    // any later run of whole lines as this reader would (block_reader.hpp).
    bool settled() const noexcept { return rows_.decided() && lines_.at_line_start(); }

    std::uint64_t lines() const noexcept { return lines_.lines(); }

    std::size_t max_line() const noexcept { return lines_.max_line(); }

    std::string describe(const Finding& finding) const { return rows_.describe(finding, lines_.max_line()); }

private:
    void pass_valid(std::string_view block, std::size_t& used);
    void read_line(const Line& line, std::vector<Finding>& findings);

    RowShape rows_;
    LineSplitter lines_;
};

// Every non-blank line as it is, for the commands that take each line as a
// text of their own: a Finding of kind text, not_utf8 or too_long each.
class TextLineReader {
public:
    explicit TextLineReader(std::size_t max_line = kMaxLineBytes) noexcept : lines_(max_line) {}

    // As RutLineReader::read.
    std::size_t read(std::string_view block, bool last, std::vector<Finding>& findings);

    // As RutLineReader::settled.
    bool settled() const noexcept { return lines_.at_line_start(); }

    std::uint64_t lines() const noexcept { return lines_.lines(); }

    std::size_t max_line() const noexcept { return lines_.max_line(); }

    std::string describe(const Finding& finding) const {
        return describe_finding(finding, {}, false, lines_.max_line());
    }

private:
    LineSplitter lines_;
};

}  // namespace tallador
