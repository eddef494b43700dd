/*
 * Feeds a line reader from a file descriptor through one buffer. Each pass appends a read to the
 * bytes held, lets the reader take what it can from the front, and moves the rest back there for
 * the next pass.
 */
#include "utils/lines/fd_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "utils/fault.hpp"
#include "utils/lines/normalizer.hpp"

namespace tallador {

template <class Reader>
FdRead read_fd_lines(int fd, Reader& reader, std::vector<Finding>& findings, StopCheck after_block, std::size_t block,
                     ReadCounts* counts) {
    // With a block of 8 and a bound of 3, the buffer has 12 bytes: the 4 that may be held still
    // leave room for a whole block.
    std::vector<char> buffer(block + reader.max_line() + 1);
    std::size_t held = 0;
    for (;;) {
        // A full buffer would ask for 0 bytes, and the 0 returned would pass for the end of the
        // input.
        if (held == buffer.size()) throw InternalFault("the line reader held a whole buffer");
        const ssize_t got = ::read(fd, buffer.data() + held, std::min(block, buffer.size() - held));
        if (got < 0 && errno != EINTR) return FdRead{errno, false};
        if (got >= 0) {
            held += static_cast<std::size_t>(got);
            const std::size_t used = reader.read(std::string_view(buffer.data(), held), got == 0, findings);
            if (used != 0) std::memmove(buffer.data(), buffer.data() + used, held - used);
            held -= used;
            if (counts != nullptr) *counts = {counts->bytes + static_cast<std::uint64_t>(got), reader.lines()};
        }
        if (after_block()) return FdRead{0, true};
        if (got == 0) return FdRead{};
    }
}

template FdRead read_fd_lines(int, RutLineReader&, std::vector<Finding>&, StopCheck, std::size_t, ReadCounts*);
template FdRead read_fd_lines(int, TextLineReader&, std::vector<Finding>&, StopCheck, std::size_t, ReadCounts*);
template FdRead read_fd_lines(int, RutLineNormalizer&, std::vector<Finding>&, StopCheck, std::size_t, ReadCounts*);

}  // namespace tallador
