// The submodule `generation` of rs_text: streams of unique random RUTs, for
// tallador.rut.iter_ruts and tallador.rut.write_ruts.
//
//   iter_ruts(n, min, max, seed=None) -> RutStream
//       the RUTs of rs_verify.generate(n, min, max, seed), in its order
//   RutStream.__next__() -> tallador.rut.Rut
//   RutStream.write(file, format="plain", dotted=False, progress=None) -> int
//       formats the RUTs left and writes them to a file descriptor, a
//       binary file object or a file named by its path, calling
//       progress(rows, bytes) after each block when given; returns how many
//
// A stream holds the seen set and one block of rows, never the list.  An
// argument beyond its limit (min from 1, max up to 999 999 999: a stream
// draws only RUTs that validate accepts) raises ValueError naming it.  Writing
// draws and formats each block without the interpreter (and writes it too,
// to a file descriptor, by FdLineWriter), checking for signals between
// rounds of draws and while the output blocks.  However a call ends, the
// stream stands right after the last row that reached the output: rows
// drawn and not written come out first on the next call.
#include <Python.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "lib/frame/arguments.hpp"
#include "lib/frame/call_frame.hpp"
#include "lib/frame/compat.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/entries.hpp"
#include "utils/random/fork_gate.hpp"
#include "utils/rut/generator.hpp"
#include "utils/write/fd_writer.hpp"
#include "utils/write/rut_rows.hpp"
namespace tallador::py {
namespace {

constexpr ArgumentSpec kIterRuts{
    .function = "iter_ruts", .parameters = {"n", "min", "max", "seed"}, .required = 3, .singular_count = true};
constexpr ArgumentSpec kWrite{.owner = "RutStream",
                              .function = "write",
                              .parameters = {"file", "format", "dotted", "progress"},
                              .required = 1,
                              .defaults = {"", "'plain'", "False"},
                              .singular_count = true};

// Rows drawn at a time for iteration: 32 KiB of RUTs, tens of microseconds.
constexpr std::size_t kBatchRows = 4096;
// Rows drawn and written at a time: at most 1.1 MiB of text a write.  The
// stream's block holds this many, for iteration's batches too.
constexpr std::size_t kBlockRows = 16384;

// ---- arguments ----------------------------------------------------------

// An int (or object with __index__) as 64 bits, clamped; `above` says
// whether it lay above them.  A non-int raises the TypeError naming `parameter`.
bool to_clamped_int64(PyObject* object, std::string_view parameter, std::int64_t& converted, bool& above) {
    ptr index(PyNumber_Index(object));
    if (!index) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
        PyErr_Clear();
        raise_downcast_error(object, "int", parameter);
        return false;
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (value == -1 && PyErr_Occurred()) return false;
    converted = overflow > 0 ? INT64_MAX : overflow < 0 ? INT64_MIN : value;
    above = overflow > 0;
    return true;
}

// Raises the ValueError of a refused argument of a stream: "argument 'max'
// must be at most 999999999, the greatest number of a RUT, not 2147483647".
[[gnu::cold]] PyObject* raise_stream_argument_error(std::string_view parameter, std::string_view requirement,
                                                    PyObject* given) {
    const std::string name(parameter), must(requirement);
    PyErr_Format(PyExc_ValueError, "argument '%s' must be %s, not %R", name.c_str(), must.c_str(), given);
    return nullptr;
}

// The request of iter_ruts(n, min, max, seed=None), or null with the
// TypeError of a non-int or the ValueError of a value beyond its limit set.
std::optional<RutRequest> to_stream_request(PyObject* const* bound) {
    constexpr const char* kNames[] = {"n", "min", "max", "seed"};
    std::int64_t values[4] = {};
    bool above[4] = {};
    const bool seeded = bound[3] != nullptr && bound[3] != Py_None;
    for (std::size_t i = 0; i < (seeded ? 4u : 3u); ++i) {
        if (!to_clamped_int64(bound[i], kNames[i], values[i], above[i])) return std::nullopt;
    }
    if (above[3]) {
        raise_stream_argument_error("seed", "at most " + std::to_string(INT64_MAX), bound[3]);
        return std::nullopt;
    }
    const auto checked = check_stream_request(values[0], values[1], values[2],
                                              seeded ? std::optional<std::int64_t>(values[3]) : std::nullopt);
    if (!checked) {
        const StreamArgumentError& error = checked.error();
        const auto at = std::find(std::begin(kNames), std::end(kNames), error.parameter) - std::begin(kNames);
        raise_stream_argument_error(error.parameter, error.requirement, bound[at]);
        return std::nullopt;
    }
    return checked.value();
}

// ---- the stream ---------------------------------------------------------

struct StreamBody {
    std::unique_ptr<RutDraws> draws;
    std::unique_ptr<DrawnRut[]> rows;  // kBlockRows, made on first use
    std::size_t next = 0;              // rows[next] to rows[filled - 1]: drawn, not handed out yet
    std::size_t filled = 0;
    const TextState* state = nullptr;  // of the module that made the stream's type
    bool header_written = false;       // the csv header, once before the rows written as csv
    bool busy = false;                 // a call is drawing or writing: no other may enter
    std::uint64_t busy_forks = 0;      // fork_count() when busy was set
};

struct RutStreamObject {
    PyObject_HEAD
    StreamBody body;
};

StreamBody& body(PyObject* self) noexcept { return reinterpret_cast<RutStreamObject*>(self)->body; }

// Runs `step` on the stream alone: under the object's critical section
// (free-threaded builds) and refused while another call is drawing, which
// the section does not cover once that call has detached from the interpreter.
// In a child forked meanwhile that call's thread is gone, and the stream,
// which the fork gate kept whole, is free again.
template <class Step>
PyObject* exclusive(PyObject* self, Step step) noexcept {
    PyObject* result = nullptr;
    Py_BEGIN_CRITICAL_SECTION(self);
    StreamBody& stream = body(self);
    if (stream.busy && stream.busy_forks == fork_count()) {
        PyErr_SetString(PyExc_ValueError, "the RUT stream is already in use");
    } else {
        stream.busy = true;
        stream.busy_forks = fork_count();
        result = call_frame([&] { return step(stream); });
        stream.busy = false;
    }
    Py_END_CRITICAL_SECTION();
    return result;
}

PyObject* stream_new(PyObject* type, std::unique_ptr<RutDraws> draws) {
    auto* stream_type = reinterpret_cast<PyTypeObject*>(type);
    PyObject* self = stream_type->tp_alloc(stream_type, 0);
    if (self == nullptr) return nullptr;
    new (&body(self)) StreamBody{};
    body(self).draws = std::move(draws);
    body(self).state = static_cast<const TextState*>(PyType_GetModuleState(stream_type));
    return self;
}

void stream_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    body(self).~StreamBody();
    type->tp_free(self);
    Py_DECREF(type);
}

// The rows drawn and not handed out or written yet.
std::span<const DrawnRut> pending(const StreamBody& stream) noexcept {
    return {stream.rows.get() + stream.next, stream.filled - stream.next};
}

// Draws up to `count` rows into the stream's block, which must have none
// pending; those drawn stay there however the draw ends.
void draw_rows(StreamBody& stream, std::size_t count, StopCheck stop) {
    if (!stream.rows) stream.rows = std::make_unique_for_overwrite<DrawnRut[]>(kBlockRows);
    stream.next = stream.filled = 0;
    stream.draws->draw({stream.rows.get(), count}, stop, &stream.filled);
}

// Draws the next batch, attached (a batch is tens of microseconds), running
// the signal handlers between rounds of draws.  False with the handler's
// exception set when one raised; what was drawn stays for later.
bool refill(StreamBody& stream) {
    draw_rows(stream, kBatchRows, kAttachedStopCheck);
    return !PyErr_Occurred();
}

PyObject* next_rut(StreamBody& stream) {
    if (stream.next == stream.filled) {
        if (stream.draws->left() == 0) return nullptr;  // the end: StopIteration
        if (!refill(stream)) return nullptr;
        if (stream.filled == 0) return nullptr;
    }
    const DrawnRut& rut = stream.rows[stream.next];
    ptr number(PyLong_FromUnsignedLong(rut.correlative));
    if (!number) return nullptr;
    ptr verifier(PyUnicode_FromOrdinal(static_cast<unsigned char>(rut.verifier)));
    if (!verifier) return nullptr;
    // tuple.__new__(Rut, (number, verifier)), what Rut(number, verifier) does
    // through the NamedTuple's __new__, without its Python frame.
    ptr pair(PyTuple_Pack(2, number.get(), verifier.get()));
    if (!pair) return nullptr;
    PyObject* const args[] = {stream.state->rut_class, pair.get()};
    PyObject* value = PyObject_Vectorcall(stream.state->tuple_new, args, 2, nullptr);
    if (value != nullptr) ++stream.next;
    return value;
}

PyObject* stream_next(PyObject* self) {
    return exclusive(self, [](StreamBody& stream) { return next_rut(stream); });
}

// ---- writing ------------------------------------------------------------

// Where the rows go: a file descriptor, or a file object's bound write(),
// or a file named by its path (`path`, its bytes), which the write opens as
// `fd` and closes.
struct Target {
    int fd = -1;
    ptr write;
    ptr path;
    PyObject* named = nullptr;  // the path as given (borrowed), which errors name
};

// Whether `file` is a path: a str, bytes, or an object whose type has __fspath__ (os.PathLike).
int is_path(PyObject* file) {
    if (PyUnicode_Check(file) || PyBytes_Check(file)) return 1;
    return PyObject_HasAttrStringWithError(reinterpret_cast<PyObject*>(Py_TYPE(file)), "__fspath__");
}

bool to_target(PyObject* file, Target& target) {
    if (PyLong_Check(file)) {
        std::int32_t fd = -1;
        if (!to_int32(file, "file", fd)) return false;
        if (fd < 0) {
            PyErr_Format(PyExc_ValueError, "argument 'file': a file descriptor must be non-negative, not %d", fd);
            return false;
        }
        target.fd = fd;
        return true;
    }
    const int path = is_path(file);
    if (path < 0) return false;
    if (path != 0) {
        PyObject* encoded = nullptr;  // os.fsencode's bytes; a NUL in them raises ValueError
        if (PyUnicode_FSConverter(file, &encoded) == 0) return false;
        target.path = ptr(encoded);
        target.named = file;
        return true;
    }
    ptr text_stream(PyImport_ImportModuleAttrString("io", "TextIOBase"));
    if (!text_stream) return false;
    const int text = PyObject_IsInstance(file, text_stream.get());
    if (text < 0) return false;
    if (text != 0) {
        PyErr_Format(PyExc_TypeError,
                     "argument 'file': a binary file was expected, not the text stream '%T'; "
                     "write to its buffer, such as sys.stdout.buffer",
                     file);
        return false;
    }
    PyObject* write = nullptr;
    if (PyObject_GetOptionalAttrString(file, "write", &write) < 0) return false;
    target.write = ptr(write);
    if (!target.write) {
        PyErr_Format(PyExc_TypeError,
                     "argument 'file': an int file descriptor, a path or a binary file with write() was expected, "
                     "not '%T'",
                     file);
        return false;
    }
    return true;
}

// The text of one block: the csv header first, until it is written, then the rows.
class BlockText {
public:
    explicit BlockText(std::size_t rows)
        : data_(std::make_unique_for_overwrite<char[]>(rows * kMaxRowBytes + kCsvHeader.size())) {}

