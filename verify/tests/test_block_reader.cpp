// The block reader against the sequential one, over memory files: the same
// findings, numbered alike, the same line count and output, whatever the
// block size and the thread count, also when no thread can start; a stop
// check and a failed read end it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "run_in_child.hpp"

#include "utils/lines/block_reader.hpp"
#include "utils/lines/fd_reader.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/lines/normalizer.hpp"

namespace tallador {
namespace {

// A memory file holding `text`, closed when it goes.
struct MemoryFile {
    int fd = memfd_create("block-reader", 0);

    explicit MemoryFile(std::string_view text) {
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    }
    ~MemoryFile() { close(fd); }
};

// Each block's findings as "line:kind:text", and a normalizer's output; a
// header without the column stops the reading, as the command line stops.
template <class Reader>
struct Taken {
    Reader* reader;
    std::vector<Finding>* findings;
    std::vector<std::string> seen;
    std::string out;
    std::size_t blocks = 0;
    std::size_t stop_at = 0;  // the block whose check answers true, or 0

    static bool after_block(void* self) {
        auto& taken = *static_cast<Taken*>(self);
        for (const Finding& f : *taken.findings) {
            taken.seen.push_back(std::to_string(f.line) + ":" + std::to_string(static_cast<int>(f.kind)) + ":" +
                                 f.text);
        }
        const bool no_column =
            !taken.findings->empty() && taken.findings->back().kind == Finding::Kind::no_header_column;
        taken.findings->clear();
        if constexpr (requires { taken.reader->output(); }) {
            taken.out += taken.reader->output();
            taken.reader->output().clear();
        }
        return ++taken.blocks == taken.stop_at || no_column;
    }
};

struct Outcome {
    FdRead result;
    std::vector<std::string> seen;
    std::string out;
    ReadCounts counts;
};

// Reads `text` on `threads` threads (0: read_fd_lines) in blocks of `block` bytes.
template <class Reader>
Outcome read_text(std::string_view text, Reader reader, std::size_t threads, std::size_t block,
                  std::size_t stop_at = 0) {
    MemoryFile file(text);
    std::vector<Finding> findings;
    Taken<Reader> taken{&reader, &findings, {}, {}, 0, stop_at};
    const StopCheck check(&Taken<Reader>::after_block, &taken);
    Outcome outcome;
    outcome.result = threads == 0 ? read_fd_lines(file.fd, reader, findings, check, block, &outcome.counts)
                                  : read_fd_in_blocks(file.fd, reader, findings, check,
                                                      {.threads = threads, .block = block}, &outcome.counts);
    outcome.seen = std::move(taken.seen);
    outcome.out = std::move(taken.out);
    return outcome;
}

std::string repeated(std::string_view line, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += line;
    return text;
}

// Inputs whose lines cross blocks of every size: a byte-order mark, CRLF,
// no final newline, bad UTF-8, a character cut by a block's end, lines over
// the bound of 16 bytes (blank ones too), CSV and JSON rows.
const std::vector<std::string> kInputs = {
    "\xEF\xBB\xBF" + repeated("12.345.678-5\r\n7-K\r\n\r\n", 40) + "6-k",
    repeated("12345678-5\ncaf\xE9\n\xC3\xB1-7\n\xE2\x82\n", 30) + "7-K\n",
    repeated("7-K\n" + std::string(40, '1') + "\n" + std::string(50, ' ') + "\n6-k\n", 20) + std::string(70, '2'),
    "rut,name\n" + repeated("7-K,a\n12345678-5,\"b,c\"\n\"6-k\n", 25),
    "\n\n" + repeated("{\"rut\": \"7-K\"}\n{\"rut\": 123456785}\n{\"ru\": 1}\n", 25),
    "name,other\n" + repeated("7-K,a\n", 50),
    "",
};

template <class Reader>
void expect_alike(const Reader& reader) {
    for (const std::string& input : kInputs) {
        const Outcome alone = read_text(input, reader, 0, 7);
        for (const std::size_t threads : {1, 2, 3, 8}) {
            for (const std::size_t block : {1, 5, 17, 64, 4096}) {
                const Outcome blocks = read_text(input, reader, threads, block);
                EXPECT_EQ(blocks.result.stopped, alone.result.stopped);
                EXPECT_EQ(blocks.seen, alone.seen) << input << threads << " threads, blocks of " << block;
                EXPECT_EQ(blocks.out, alone.out) << input << threads << " threads, blocks of " << block;
                if (alone.result.complete()) {
                    EXPECT_EQ(blocks.counts.lines, alone.counts.lines) << input;
                    EXPECT_EQ(blocks.counts.bytes, input.size());
                }
            }
        }
    }
}

TEST(ReadFdInBlocks, ReportsWhatTheSequentialReaderReportsInTheSameOrder) {
    expect_alike(RutLineReader({}, 16));
    expect_alike(RutLineReader({.number = 1, .name = {}}, 16));
    expect_alike(RutLineReader({.name = "rut"}, 16));
    expect_alike(TextLineReader(16));
}

TEST(ReadFdInBlocks, NormalizesToTheSameBytesInTheSameOrder) {
    expect_alike(RutLineNormalizer({}, RutForm::dotted, 16));
    expect_alike(RutLineNormalizer({.name = "rut"}, RutForm::canonical, 16));
}

// Under an address space too small for a thread's stack, the calling thread
// reads each block itself.  The stacks are made larger than any that the C
// library keeps from threads that have ended, so that none is reused.
TEST(ReadFdInBlocks, ReadsOnTheCallingThreadWhenNoThreadCanStart) {
#if TALLADOR_HAS_ASAN
    GTEST_SKIP() << "the address sanitizer aborts when its own mappings hit the limit";
#endif
    const std::string& input = kInputs[1];
    const Outcome alone = read_text(input, RutLineReader({}, 16), 0, 7);
    const std::string report = test_support::run_in_child([&] {
        pthread_attr_t large;
        if (pthread_attr_init(&large) != 0 || pthread_attr_setstacksize(&large, std::size_t{256} << 20) != 0 ||
            pthread_setattr_default_np(&large) != 0) {
            return std::string("no stack size");
        }
        const rlim_t limit = test_support::mapped_bytes() + (std::size_t{64} << 20);
        const rlimit bounds{limit, limit};
        if (setrlimit(RLIMIT_AS, &bounds) != 0) return std::string("no limit");
        try {
            std::thread([] {}).join();
            return std::string("a thread started");
        } catch (const std::system_error&) {
        }
        const Outcome blocks = read_text(input, RutLineReader({}, 16), 4, 64);
        return std::string(blocks.seen == alone.seen && blocks.result.complete() ? "alike" : "not alike");
    });
    EXPECT_EQ(report, "alike");
}

TEST(ReadFdInBlocks, StopsWhenTheCheckSaysSo) {
    const std::string input = repeated("7-K\n", 1000);
    const Outcome outcome = read_text(input, RutLineReader({}), 4, 64, 3);
    EXPECT_TRUE(outcome.result.stopped);
    EXPECT_EQ(outcome.result.error, 0);
    EXPECT_LT(outcome.seen.size(), 1000u);
    for (std::size_t i = 0; i < outcome.seen.size(); ++i) EXPECT_EQ(outcome.seen[i], std::to_string(i + 1) + ":0:7-K");
}

TEST(ReadFdInBlocks, ReportsTheErrnoOfAFailedRead) {
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    RutLineReader reader({});
    std::vector<Finding> findings;
    const FdRead result = read_fd_in_blocks(directory, reader, findings, {}, {.threads = 2}, nullptr);
    close(directory);
    EXPECT_EQ(result.error, EISDIR);
    EXPECT_FALSE(result.complete());
}

}  // namespace
}  // namespace tallador
