// Reading a file descriptor to its end through a line reader (line_reader.hpp),
// a block at a time.  The buffer never grows: the reader leaves at most
// max_line() + 1 bytes of an unended line, and skips the rest of a longer
// one as it comes; a read takes a block at most, as the rest held is
// usually short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/lines/line_reader.hpp"
#include "utils/stop_check.hpp"

namespace tallador {

// The bytes a read asks for (bench/README.md has the measurements behind it).
inline constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// How a reading ended: `error` is the errno of the read that failed, or 0;
// `stopped`, that the stop check answered true.  Neither: at the end of the input.
struct FdRead {
    int error = 0;
    bool stopped = false;

    bool complete() const noexcept { return error == 0 && !stopped; }
};

// How far a reading has come, as the stop check sees it: the bytes read and
// the lines taken back so far (all of them, once the reading has ended).
struct ReadCounts {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
};

// Reads `fd` to its end through `reader`.  After every read, the findings of
// the lines it completed are in `findings` and `after_block` is asked: it
// may take them (and clear the vector), and a true answer stops the reading.
// An interrupted read (EINTR) is tried again after the stop check.  Throws
// InternalFault should the reader hold a whole buffer, and std::bad_alloc.
// `counts`, when given, is kept up to date before each stop check.
template <class Reader>
FdRead read_fd_lines(int fd, Reader& reader, std::vector<Finding>& findings, StopCheck after_block,
                     std::size_t block = kReadBlock, ReadCounts* counts = nullptr);

}  // namespace tallador