    void append(std::string_view text) noexcept {
        std::copy(text.begin(), text.end(), end_);
        end_ += text.size();
    }
    void append(std::span<const DrawnRut> ruts, RowStyle style) noexcept { end_ = write_rows(end_, ruts, style); }
    std::string_view view() const noexcept { return {data_.get(), static_cast<std::size_t>(end_ - data_.get())}; }
    void clear() noexcept { end_ = data_.get(); }

private:
    std::unique_ptr<char[]> data_;
    char* end_ = data_.get();
};

// The bytes that the exception being raised says were taken: a
// BlockingIOError's characters_written, else none.
std::size_t taken_by_failed_write() noexcept {
    PyObject* raised = PyErr_GetRaisedException();
    std::size_t taken = 0;
    if (PyErr_GivenExceptionMatches(raised, PyExc_BlockingIOError)) {
        PyObject* count = nullptr;
        if (PyObject_GetOptionalAttrString(raised, "characters_written", &count) > 0) {
            const Py_ssize_t written = PyLong_AsSsize_t(count);
            if (written > 0) taken = static_cast<std::size_t>(written);
            Py_DECREF(count);
        }
        PyErr_Clear();  // a failure to read the count is not the error to raise
    }
    PyErr_SetRaisedException(raised);
    return taken;
}

// Hands text to a file object's write(), as one bytes object; a raw file
// may take less than it is given and say how much, and is then given a
// memoryview of the rest (a slice, not a copy).  False with the exception
// set when write() raised or took nothing; `done` counts what it took.
bool write_all_to_file(PyObject* write, std::string_view text, std::size_t& done) {
    ptr whole(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!whole) return false;
    ptr view, rest;
    PyObject* chunk = whole.get();
    while (done < text.size()) {
        ptr result(PyObject_CallOneArg(write, chunk));
        if (!result) {
            done += std::min(taken_by_failed_write(), text.size() - done);
            return false;
        }
        if (result.get() == Py_None) {
            PyErr_SetString(PyExc_BlockingIOError, "write() could not take the rows without blocking");
            return false;
        }
        const Py_ssize_t wrote = PyLong_AsSsize_t(result.get());
        if (wrote <= 0) {  // a count of 0 would loop for ever
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_OSError, "write() took none of the rows");
            return false;
        }
        done += std::min(static_cast<std::size_t>(wrote), text.size() - done);
        if (done == text.size()) break;
        if (!view) view = ptr(PyMemoryView_FromObject(whole.get()));
        if (!view) return false;
        rest =
            ptr(PySequence_GetSlice(view.get(), static_cast<Py_ssize_t>(done), static_cast<Py_ssize_t>(text.size())));
        if (!rest) return false;
        chunk = rest.get();
    }
    return true;
}

