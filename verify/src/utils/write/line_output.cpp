#include "utils/write/line_output.hpp"

#include <unistd.h>

namespace tallador {

LineOutput::LineOutput(int fd) noexcept : writer_(fd), terminal_(::isatty(fd) == 1) {}

// The bytes of a write that reached the output for good: a part line on a
// regular file is written again from its start, where FdLineWriter left the
// position; anywhere else it went out and stays.
std::size_t LineOutput::taken(const LineWrite& sent) const noexcept {
    return sent.whole + (writer_.kind() == FdLineWriter::Kind::RegularFile ? 0 : sent.part);
}

LineWrite LineOutput::send(std::string_view text, StopCheck stop) {
    if (text.empty()) return {};
    const LineWrite sent = writer_.write(text, stop);
    if (sent.error != 0) {
        held_.clear();
    } else {
        held_.erase(0, sent.stopped ? taken(sent) : text.size());
    }
    return sent;
}

LineWrite LineOutput::write_lines(StopCheck stop) {
    return send(std::string_view(held_).substr(0, whole_line_bytes(held_, held_.size())), stop);
}

LineWrite LineOutput::flush(StopCheck stop) { return send(held_, stop); }

LineWrite LineOutput::write(std::string_view text, StopCheck stop) {
    if (!held_.empty()) {
        held_.append(text);
        return flush(stop);
    }
    if (text.empty()) return {};
    const LineWrite sent = writer_.write(text, stop);
    if (sent.stopped) held_.assign(text.substr(taken(sent)));
    return sent;
}

}  // namespace tallador
