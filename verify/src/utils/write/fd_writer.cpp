#include "utils/write/fd_writer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tallador {

std::size_t whole_line_bytes(std::string_view text, std::size_t done) noexcept {
    const void* end = done == 0 ? nullptr : memrchr(text.data(), '\n', done);
    return end == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
}

FdLineWriter::FdLineWriter(int fd) noexcept : fd_(fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        error_ = errno;
    } else if (S_ISREG(status.st_mode)) {
        kind_ = Kind::RegularFile;
        size_before_ = status.st_size;
    } else if (S_ISFIFO(status.st_mode)) {
        kind_ = Kind::Pipe;
    } else if (S_ISSOCK(status.st_mode)) {
        kind_ = Kind::Socket;
    }
}

long FdLineWriter::put(const char* data, std::size_t size) noexcept {
    if (kind_ == Kind::Socket) return ::send(fd_, data, size, MSG_DONTWAIT);
    return ::write(fd_, data, size);
}

// The bytes to write into the pipe now, which it takes without waiting
// whatever its reader does: half its size when it holds nothing (each of
// its pages then takes a page of the write; half, as the reader then
// overlaps the writer, which measured best: bench/README.md), else
// PIPE_BUF, once poll(2) has seen room.
std::size_t FdLineWriter::pipe_room() const noexcept {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
    int unread = 0;
    if (::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0) {
        const int size = ::fcntl(fd_, F_GETPIPE_SZ);
        if (size / 2 > PIPE_BUF) return static_cast<std::size_t>(size / 2);
    }
#endif
    return PIPE_BUF;
}

// The bytes to hand over next: for a pipe, the whole lines that fit in the
// room it has (a longer line, which rows never are, goes in pieces of
// PIPE_BUF).
std::size_t FdLineWriter::chunk(std::string_view lines, std::size_t done) const noexcept {
    const std::size_t left = lines.size() - done;
    if (kind_ != Kind::Pipe || left <= PIPE_BUF) return left;
    const std::size_t room = pipe_room();
    if (left <= room) return left;
    const std::size_t fit = whole_line_bytes(lines.substr(done), room);
    return fit != 0 ? fit : PIPE_BUF;
}

// 1 once the output takes bytes (or has an error for write to report),
// 0 after kWaitMilliseconds or a signal, -1 with errno for a failed poll.
int FdLineWriter::wait_writable() const noexcept {
    pollfd output{fd_, POLLOUT, 0};
    const int ready = ::poll(&output, 1, kWaitMilliseconds);
    if (ready < 0 && errno == EINTR) return 0;
    return ready;
}

LineWrite FdLineWriter::write(std::string_view lines, StopCheck stop) {
    LineWrite result;
    result.error = error_;
    std::size_t done = 0;
    // A regular file never blocks; anything else is waited for before each write.
    bool wait = kind_ != Kind::RegularFile;
    while (result.error == 0 && done < lines.size()) {
        if (wait) {
            if (stop()) {
                result.stopped = true;
                break;
            }
            const int ready = wait_writable();
            if (ready < 0) result.error = errno;
            if (ready <= 0) continue;
        }
        const long wrote = put(lines.data() + done, chunk(lines, done));
        wait = kind_ != Kind::RegularFile;
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            wait = true;  // an output that takes nothing now is waited for
        } else if (errno == EINTR) {
            result.stopped = stop();
            if (result.stopped) break;
        } else {
            result.error = errno;
        }
    }
    result.whole = whole_line_bytes(lines, done);
    result.part = done - result.whole;
    if (result.part != 0 && !result.complete() && kind_ == Kind::RegularFile) take_back(result);
    return result;
}

// A part line at the end of a regular file: cut off when this writer
// appended all of it and nothing lies beyond; else left, with the position
// moved back to its start, so that the next write starts over it.
void FdLineWriter::take_back(LineWrite& result) const noexcept {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < static_cast<off_t>(result.part)) return;
    const off_t start = at - static_cast<off_t>(result.part);
    struct stat status;
    if (start >= size_before_ && fstat(fd_, &status) == 0 && status.st_size == at && ftruncate(fd_, start) == 0) {
        result.part = 0;
    }
    lseek(fd_, start, SEEK_SET);
}

}  // namespace tallador