// A file object's write() as FdLineWriter's outcome: `stopped` when it
// raised, with its exception set.
LineWrite write_to_file(PyObject* write, std::string_view text) {
    std::size_t done = 0;
    LineWrite sent;
    sent.stopped = !write_all_to_file(write, text, done);
    sent.whole = whole_line_bytes(text, done);
    sent.part = done - sent.whole;
    return sent;
}

// What one call has written.
struct Written {
    std::size_t rows = 0;
    std::size_t bytes = 0;
};

// What a failed write leaves in the output, in words.
std::string what_was_written(const Written& written, std::size_t part, bool regular_file) {
    std::string text =
        std::to_string(written.rows) + " rows (" + std::to_string(written.bytes) + " bytes) were written";
    if (part == 0) return text;
    if (regular_file) {
        return text + "; the next row's first " + std::to_string(part) +
               " bytes follow them in the file, where the next write starts";
    }
    return text + "; " + std::to_string(part) + " bytes of the next row went out too";
}

// Adds `note` to the exception being raised.
void add_note(const std::string& note) noexcept {
    PyObject* raised = PyErr_GetRaisedException();
    ptr text(PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size())));
    ptr done(text ? PyObject_CallMethod(raised, "add_note", "O", text.get()) : nullptr);
    if (!done) PyErr_Clear();
    PyErr_SetRaisedException(raised);
}

