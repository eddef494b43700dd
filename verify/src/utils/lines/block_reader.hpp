// Reading a regular file through a line reader on several threads: the
// file is read in blocks cut after their last newline, each block is read
// by a copy of the reader on a worker thread, and the blocks' findings (and
// a normalizer's output) are taken back in the order of the blocks, their
// line numbers counted on from the blocks before, so that the caller sees
// exactly what read_fd_lines would give it, block after block.
//
// A copy can read a block only where the reader has settled (between whole
// lines, its shape known): the start of the input (a byte-order mark, a
// CSV header) and an over-long line (over max_line() bytes without a
// newline) are read by the caller's reader itself, as read_fd_lines reads
// them, once the blocks before have been taken back.  No more than a few
// blocks are held at a time, so the memory is bounded by the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/lines/fd_reader.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/stop_check.hpp"

namespace tallador {

// The bytes of a block read for a worker (bench/README.md has the measurements behind it).
inline constexpr std::size_t kParallelBlock = std::size_t{1} << 19;

struct BlockReading {
    std::size_t threads = 1;             // worker threads, at least 1
    std::size_t block = kParallelBlock;  // the bytes a read asks for
};

// Reads `fd` to its end through `reader`, as read_fd_lines does: after every
// block taken back, its findings are in `findings` (and its output in the
// reader's output(), for a normalizer) and `after_block` is asked.  The
// lines read are counted in `counts` (when given, kept up to date before
// each stop check), not in reader.lines(), which counts only the lines the
// reader read itself.  Throws what a worker threw (InternalFault,
// std::bad_alloc), once every worker has stopped.
template <class Reader>
FdRead read_fd_in_blocks(int fd, Reader& reader, std::vector<Finding>& findings, StopCheck after_block,
                         BlockReading options, ReadCounts* counts);

}  // namespace tallador
