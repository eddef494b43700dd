// FdLineWriter: whole lines to pipes (empty or not, blocking, stalled, non-blocking), to a
// regular file with data beyond the write position, and to a socket; and
// LineOutput, which gathers text into its writes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "run_in_child.hpp"
#include "utils/write/fd_writer.hpp"
#include "utils/write/line_output.hpp"

namespace tallador {
namespace {

using test_support::run_in_child;

// Lines of 1 to 70 bytes, "\n" included, `bytes` of them or a line more.
std::string lines_of(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text.append(i % 70, static_cast<char>('a' + i % 26));
        text += '\n';
    }
    return text;
}

// All that `fd` holds now, read without blocking.
std::string drain(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    fcntl(fd, F_SETFL, flags);
    return text;
}

// Appends to `into` what `fd` holds now (to its end: until it is closed); the bytes read.
std::size_t drain_into(int fd, std::string& into, bool to_end = false) {
    if (!to_end) {
        const std::string held = drain(fd);
        into += held;
        return held.size();
    }
    std::size_t read_now = 0;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0; read_now += static_cast<std::size_t>(got)) {
        into.append(buffer, static_cast<std::size_t>(got));
    }
    return read_now;
}

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        close(read_end);
        close(write_end);
    }
};

// A stop check that answers true once `fd` holds at least `bytes` unread.
struct StopWhenHolding {
    int fd;
    int bytes;
    int asked = 0;
    static bool stop(void* self) {
        auto& check = *static_cast<StopWhenHolding*>(self);
        ++check.asked;
        int held = 0;
        return ioctl(check.fd, FIONREAD, &held) == 0 && held >= check.bytes;
    }
    StopCheck check() { return StopCheck(&StopWhenHolding::stop, this); }
};

// A stop check that answers true from its call number `first` on.
struct StopFrom {
    int first;
    int asked = 0;
    static bool stop(void* self) {
        auto& check = *static_cast<StopFrom*>(self);
        return ++check.asked >= check.first;
    }
    StopCheck check() { return StopCheck(&StopFrom::stop, this); }
};

TEST(FdLineWriter, TellsTheKindOfOutput) {
    Pipe pipe;
    EXPECT_EQ(FdLineWriter(pipe.write_end).kind(), FdLineWriter::Kind::Pipe);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(FdLineWriter(pair[0]).kind(), FdLineWriter::Kind::Socket);
    close(pair[0]);
    close(pair[1]);
    FILE* file = tmpfile();
    EXPECT_EQ(FdLineWriter(fileno(file)).kind(), FdLineWriter::Kind::RegularFile);
    fclose(file);
}

// A pipe that nobody reads fills up; the write then waits, asking the stop
// check, and stops at once when told: the pipe holds whole lines only.
TEST(FdLineWriter, AStalledPipeStopsAtAWholeLine) {
    Pipe pipe;
    const std::string text = lines_of(1 << 20);
    StopWhenHolding stop{pipe.read_end, 60000};
    const LineWrite sent = FdLineWriter(pipe.write_end).write(text, stop.check());
    EXPECT_TRUE(sent.stopped);
    EXPECT_EQ(sent.error, 0);
    EXPECT_EQ(sent.part, 0u);
    const std::string held = drain(pipe.read_end);
    EXPECT_EQ(held.size(), sent.whole);
    EXPECT_EQ(held, text.substr(0, held.size()));
    EXPECT_EQ(held.back(), '\n');
}

// A pipe that holds nothing takes up to half its size of whole lines in
// one write, which cannot wait: one look at the stop check before it.
TEST(FdLineWriter, AnEmptyPipeTakesHalfItsSizeAtOnce) {
    Pipe pipe;
    const auto half = static_cast<std::size_t>(fcntl(pipe.write_end, F_GETPIPE_SZ) / 2);
    ASSERT_GT(half, std::size_t{PIPE_BUF});
    const std::string text = lines_of(3 * half);
    StopFrom stop{2};
    const LineWrite sent = FdLineWriter(pipe.write_end).write(text, stop.check());
    EXPECT_TRUE(sent.stopped);
    EXPECT_EQ(stop.asked, 2);
    EXPECT_EQ(sent.part, 0u);
    EXPECT_GT(sent.whole, half - 80);  // the lines are shorter than 80 bytes
    EXPECT_LE(sent.whole, half);
    EXPECT_EQ(drain(pipe.read_end), text.substr(0, sent.whole));
}