// Raises for a write that did not complete: OSError with its errno, the
// system's message and what was written (when anything was); else the
// exception already set, with a note of a part row that went out.
[[gnu::cold]] PyObject* raise_unfinished(const LineWrite& sent, const Written& written, bool regular_file) {
    if (sent.error == 0) {
        if (sent.part != 0) add_note("RutStream.write: " + what_was_written(written, sent.part, regular_file));
        return nullptr;
    }
    std::string message = std::strerror(sent.error);
    if (written.bytes + sent.part != 0) message += " after " + what_was_written(written, sent.part, regular_file);
    raise_os_error(sent.error, message.c_str());
    return nullptr;
}

// The rows whose lines are among text[0..whole), after a header of
// `header` bytes.
std::size_t rows_in(std::string_view text, std::size_t header, std::size_t whole) noexcept {
    if (whole <= header) return 0;
    return static_cast<std::size_t>(std::count(text.begin() + header, text.begin() + whole, '\n'));
}

// Calls progress(rows, bytes) with what has been written so far.
bool tell_progress(PyObject* progress, const Written& written) {
    ptr rows(PyLong_FromSize_t(written.rows));
    if (!rows) return false;
    ptr bytes(PyLong_FromSize_t(written.bytes));
    if (!bytes) return false;
    PyObject* call_args[] = {rows.get(), bytes.get()};
    ptr result(PyObject_Vectorcall(progress, call_args, 2, nullptr));
    return static_cast<bool>(result);
}

