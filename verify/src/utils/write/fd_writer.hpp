// Writing text of whole lines to a file descriptor, so that a write that
// fails or is stopped leaves the output after its last whole line wherever
// the output allows it, and never removes a byte that it did not write.
//
// By the kind of output (fstat, once):
//   regular file  one write(2) for all; after a failure, a part line that
//                 this writer appended at the end of the file is cut off
//                 (ftruncate), and one with file data beyond it stays: the
//                 position goes back to the end of the last whole line, so
//                 that the next write starts over it.
//   pipe          chunks of whole lines that the pipe takes without waiting,
//                 so that no signal cuts one short: up to half its size
//                 (F_GETPIPE_SZ) when it holds nothing (FIONREAD), else at
//                 most PIPE_BUF bytes, which a pipe takes whole or not at
//                 all: no part line ever (another process that writes into
//                 the same pipe between the look and the write may fill it
//                 first, and then a wait and a signal may cut a chunk short).
//   socket        send(2) without blocking, waiting as for EAGAIN.
//   other         (terminals, devices) one write(2) for all; a part line
//                 that went out stays, and is counted.
// Writing waits on an output that would block (EAGAIN, or any output but a
// regular file before each write) with poll(2), asking the stop check
// every kWaitMilliseconds; the stop check also answers an interrupted
// write (EINTR).  A true answer stops the writing at once.
#pragma once

#include <cstddef>
#include <string_view>

#include "utils/stop_check.hpp"

namespace tallador {

// What became of a write: the text's first `whole` bytes are in the
// output, whole lines, and after them the first `part` bytes of the next
// line, which could not be taken back (on a regular file they lie after
// the position, where the next write goes).  `error` is the errno of the
// write that failed, or 0; `stopped`, that the stop check answered true.
struct LineWrite {
    std::size_t whole = 0;
    std::size_t part = 0;
    int error = 0;
    bool stopped = false;

    bool complete() const noexcept { return error == 0 && !stopped; }
};

// Where the last whole line of text[0..done) ends: 0 when it has none.
std::size_t whole_line_bytes(std::string_view text, std::size_t done) noexcept;

class FdLineWriter {
public:
    enum class Kind { RegularFile, Pipe, Socket, Other };

    // How long a wait for the output lasts before the stop check is asked.
    static constexpr int kWaitMilliseconds = 10;

    // Looks at `fd` once; a failure to (EBADF) is the error of every write.
    explicit FdLineWriter(int fd) noexcept;

    Kind kind() const noexcept { return kind_; }

    // Writes `lines`, text that ends in "\n", to the output.
    LineWrite write(std::string_view lines, StopCheck stop);

private:
    long put(const char* data, std::size_t size) noexcept;
    std::size_t chunk(std::string_view lines, std::size_t done) const noexcept;
    std::size_t pipe_room() const noexcept;
    int wait_writable() const noexcept;
    void take_back(LineWrite& result) const noexcept;

    int fd_;
    int error_ = 0;
    Kind kind_ = Kind::Other;
    long long size_before_ = 0;  // a regular file's size when the writer was made
};

}  // namespace tallador