// A pipe that holds bytes may have one page free only: a write takes at
// most PIPE_BUF bytes of whole lines, which it takes whole.
TEST(FdLineWriter, APipeThatHoldsBytesTakesAtMostPipeBufAtATime) {
    Pipe pipe;
    ASSERT_EQ(write(pipe.write_end, "x\n", 2), 2);
    const std::string text = lines_of(40000);
    StopFrom stop{2};
    const LineWrite sent = FdLineWriter(pipe.write_end).write(text, stop.check());
    EXPECT_TRUE(sent.stopped);
    EXPECT_EQ(sent.part, 0u);
    EXPECT_GT(sent.whole, 0u);
    EXPECT_LE(sent.whole, std::size_t{PIPE_BUF});
    EXPECT_EQ(drain(pipe.read_end), "x\n" + text.substr(0, sent.whole));
}

// EAGAIN on a non-blocking pipe is waited out: a reader that drains it
// slowly gets every line once, in order.
TEST(FdLineWriter, ANonBlockingPipeGetsEveryLine) {
    Pipe pipe;
    ASSERT_EQ(fcntl(pipe.write_end, F_SETFL, O_NONBLOCK), 0);
    const std::string text = lines_of(600000);
    std::string received;
    std::thread reader([&] {
        char buffer[3000];
        while (received.size() < text.size()) {
            const ssize_t got = read(pipe.read_end, buffer, sizeof buffer);
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
            usleep(200);
        }
    });
    const LineWrite sent = FdLineWriter(pipe.write_end).write(text, {});
    reader.join();
    EXPECT_TRUE(sent.complete());
    EXPECT_EQ(sent.whole, text.size());
    EXPECT_EQ(received, text);
}

TEST(FdLineWriter, AClosedPipeIsEpipe) {
    Pipe pipe;
    close(pipe.read_end);
    pipe.read_end = -1;
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const LineWrite sent = FdLineWriter(pipe.write_end).write(lines_of(1000), {});
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(sent.error, EPIPE);
    EXPECT_EQ(sent.whole + sent.part, 0u);
}

TEST(FdLineWriter, AClosedDescriptorIsEbadf) {
    Pipe pipe;
    const int fd = dup(pipe.write_end);
    close(fd);
    const LineWrite sent = FdLineWriter(fd).write("a\n", {});
    EXPECT_EQ(sent.error, EBADF);
}

// A socket whose peer reads nothing: the write stops at once when told,
// and counts the bytes of the last line that went out.
TEST(FdLineWriter, ASocketCountsThePartLineThatWentOut) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string text = lines_of(4 << 20);
    struct Third {
        int asked = 0;
        static bool stop(void* self) { return ++static_cast<Third*>(self)->asked == 3; }
    } third;
    const LineWrite sent = FdLineWriter(pair[0]).write(text, StopCheck(&Third::stop, &third));
    EXPECT_TRUE(sent.stopped);
    const std::string received = drain(pair[1]);
    EXPECT_EQ(received.size(), sent.whole + sent.part);
    EXPECT_EQ(received, text.substr(0, received.size()));
    EXPECT_EQ(sent.whole, whole_line_bytes(text, received.size()));
    close(pair[0]);
    close(pair[1]);
}

