// Fuzz target: the file-descriptor loops of the command line and the
// streams.  The first byte chooses the block size of the reads and the
// place of a write into existing data; the rest is the text.
//   read_fd_lines over a memory file must report exactly what the same
//   reader reports when handed all of the text at once.
//   FdLineWriter over a memory file that already holds data must leave it
//   as an overwrite in place: the bytes before and beyond the written
//   lines unchanged, the lines in between; over a pipe, the lines as given.
//   LineOutput, given the text in pieces (held, or written past what it
//   holds), must write the pieces in order, each byte once.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "invariants.hpp"
#include "utils/lines/fd_reader.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/write/fd_writer.hpp"
#include "utils/write/line_output.hpp"

namespace {

using namespace tallador;

// A memory file holding `text`, positioned at `at`; -1 if none can be had.
int memory_file(std::string_view text, off_t at) {
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0) return -1;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, at, SEEK_SET) != at) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string contents(int fd) {
    std::string all;
    char block[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) all.append(block, static_cast<std::size_t>(got));
    return all;
}

bool same(const std::vector<Finding>& a, const std::vector<Finding>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].line != b[i].line || a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].at != b[i].at)
            return false;
    }
    return true;
}

void check_reader(std::string_view text, std::size_t block) {
    const int fd = memory_file(text, 0);
    if (fd < 0) return;
    RutLineReader by_fd({}, 64);
    std::vector<Finding> found, all;
    const FdRead read = read_fd_lines(fd, by_fd, found, {}, block);
    close(fd);
    FUZZ_CHECK(read.complete());
    RutLineReader at_once({}, 64);
    at_once.read(text, true, all);
    FUZZ_CHECK(same(found, all));
}

void check_writer(std::string_view existing, std::string_view lines, off_t at) {
    const int fd = memory_file(existing, at);
    if (fd < 0) return;
    FdLineWriter writer(fd);
    FUZZ_CHECK(writer.kind() == FdLineWriter::Kind::RegularFile);
    const LineWrite wrote = writer.write(lines, {});
    FUZZ_CHECK(wrote.complete() && wrote.whole == lines.size() && wrote.part == 0);
    std::string expected(existing);
    expected.replace(static_cast<std::size_t>(at),
                     std::min(lines.size(), existing.size() - static_cast<std::size_t>(at)), lines);
    FUZZ_CHECK(contents(fd) == expected);
    close(fd);
}

void check_pipe(std::string_view lines) {
    int ends[2];
    if (lines.size() > 60000 || pipe(ends) != 0) return;  // within the pipe's room: no reader needed
    FdLineWriter writer(ends[1]);
    FUZZ_CHECK(writer.kind() == FdLineWriter::Kind::Pipe);
    const LineWrite wrote = writer.write(lines, {});
    close(ends[1]);
    FUZZ_CHECK(wrote.complete() && wrote.whole == lines.size());
    FUZZ_CHECK(contents(ends[0]) == lines);
    close(ends[0]);
}

// The text in pieces of `step` bytes, every third one written past the
// held text, the others held and their whole lines written when due.
void check_output(std::string_view text, std::size_t step) {
    const int fd = memory_file("", 0);
    if (fd < 0) return;
    std::string expected;
    {
        LineOutput output(fd);
        for (std::size_t at = 0, piece = 0; at < text.size(); at += step, ++piece) {
            const std::string_view part = text.substr(at, step);
            expected += part;
            if (piece % 3 == 2) {
                FUZZ_CHECK(output.write(part, {}).complete() && output.held() == 0);
                continue;
            }
            output.append(part);
            if (output.due()) FUZZ_CHECK(output.write_lines({}).complete());
        }
        FUZZ_CHECK(output.flush({}).complete() && output.held() == 0);
    }
    FUZZ_CHECK(contents(fd) == expected);
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t block = 1 + data[0] % 97;
    const std::string_view text = tallador::fuzz::as_text(data + 1, size - 1);
    check_reader(text, block);
    const std::size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);
    std::string lines(text.substr(cut));
    if (lines.empty() || lines.back() != '\n') lines += '\n';
    const std::string_view existing = text.substr(0, text.size() - cut / 2);
    check_writer(existing, lines, static_cast<off_t>(std::min(existing.size(), cut)));
    check_pipe(lines);
    check_output(text, block);
    return 0;
}