// The rows left in the stream (first those pending), block by block: each
// drawn and formatted detached, then written, and progress told when it is
// given (null: not).  The stream moves on by the rows that reached the
// output only.
PyObject* write_rows_to(StreamBody& stream, const Target& target, RowStyle style, PyObject* progress) {
    BlockText text(kBlockRows);
    std::optional<FdLineWriter> writer;
    if (target.fd >= 0) writer.emplace(target.fd);
    std::string_view header = stream.header_written ? std::string_view{} : row_header(style.format);
    Written written;
    for (;;) {
        const bool drawing = stream.next == stream.filled;
        if (drawing && stream.draws->left() == 0) break;
        bool drew = true;
        LineWrite sent;
        {
            Detached scope;
            if (drawing) {
                draw_rows(stream, kBlockRows, scope.stop_check());
                drew = !scope.stopped();
            }
            if (drew) {
                text.clear();
                text.append(header);
                text.append(pending(stream), style);
                if (writer) sent = writer->write(text.view(), scope.stop_check());
            }
        }
        if (!drew) return nullptr;
        if (!writer) sent = write_to_file(target.write.get(), text.view());
        const std::size_t rows =
            sent.complete() ? pending(stream).size() : rows_in(text.view(), header.size(), sent.whole);
        stream.next += rows;
        written.rows += rows;
        written.bytes += sent.whole;
        if (!header.empty() && sent.whole >= header.size()) {
            stream.header_written = true;
            header = {};
        }
        if (!sent.complete())
            return raise_unfinished(sent, written, writer && writer->kind() == FdLineWriter::Kind::RegularFile);
        if (PyErr_CheckSignals() < 0) return nullptr;
        if (progress != nullptr && !tell_progress(progress, written)) return nullptr;
    }
    return PyLong_FromSize_t(written.rows);
}

// Opens the file that `target` names, created or truncated, with the mode
// 0o666 less the umask, as open() does.  Detached, for opening a FIFO waits
// for its reader; a signal whose handler raises ends the wait.  False with
// the OSError naming the file set.
bool open_named(Target& target) {
    const char* path = PyBytes_AS_STRING(target.path.get());
    for (;;) {
        int fd = -1;
        int error = 0;
        {
            Detached scope;
            fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            error = errno;
        }
        if (fd >= 0) {
            target.fd = fd;
            return true;
        }
        if (error != EINTR) {
            errno = error;
            PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, target.named);
            return false;
        }
        if (PyErr_CheckSignals() < 0) return false;
    }
}

// Names the file of `target` in the OSError being raised (a full disk's),
// which names none; any other exception stays as it is.
void name_the_file(const Target& target) noexcept {
    PyObject* raised = PyErr_GetRaisedException();
    if (PyErr_GivenExceptionMatches(raised, PyExc_OSError)) {
        ptr filename(PyObject_GetAttrString(raised, "filename"));
        if (!filename || (filename.get() == Py_None && PyObject_SetAttrString(raised, "filename", target.named) < 0)) {
            PyErr_Clear();  // the error unnamed is still the one to raise
        }
    }
    PyErr_SetRaisedException(raised);
}

// Opens the file that `target` names, writes the rows to it and closes it,
// however the writing ends: the OSError of a failed close() replaces the
// count, which would claim rows that may not have reached the file.
PyObject* write_rows_to_named(StreamBody& stream, Target& target, RowStyle style, PyObject* progress) {
    if (!open_named(target)) return nullptr;
    PyObject* written = write_rows_to(stream, target, style, progress);
    if (written == nullptr) name_the_file(target);
    const int closed = ::close(target.fd);
    const int error = errno;
    if (closed == 0 || error == EINTR || written == nullptr) return written;  // EINTR: closed all the same
    Py_DECREF(written);
    errno = error;
    return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, target.named);
}