// A write that completes leaves all of its text, a last line without its
// newline too: only a failed write takes a part line back.
TEST(FdLineWriter, ACompleteWriteKeepsALastPartLine) {
    FILE* file = tmpfile();
    const LineWrite sent = FdLineWriter(fileno(file)).write("6-K\npart", {});
    EXPECT_TRUE(sent.complete());
    EXPECT_EQ(sent.whole + sent.part, 8u);
    EXPECT_EQ(lseek(fileno(file), 0, SEEK_CUR), 8);
    lseek(fileno(file), 0, SEEK_SET);
    EXPECT_EQ(drain(fileno(file)), "6-K\npart");
    fclose(file);
}

// A file of `size` bytes of "x" then "END", made in the working folder.
std::string file_with_trailer(const char* name, std::size_t size) {
    const std::string data = std::string(size, 'x') + "END";
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return "";
    close(fd);
    return data;
}

std::string contents(const char* name) {
    const int fd = open(name, O_RDONLY);
    std::string text = drain(fd);
    close(fd);
    return text;
}

// The file size limit cuts the write short in the middle of a line, then
// fails it (EFBIG), in a child process with SIGXFSZ ignored.
constexpr rlim_t kLimit = 100003;

std::string write_under_the_limit(const char* name, const std::string& text, LineWrite& sent, off_t& at) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
    const int fd = open(name, O_WRONLY);
    sent = FdLineWriter(fd).write(text, {});
    at = lseek(fd, 0, SEEK_CUR);
    close(fd);
    return "";
}

// Over a file longer than the limit: the part line stays (file data lies
// beyond it) and the position goes back to its start; every byte after the
// part line is the file's own.
TEST(FdLineWriter, AFailedWriteKeepsTheFileBeyondIt) {
    char name[] = "fd-writer-XXXXXX";
    close(mkstemp(name));
    const std::string before = file_with_trailer(name, 300000);
    const std::string text = lines_of(200000);
    const std::string report = run_in_child([&] {
        LineWrite sent;
        off_t at = 0;
        if (std::string failed = write_under_the_limit(name, text, sent, at); !failed.empty()) return failed;
        const std::string after = contents(name);
        const std::size_t out = sent.whole + sent.part;
        if (sent.error != EFBIG) return "error " + std::to_string(sent.error);
        if (out != kLimit || sent.whole != whole_line_bytes(text, kLimit)) {
            return "wrote " + std::to_string(sent.whole) + "+" + std::to_string(sent.part);
        }
        if (at != static_cast<off_t>(sent.whole) || text[sent.whole - 1] != '\n')
            return "position " + std::to_string(at);
        if (after.compare(0, out, text, 0, out) != 0) return std::string("the rows differ");
        if (after.substr(out) != before.substr(out)) return std::string("the file beyond them changed");
        return std::string("ok");
    });
    EXPECT_EQ(report, "ok");
    unlink(name);
}

// Appended at the end of a file: the part line is cut off again.
TEST(FdLineWriter, AFailedAppendCutsOffItsPartLine) {
    char name[] = "fd-writer-XXXXXX";
    close(mkstemp(name));
    file_with_trailer(name, 1000);
    const std::string text = lines_of(200000);
    const std::string report = run_in_child([&] {
        LineWrite sent;
        off_t at = 0;
        if (std::string failed = write_under_the_limit(name, text, sent, at); !failed.empty()) return failed;
        const std::string after = contents(name);
        if (sent.error != EFBIG || sent.part != 0) return "error " + std::to_string(sent.error);
        if (after.size() != sent.whole || at != static_cast<off_t>(sent.whole))
            return "size " + std::to_string(after.size());
        if (sent.whole != whole_line_bytes(text, kLimit)) return "wrote " + std::to_string(sent.whole);
        if (after.compare(0, sent.whole, text, 0, sent.whole) != 0) return std::string("the rows differ");
        return std::string("ok");
    });
    EXPECT_EQ(report, "ok");
    unlink(name);
}

// ---- LineOutput ------------------------------------------------------------

