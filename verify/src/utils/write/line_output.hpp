// LineOutput: what a command writes to its standard output, gathered into
// large writes of whole lines by one FdLineWriter.
//
// Text appended is held until due(): once kWriteAt bytes are held, or at
// once on a terminal, which a person reads line by line.  A write then
// hands FdLineWriter the held whole lines (flush: all the held text); text
// written past the held text (a block of rewritten lines) is not copied
// when nothing is held.  Whatever a write leaves undone stays held, from
// the first byte that did not reach the output: a stopped write can be
// taken up again or dropped, and the output holds whole lines either way.
// A failed write drops what was held, as the output is gone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/stop_check.hpp"
#include "utils/write/fd_writer.hpp"

namespace tallador {

class LineOutput {
public:
    // Held bytes worth one write(2): a few pipe buffers' worth, well past
    // the cost of a system call, and small beside a block of the readers.
    static constexpr std::size_t kWriteAt = std::size_t{64} << 10;

    explicit LineOutput(int fd) noexcept;

    FdLineWriter::Kind kind() const noexcept { return writer_.kind(); }
    bool terminal() const noexcept { return terminal_; }

    // Holds `text` (may throw std::bad_alloc).
    void append(std::string_view text) { held_.append(text); }

    // Whether the held text is worth writing now.
    bool due() const noexcept { return terminal_ ? !held_.empty() : held_.size() >= kWriteAt; }

    // Writes the held whole lines, keeping a last part line held.
    LineWrite write_lines(StopCheck stop);

    // Writes all the held text.
    LineWrite flush(StopCheck stop);

    // Writes the held text, then `text`.
    LineWrite write(std::string_view text, StopCheck stop);

    std::size_t held() const noexcept { return held_.size(); }
    void drop() noexcept { held_.clear(); }

private:
    LineWrite send(std::string_view text, StopCheck stop);
    std::size_t taken(const LineWrite& sent) const noexcept;

    FdLineWriter writer_;
    bool terminal_;
    std::string held_;
};

}  // namespace tallador
