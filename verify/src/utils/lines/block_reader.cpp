#include "utils/lines/block_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "utils/fault.hpp"
#include "utils/lines/normalizer.hpp"

namespace tallador {

namespace {

// Whether the reader writes the lines out again (a normalizer).
template <class Reader>
constexpr bool kWrites = requires(Reader& reader) { reader.output(); };

// Whether the reader can read no more (a CSV header without the column).
template <class Reader>
bool stopped(const Reader& reader) {
    if constexpr (requires { reader.stopped(); }) {
        return reader.stopped();
    } else {
        return false;
    }
}

// One block on its way: filled by the reading thread, read by a worker
// with its own copy of the reader, taken back in order.
template <class Reader>
struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool last = false;
    std::optional<Reader> reader;
    std::uint64_t base = 0;  // the copy's lines() before the block
    std::vector<Finding> findings;
    std::string out;
    std::exception_ptr failure;
    bool done = false;  // under the workers' lock

    void read() noexcept {
        try {
            const std::string_view text(bytes.get(), size);
            if constexpr (kWrites<Reader>) {
                reader->read(text, last, findings, out);
            } else {
                reader->read(text, last, findings);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

// The worker threads: each takes the next block given and reads it.
template <class Reader>
class Workers {
public:
    // Should a thread fail to start (std::system_error, or no memory for its
    // state), the workers are those that started; with none, the caller
    // reads each block itself.  None is left running by a throw.
    explicit Workers(std::size_t threads) {
        threads_.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                break;
            }
        }
    }

    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { stop(); }

    void give(Block<Reader>& block) {
        if (threads_.empty()) {
            block.read();
            block.done = true;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(&block);
        }
        given_.notify_one();
    }

    void wait_for(const Block<Reader>& block) {
        std::unique_lock lock(mutex_);
        read_.wait(lock, [&] { return block.done; });
    }

    bool is_done(const Block<Reader>& block) {
        const std::lock_guard lock(mutex_);
        return block.done;
    }

private:
    void work() {
        for (;;) {
            Block<Reader>* block = nullptr;
            {
                std::unique_lock lock(mutex_);
                given_.wait(lock, [&] { return quit_ || !waiting_.empty(); });
                if (quit_) return;
                block = waiting_.front();
                waiting_.pop_front();
            }
            block->read();
            {
                const std::lock_guard lock(mutex_);
                block->done = true;
            }
            read_.notify_all();
        }
    }

    void stop() noexcept {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        given_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    std::mutex mutex_;
    std::condition_variable given_;
    std::condition_variable read_;
    std::deque<Block<Reader>*> waiting_;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

template <class Reader>
class BlockPipeline {
public:
    BlockPipeline(int fd, Reader& reader, std::vector<Finding>& findings, StopCheck after_block, BlockReading options,
                  ReadCounts& counts)
        : fd_(fd),
          reader_(reader),
          findings_(findings),
          after_block_(after_block),
          block_(std::max<std::size_t>(options.block, 1)),
          threads_(std::max<std::size_t>(options.threads, 1)),
          counts_(counts) {}

    FdRead run() {
        for (;;) {
            if (const std::optional<FdRead> end = read_alone()) return *end;
            if (const std::optional<FdRead> end = read_in_parallel()) return *end;
        }
    }

private:
    // The bytes a block holds at most: an unended line within the bound, then a read.
    std::size_t capacity() const noexcept { return reader_.max_line() + 1 + block_; }

    // The caller's reader reads on from the carried bytes, as read_fd_lines
    // reads, until it has settled again; the end of the reading, or nullopt.
    std::optional<FdRead> read_alone() {
        std::vector<char> buffer(carry_.size() + capacity());
        std::memcpy(buffer.data(), carry_.data(), carry_.size());
        std::size_t held = carry_.size();
        carry_.clear();
        bool end = false;
        for (;;) {
            const std::uint64_t base = reader_.lines();
            const std::size_t first = findings_.size();
            const std::size_t used = reader_.read(std::string_view(buffer.data(), held), end, findings_);
            std::memmove(buffer.data(), buffer.data() + used, held - used);
            held -= used;
            renumber(first, base, reader_.lines() - base);
            if (after_block_()) return FdRead{0, true};
            if (end || stopped(reader_)) return FdRead{};
            if (reader_.settled()) {
                carry_.assign(buffer.data(), held);
                return std::nullopt;
            }
            if (held == buffer.size()) throw InternalFault("the line reader held a whole buffer");
            const ssize_t got = read_some(buffer.data() + held, std::min(block_, buffer.size() - held));
            if (got < 0) return FdRead{errno, false};
            held += static_cast<std::size_t>(got);
            end = got == 0;
        }
    }

    // Blocks cut after their last newline, each read on a worker, until
    // the input ends or an over-long line comes (nullopt: read_alone).
    std::optional<FdRead> read_in_parallel() {
        if (!workers_) workers_.emplace(threads_);
        for (;;) {
            Block<Reader>& block = new_block();
            const ssize_t got = fill(block);
            const bool last = block.last;
            const bool too_long = carry_.size() > reader_.max_line() + 1;
            if (got >= 0 && (block.size != 0 || last)) {
                give(block);
            } else {
                recycle(block);
            }
            if (got < 0) {
                const int error = errno;
                if (const std::optional<FdRead> end = take_back_all()) return end;
                return FdRead{error, false};
            }
            if (last || too_long) {
                if (const std::optional<FdRead> end = take_back_all()) return end;
                if (last) return FdRead{};
                return std::nullopt;
            }
            if (const std::optional<FdRead> end = take_back_ready()) return end;
        }
    }

    // Reads into `block` after the carried bytes up to a newline or the
    // end; leaves in carry_ the bytes after the last newline.  The bytes
    // of the last read, 0 at the end, or -1 with errno set.
    ssize_t fill(Block<Reader>& block) {
        std::memcpy(block.bytes.get(), carry_.data(), carry_.size());
        std::size_t held = carry_.size();
        carry_.clear();
        for (;;) {
            const ssize_t got = read_some(block.bytes.get() + held, block_);
            if (got < 0) {
                carry_.assign(block.bytes.get(), held);
                block.size = 0;
                return got;
            }
            const auto* start = block.bytes.get() + held;
            held += static_cast<std::size_t>(got);
            if (got == 0) {
                block.size = held;
                block.last = true;
                return got;
            }
            const auto* newline = static_cast<const char*>(::memrchr(start, '\n', static_cast<std::size_t>(got)));
            if (newline != nullptr || held > reader_.max_line() + 1) {
                block.size = newline == nullptr ? 0 : static_cast<std::size_t>(newline + 1 - block.bytes.get());
                carry_.assign(block.bytes.get() + block.size, held - block.size);
                return got;
            }
        }
    }

    // read(2), tried again when interrupted.
    ssize_t read_some(char* into, std::size_t size) {
        for (;;) {
            const ssize_t got = ::read(fd_, into, size);
            if (got >= 0) counts_.bytes += static_cast<std::uint64_t>(got);
            if (got >= 0 || errno != EINTR) return got;
        }
    }

    Block<Reader>& new_block() {
        auto block = std::make_unique<Block<Reader>>();
        if (spare_.empty()) {
            block->bytes.reset(new char[capacity()]);
        } else {
            block->bytes = std::move(spare_.back());
            spare_.pop_back();
        }
        if (!spare_out_.empty()) {
            block->out = std::move(spare_out_.back());
            spare_out_.pop_back();
        }
        blocks_.push_back(std::move(block));
        return *blocks_.back();
    }

    void recycle(Block<Reader>& block) {
        spare_.push_back(std::move(block.bytes));
        blocks_.pop_back();
    }

    void give(Block<Reader>& block) {
        block.reader.emplace(reader_);
        if constexpr (kWrites<Reader>) {
            block.reader->output().clear();
            block.out.reserve(block.size + block.size / 2);  // a dotted form is at most a third longer than its line
        }
        block.base = reader_.lines();
        workers_->give(block);
    }

    // Takes back the blocks read, in order, waiting while too many are held.
    std::optional<FdRead> take_back_ready() {
        while (!blocks_.empty()) {
            const bool full = blocks_.size() > threads_ + 1;
            if (!full && !workers_->is_done(*blocks_.front())) return std::nullopt;
            if (const std::optional<FdRead> end = take_back_front()) return end;
        }
        return std::nullopt;
    }

    std::optional<FdRead> take_back_all() {
        while (!blocks_.empty()) {
            if (const std::optional<FdRead> end = take_back_front()) return end;
        }
        return std::nullopt;
    }

    std::optional<FdRead> take_back_front() {
        Block<Reader>& block = *blocks_.front();
        workers_->wait_for(block);
        if (block.failure) std::rethrow_exception(block.failure);
        const std::size_t first = findings_.size();
        findings_.insert(findings_.end(), std::make_move_iterator(block.findings.begin()),
                         std::make_move_iterator(block.findings.end()));
        if constexpr (kWrites<Reader>) take_output(block.out);
        renumber(first, block.base, block.reader->lines() - block.base);
        spare_.push_back(std::move(block.bytes));
        blocks_.pop_front();
        if (after_block_()) return FdRead{0, true};
        return std::nullopt;
    }

    // A block's output after the reader's: handed over whole when the reader
    // holds none, as it does once the caller has taken each block's, so that
    // the bytes are not copied; the block's string is kept for a later block.
    void take_output(std::string& out) {
        std::string& output = reader_.output();
        if (output.empty()) {
            output.swap(out);
        } else {
            output += out;
        }
        out.clear();
        spare_out_.push_back(std::move(out));
    }

    // Findings from `first` on were numbered from `base` by a reader that
    // read `lines` lines: numbered on from the lines taken back before.
    void renumber(std::size_t first, std::uint64_t base, std::uint64_t lines) {
        for (std::size_t i = first; i < findings_.size(); ++i)
            findings_[i].line = findings_[i].line - base + counts_.lines;
        counts_.lines += lines;
    }

    int fd_;
    Reader& reader_;
    std::vector<Finding>& findings_;
    StopCheck after_block_;
    std::size_t block_;
    std::size_t threads_;
    ReadCounts& counts_;
    std::string carry_;
    std::deque<std::unique_ptr<Block<Reader>>> blocks_;
    std::vector<std::unique_ptr<char[]>> spare_;
    std::vector<std::string> spare_out_;      // the output strings of the blocks taken back
    std::optional<Workers<Reader>> workers_;  // last, so that it stops before the blocks go
};

}  // namespace

template <class Reader>
FdRead read_fd_in_blocks(int fd, Reader& reader, std::vector<Finding>& findings, StopCheck after_block,
                         BlockReading options, ReadCounts* counts) {
    ReadCounts own;
    BlockPipeline<Reader> pipeline(fd, reader, findings, after_block, options, counts == nullptr ? own : *counts);
    return pipeline.run();
}

template FdRead read_fd_in_blocks(int, RutLineReader&, std::vector<Finding>&, StopCheck, BlockReading, ReadCounts*);
template FdRead read_fd_in_blocks(int, TextLineReader&, std::vector<Finding>&, StopCheck, BlockReading, ReadCounts*);
template FdRead read_fd_in_blocks(int, RutLineNormalizer&, std::vector<Finding>&, StopCheck, BlockReading, ReadCounts*);

}  // namespace tallador