// Text is held until kWriteAt bytes are, then its whole lines go out in
// one write; a flush writes the rest.
TEST(LineOutput, HoldsTextUntilAWriteIsWorthIt) {
    FILE* file = tmpfile();
    const int fd = fileno(file);
    LineOutput output(fd);
    EXPECT_FALSE(output.terminal());
    const std::string text = lines_of(LineOutput::kWriteAt + 100);
    const std::size_t cut = text.size() - 7;  // inside the last line
    output.append(std::string_view(text).substr(0, 100));
    EXPECT_FALSE(output.due());
    output.append(std::string_view(text).substr(100, cut - 100));
    ASSERT_TRUE(output.due());
    ASSERT_TRUE(output.write_lines({}).complete());
    const std::size_t lines = whole_line_bytes(text, cut);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(lines));
    EXPECT_EQ(output.held(), cut - lines);
    output.append(std::string_view(text).substr(cut));
    EXPECT_FALSE(output.due());
    ASSERT_TRUE(output.flush({}).complete());
    EXPECT_EQ(output.held(), 0u);
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(drain(fd), text);
    fclose(file);
}

// A terminal gets each line as it is written.
TEST(LineOutput, ATerminalIsWrittenLineByLine) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    LineOutput output(terminal);
    EXPECT_TRUE(output.terminal());
    output.append("5\n");
    EXPECT_TRUE(output.due());
    close(terminal);
    close(master);
}

// A stalled pipe stops the write at a whole line; what did not go out
// stays held, and a later flush writes it: every byte once, in order.
// A line longer than PIPE_BUF goes in pieces: the piece that went out is
// not written again.
TEST(LineOutput, AStoppedWriteKeepsWhatDidNotGoOut) {
    for (const std::size_t line : {std::size_t{0}, std::size_t{3} * PIPE_BUF + 5}) {
        Pipe pipe;
        LineOutput output(pipe.write_end);
        const std::string text = lines_of(1 << 20) + std::string(line, 'L') + (line ? "\n" : "") + lines_of(1 << 16);
        output.append(text);
        std::string received;
        int stops = 0;
        while (output.held() != 0) {
            StopWhenHolding stop{pipe.read_end, 30000};
            const LineWrite sent = output.flush(stop.check());
            ASSERT_EQ(sent.error, 0);
            stops += sent.stopped;
            drain_into(pipe.read_end, received);
            ASSERT_EQ(received.size() + output.held(), text.size());
        }
        EXPECT_GT(stops, 1);
        EXPECT_EQ(received, text) << line;
    }
}

// Text written past the held text follows it, and is held only for what a
// stopped write left undone.
TEST(LineOutput, WritesABlockAfterTheHeldText) {
    Pipe pipe;
    LineOutput output(pipe.write_end);
    output.append("held\n");
    const std::string block = lines_of(1 << 20);
    StopWhenHolding stop{pipe.read_end, 30000};
    EXPECT_TRUE(output.write(block, stop.check()).stopped);
    std::string received = drain(pipe.read_end);
    EXPECT_EQ(received.back(), '\n');
    EXPECT_EQ(received.size() + output.held(), block.size() + 5);
    std::thread reader([&] { drain_into(pipe.read_end, received, true); });
    EXPECT_TRUE(output.flush({}).complete());
    EXPECT_TRUE(output.write(block, {}).complete());
    close(pipe.write_end);
    pipe.write_end = -1;
    reader.join();
    EXPECT_EQ(received, "held\n" + block + block);
    EXPECT_EQ(output.held(), 0u);
}

// A failed write drops what was held: the output is gone.
TEST(LineOutput, AFailedWriteDropsTheHeldText) {
    Pipe pipe;
    close(pipe.read_end);
    pipe.read_end = -1;
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    LineOutput output(pipe.write_end);
    output.append(lines_of(1000));
    EXPECT_EQ(output.flush({}).error, EPIPE);
    EXPECT_EQ(output.held(), 0u);
    EXPECT_EQ(output.write(lines_of(1000), {}).error, EPIPE);
    EXPECT_EQ(output.held(), 0u);
    std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace tallador