PyObject* stream_write(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kWrite>(args, nargs, kwnames, [self](PyObject* const* bound) -> PyObject* {
        Target target;
        if (!to_target(bound[0], target)) return nullptr;
        std::string_view name = "plain";
        if (bound[1] != nullptr && !to_text(bound[1], "format", name)) return nullptr;
        const std::optional<RowFormat> format = row_format_named(name);
        if (!format) {
            PyErr_Format(PyExc_ValueError, "argument 'format': 'plain', 'csv' or 'jsonl' was expected, not %R",
                         bound[1]);
            return nullptr;
        }
        const int dotted = bound[2] == nullptr ? 0 : PyObject_IsTrue(bound[2]);
        if (dotted < 0) return nullptr;
        const RowStyle style{*format, dotted != 0};
        PyObject* progress = bound[3] == Py_None ? nullptr : bound[3];
        if (progress != nullptr && !PyCallable_Check(progress)) {
            PyErr_Format(PyExc_TypeError, "argument 'progress' must be callable or None, not %T", progress);
            return nullptr;
        }
        return exclusive(self, [&](StreamBody& stream) {
            return target.path ? write_rows_to_named(stream, target, style, progress)
                               : write_rows_to(stream, target, style, progress);
        });
    });
}

// ---- the submodule ------------------------------------------------------

PyObject* iter_ruts(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kIterRuts>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        const std::optional<RutRequest> request = to_stream_request(bound);
        if (!request || !fetch_rut_maker(text_state(module))) return nullptr;
        return stream_new(text_state(module).stream_type, std::make_unique<RutDraws>(*request));
    });
}

PyMethodDef functions[] = {
    {.ml_name = "iter_ruts",
     .ml_meth = fastcall<iter_ruts>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kIterRuts, ""
                              "An iterator of the RUTs of rs_verify.generate(n, min, max, seed), in its order, as\n"
                              "tallador.rut.Rut(number, verifier); it holds the numbers drawn so far, never the list.\n"
                              "Arguments beyond their limits raise ValueError at the call, naming the limit: n from\n"
                              "1, min from 1, max up to 999999999 (every RUT drawn is one that validate accepts)\n"
                              "and above min, n at most max - min + 1, seed from 0. Without a seed, each batch\n"
                              "is drawn from the generator of the thread that asks for it.">()},
};

PyMethodDef stream_methods[] = {
    {.ml_name = "write",
     .ml_meth = fastcall<stream_write>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kWrite, ""
                           "Writes the RUTs left in the stream to `file` (an int file descriptor, a binary file\n"
                           "object, or a path, whose file is created or truncated and closed before the call\n"
                           "returns), one line each, as 'plain', 'csv' (its header once, before the first row the\n"
                           "stream writes) or 'jsonl'; returns how many. progress(rows, bytes), when given, is\n"
                           "called after each block with what has been written so far. A failed write raises\n"
                           "OSError saying what was written, Ctrl-C stops it; either way the stream stands after\n"
                           "the last row that reached the file, so a second write() goes on from there.">()},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot stream_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(stream_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(stream_next)},
    {Py_tp_methods, stream_methods},
    {Py_tp_doc, const_cast<char*>("The RUTs of one request to iter_ruts, drawn batch by batch.")},
    {0, nullptr},
};

PyType_Spec stream_spec = {
    .name = "tallador.rut.RutStream",
    .basicsize = sizeof(RutStreamObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = stream_slots,
};

}  // namespace

bool add_generation(PyObject* module) {
    PyObject*& type = text_state(module).stream_type;
    type = PyType_FromModuleAndSpec(module, &stream_spec, nullptr);
    if (type == nullptr) return false;
    ptr generation = new_submodule(module, "generation", nullptr, module, functions);
    return generation && PyModule_AddObjectRef(generation.get(), "RutStream", type) == 0;
}

}  // namespace tallador::py
