// Fuzz target: the block reader of the command line (block_reader.hpp).  The
// first byte chooses the reader (whole lines checked as RUTs, a column
// number, a column name, every line as text, or normalize's rewriting), the
// second the bound on a line's length and the CSV delimiter, and the third
// the block size and the thread count.  Read from a memory file on threads,
// the findings, their line numbers, the lines counted and a normalizer's
// output must be exactly those of read_fd_lines, the sequential reader, over
// the same file (up to a CSV header without the column, where both stop).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "invariants.hpp"
#include "utils/lines/block_reader.hpp"
#include "utils/lines/fd_reader.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/lines/normalizer.hpp"

namespace {

using namespace tallador;

// A memory file holding `text`, at its start; -1 if none can be had.
int memory_file(std::string_view text) {
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0) return -1;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a reading gave: its findings in order, its line count and output.
struct Read {
    bool stopped = false;
    std::vector<Finding> findings;
    ReadCounts counts;
    std::string out;
};

// Takes the findings (and a normalizer's output) of each block as the command
// line does, which stops at a header without the column.
template <class Reader>
struct Taker {
    Reader* reader;
    std::vector<Finding>* findings;
    Read* read;

    static bool after_block(void* self) {
        auto& taker = *static_cast<Taker*>(self);
        const bool no_column =
            !taker.findings->empty() && taker.findings->back().kind == Finding::Kind::no_header_column;
        for (Finding& finding : *taker.findings) taker.read->findings.push_back(std::move(finding));
        taker.findings->clear();
        if constexpr (requires { taker.reader->output(); }) {
            taker.read->out += taker.reader->output();
            taker.reader->output().clear();
        }
        return no_column;
    }
};

template <class Reader>
Read read_file(std::string_view text, Reader reader, std::size_t block, std::size_t threads) {
    Read read;
    const int fd = memory_file(text);
    if (fd < 0) return read;
    std::vector<Finding> findings;
    Taker<Reader> taker{&reader, &findings, &read};
    const StopCheck after_block(&Taker<Reader>::after_block, &taker);
    const FdRead result = threads == 0 ? read_fd_lines(fd, reader, findings, after_block, block, &read.counts)
                                       : read_fd_in_blocks(fd, reader, findings, after_block,
                                                           {.threads = threads, .block = block}, &read.counts);
    close(fd);
    FUZZ_CHECK(result.error == 0);
    read.stopped = result.stopped;
    return read;
}

bool same(const Read& a, const Read& b) {
    if (a.findings.size() != b.findings.size() || a.out != b.out) return false;
    if (!a.stopped && a.counts.lines != b.counts.lines) return false;
    if (a.stopped != b.stopped || (!a.stopped && a.counts.bytes != b.counts.bytes)) return false;
    for (std::size_t i = 0; i < a.findings.size(); ++i) {
        const Finding& x = a.findings[i];
        const Finding& y = b.findings[i];
        if (x.line != y.line || x.kind != y.kind || x.text != y.text || x.at != y.at) return false;
    }
    return true;
}

template <class Reader>
void check(std::string_view text, const Reader& reader, std::size_t block, std::size_t threads) {
    const Read alone = read_file(text, reader, block, 0);
    FUZZ_CHECK(same(read_file(text, reader, block, threads), alone));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t choice = data[0];
    const std::size_t bound = data[1] >= 128 ? kMaxLineBytes : data[1] % 64 + 1;
    const std::size_t block = data[2] % 64 + 1;
    const std::size_t threads = data[2] / 64 + 1;
    const std::string_view text = fuzz::as_text(data + 3, size - 3);
    ColumnChoice column;
    if (choice % 5 == 1) column.number = choice / 5 % 4 + 1;
    if (choice % 5 == 2) column.name = "rut";
    column.delimiter = fuzz::kDelimiters[data[1] >> 5 & 3];
    switch (choice % 5) {
        case 3: check(text, TextLineReader(bound), block, threads); break;
        case 4:
            column.number = choice / 5 % 3;
            check(text, RutLineNormalizer(column, RutForm::dotted, bound), block, threads);
            break;
        default: check(text, RutLineReader(column, bound), block, threads); break;
    }
    return 0;
}
