// The namespace `generation` of rs_text: streams of unique random RUTs, for
// tallador.rut.iter_ruts and tallador.rut.write_ruts.
//
//   iter_ruts(n, min, max, seed=None) -> RutStream
//       the RUTs of rs_verify.generate(n, min, max, seed), in its order
//   RutStream.__next__() -> tallador.rut.Rut
//   RutStream.write(file, format="plain", dotted=False) -> int
//       formats the RUTs left and writes them to a file descriptor or a
//       binary file object; returns how many
//
// A stream holds the seen set and one batch, never the list.  Bad requests
// raise rs_verify's own classes with generate's messages.  Writing draws and
// formats each block of rows without the interpreter (and writes it too,
// to a file descriptor), checking for signals; only whole lines are written.
#include <Python.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "arguments.hpp"
#include "detached.hpp"
#include "entry.hpp"
#include "frame.hpp"
#include "ptr.hpp"
#include "text_functions.hpp"
#include "utils/generator.hpp"
#include "utils/rut_rows.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kIterRuts{"", "iter_ruts", {"n", "min", "max", "seed"}, 4, 3};
constexpr ArgumentSpec kWrite{"RutStream", "write", {"file", "format", "dotted"}, 3, 1};

// Rows drawn at a time for iteration: 32 KiB of RUTs, tens of microseconds.
constexpr std::size_t kBatchRows = 4096;
// Rows drawn and written at a time: at most 1.1 MiB of text a write.
constexpr std::size_t kBlockRows = 16384;

// ---- errors -------------------------------------------------------------

// Raises `error` as rs_verify raises it from generate: its class, its message.
[[gnu::cold]] PyObject* raise_generate_error(const GenerateError& error) {
    constexpr const char* kClasses[] = {"InvalidRange", "InvalidInput", "InsufficientRange", "UnexpectedGeneration"};
    static_assert(std::size(kClasses) == static_cast<std::size_t>(GenerateError::Kind::UnexpectedGeneration) + 1);
    ptr type(PyImport_ImportModuleAttrString("tallador.core.impl.rs_tallador.rs_verify",
                                             kClasses[static_cast<std::size_t>(error.kind)]));
    if (!type) return nullptr;
    const std::string message = error.message();
    ptr text(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (text) PyErr_SetObject(type.get(), text.get());
    return nullptr;
}

// OSError (or its subclass for the errno, such as BrokenPipeError) for `error`.
[[gnu::cold]] PyObject* raise_os_error(int error) {
    errno = error;
    return PyErr_SetFromErrno(PyExc_OSError);
}

// ---- the stream ---------------------------------------------------------

struct StreamBody {
    std::unique_ptr<RutDrawer> drawer;
    std::unique_ptr<GeneratedRut[]> batch;  // kBatchRows, made on the first __next__
    std::size_t next = 0;                   // batch[next] to batch[filled - 1] not handed out yet
    std::size_t filled = 0;
    ptr rut_class;                          // tallador.rut.Rut, fetched on the first __next__
    ptr tuple_new;                          // tuple.__new__, which makes a Rut from a pair
    bool busy = false;                      // a call is drawing: no other may enter
};

struct RutStreamObject {
    PyObject_HEAD
    StreamBody body;
};

StreamBody& body(PyObject* self) noexcept { return reinterpret_cast<RutStreamObject*>(self)->body; }

// Runs `step` on the stream alone: under the object's critical section
// (free-threaded builds) and refused while another call is drawing, which
// the section does not cover once that call has let go of the interpreter.
template <class Step>
PyObject* exclusive(PyObject* self, Step step) noexcept {
    PyObject* result = nullptr;
    Py_BEGIN_CRITICAL_SECTION(self);
    StreamBody& stream = body(self);
    if (stream.busy) {
        PyErr_SetString(PyExc_ValueError, "the RUT stream is already in use");
    } else {
        stream.busy = true;
        result = call_frame([&] { return step(stream); });
        stream.busy = false;
    }
    Py_END_CRITICAL_SECTION();
    return result;
}

PyObject* stream_new(PyObject* type, std::unique_ptr<RutDrawer> drawer) {
    auto* stream_type = reinterpret_cast<PyTypeObject*>(type);
    PyObject* self = stream_type->tp_alloc(stream_type, 0);
    if (self == nullptr) return nullptr;
    new (&body(self)) StreamBody{};
    body(self).drawer = std::move(drawer);
    return self;
}

void stream_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    body(self).~StreamBody();
    type->tp_free(self);
    Py_DECREF(type);
}

// Draws the next batch, attached (a batch is tens of microseconds), running
// the signal handlers every kDrawsPerStopCheck draws.  False with the
// handler's exception set when one raised; what was drawn stays for later.
bool refill(StreamBody& stream) {
    if (!stream.batch) stream.batch = std::make_unique_for_overwrite<GeneratedRut[]>(kBatchRows);
    if (!stream.rut_class) {
        stream.rut_class = ptr(PyImport_ImportModuleAttrString("tallador.rut", "Rut"));
        if (!stream.rut_class) return false;
        stream.tuple_new = ptr(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyTuple_Type), "__new__"));
        if (!stream.tuple_new) return false;
    }
    stream.next = stream.filled = 0;  // nothing to hand out, should the draw throw
    stream.filled = stream.drawer->draw({stream.batch.get(), kBatchRows}, kAttachedStopCheck);
    return !PyErr_Occurred();
}

PyObject* next_rut(StreamBody& stream) {
    if (stream.next == stream.filled) {
        if (stream.drawer->left() == 0) return nullptr;  // the end: StopIteration
        if (!refill(stream)) return nullptr;
        if (stream.filled == 0) return nullptr;
    }
    const GeneratedRut& rut = stream.batch[stream.next];
    ptr number(PyLong_FromUnsignedLong(rut.correlative));
    if (!number) return nullptr;
    ptr verifier(PyUnicode_FromOrdinal(static_cast<unsigned char>(rut.verifier)));
    if (!verifier) return nullptr;
    // tuple.__new__(Rut, (number, verifier)), what Rut(number, verifier) does
    // through the NamedTuple's __new__, without its Python frame.
    ptr pair(PyTuple_Pack(2, number.get(), verifier.get()));
    if (!pair) return nullptr;
    PyObject* const args[] = {stream.rut_class.get(), pair.get()};
    PyObject* value = PyObject_Vectorcall(stream.tuple_new.get(), args, 2, nullptr);
    if (value != nullptr) ++stream.next;
    return value;
}

PyObject* stream_next(PyObject* self) {
    return exclusive(self, [](StreamBody& stream) { return next_rut(stream); });
}

// ---- writing ------------------------------------------------------------

// Where the rows go: a file descriptor, or a file object's bound write().
struct Target {
    int fd = -1;
    ptr write;
};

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
    PyObject* write = nullptr;
    if (PyObject_GetOptionalAttrString(file, "write", &write) < 0) return false;
    target.write = ptr(write);
    if (!target.write) {
        PyErr_Format(PyExc_TypeError,
                     "argument 'file': an int file descriptor or a binary file with write() was expected, not '%T'",
                     file);
        return false;
    }
    return true;
}

// The text of rows being written: the rows of one block, after what came
// before them in the same write (the csv header, rows left in the batch).
class Text {
public:
    explicit Text(std::size_t rows) : data_(std::make_unique_for_overwrite<char[]>(rows * kMaxRowBytes + kCsvHeader.size())) {}

    void append(std::string_view text) noexcept {
        std::copy(text.begin(), text.end(), end_);
        end_ += text.size();
    }
    void append(std::span<const GeneratedRut> ruts, RowStyle style) noexcept { end_ = write_rows(end_, ruts, style); }
    const char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - data_.get()); }
    void clear() noexcept { end_ = data_.get(); }

private:
    std::unique_ptr<char[]> data_;
    char* end_ = data_.get();
};

// Where the last whole line of data[0..done) ends.
std::size_t whole_lines(const char* data, std::size_t done) noexcept {
    while (done > 0 && data[done - 1] != '\n') --done;
    return done;
}

// After a failed write that left part of a line in a regular file, cuts the
// file back to its last whole line, so that only whole lines are written.
void drop_partial_line(int fd, std::size_t partial) noexcept {
    struct stat status;
    if (partial == 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < static_cast<off_t>(partial)) return;
    if (ftruncate(fd, at - static_cast<off_t>(partial)) == 0) lseek(fd, at - static_cast<off_t>(partial), SEEK_SET);
}

// Writes all of data[0..size) to `fd`, detached.  A signal that interrupts
// the write runs its handler; when the handler raises, the line begun is
// finished and false is returned with the exception set.  A failed write
// gives false with `error` set to its errno.
bool write_to_fd(int fd, const char* data, std::size_t size, Detached& scope, int& error) {
    std::size_t done = 0;
    std::size_t until = size;
    bool stopping = false;
    while (done < until) {
        const ssize_t wrote = ::write(fd, data + done, until - done);
        if (wrote >= 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        if (errno != EINTR) {
            error = errno;
            drop_partial_line(fd, done - whole_lines(data, done));
            return false;
        }
        if (stopping || scope.check_signals()) continue;
        // A handler raised: finish the line begun (every row ends in "\n"), then stop.
        stopping = true;
        until = done == 0 || data[done - 1] == '\n'
                    ? done
                    : static_cast<std::size_t>(std::find(data + done, data + size, '\n') - data) + 1;
    }
    return !stopping;
}

// Writes data[0..size) through a file object's write(), as one bytes
// object; a raw file may take less than it is given and say how much, and
// is then given a memoryview of the rest (a slice, not a copy).
bool write_to_file(PyObject* write, const char* data, std::size_t size) {
    if (size == 0) return true;
    ptr whole(PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(size)));
    if (!whole) return false;
    ptr view, rest;
    PyObject* chunk = whole.get();
    for (std::size_t done = 0;;) {
        ptr result(PyObject_CallOneArg(write, chunk));
        if (!result) return false;
        if (result.get() == Py_None) {
            PyErr_SetString(PyExc_BlockingIOError, "write() could not take the rows without blocking");
            return false;
        }
        const Py_ssize_t wrote = PyLong_AsSsize_t(result.get());
        if (wrote <= 0) {  // a count of 0 would loop for ever
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_OSError, "write() took none of the rows");
            return false;
        }
        done += std::min(static_cast<std::size_t>(wrote), size - done);
        if (done == size) return true;
        if (!view) view = ptr(PyMemoryView_FromObject(whole.get()));
        if (!view) return false;
        rest = ptr(PySequence_GetSlice(view.get(), static_cast<Py_ssize_t>(done), static_cast<Py_ssize_t>(size)));
        if (!rest) return false;
        chunk = rest.get();
    }
}

// The rows left in the stream (first those of its batch not handed out),
// block by block: each drawn and formatted detached, then written.
PyObject* write_rows_to(StreamBody& stream, const Target& target, RowStyle style) {
    auto block = std::make_unique_for_overwrite<GeneratedRut[]>(kBlockRows);
    Text text(kBlockRows + kBatchRows);
    text.append(row_header(style.format));
    std::size_t rows = 0;
    if (stream.next < stream.filled) {
        text.append({stream.batch.get() + stream.next, stream.filled - stream.next}, style);
        rows += stream.filled - stream.next;
        stream.next = stream.filled;
    }
    std::size_t written = 0;
    for (;;) {
        int error = 0;
        bool drew = true, wrote = true;
        {
            Detached scope;
            const std::size_t got = stream.drawer->draw({block.get(), kBlockRows}, scope.stop_check());
            drew = !scope.stopped();
            if (drew) {
                text.append({block.get(), got}, style);
                rows += got;
                if (target.fd >= 0) wrote = write_to_fd(target.fd, text.data(), text.size(), scope, error);
            }
        }
        if (!drew) return nullptr;
        if (!wrote) return error != 0 ? raise_os_error(error) : nullptr;
        if (target.fd < 0 && !write_to_file(target.write.get(), text.data(), text.size())) return nullptr;
        written += rows;
        rows = 0;
        text.clear();
        if (stream.drawer->left() == 0) break;
        if (PyErr_CheckSignals() < 0) return nullptr;
    }
    return PyLong_FromSize_t(written);
}

PyObject* stream_write(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kWrite>(args, nargs, kwnames, [self](PyObject* const* bound) -> PyObject* {
        Target target;
        if (!to_target(bound[0], target)) return nullptr;
        std::string_view name = "plain";
        if (bound[1] != nullptr && !to_text(bound[1], "format", name)) return nullptr;
        const std::optional<RowFormat> format = row_format_named(name);
        if (!format) {
            PyErr_Format(PyExc_ValueError, "argument 'format': 'plain', 'csv' or 'jsonl' was expected, not %R", bound[1]);
            return nullptr;
        }
        const int dotted = bound[2] == nullptr ? 0 : PyObject_IsTrue(bound[2]);
        if (dotted < 0) return nullptr;
        const RowStyle style{*format, dotted != 0};
        return exclusive(self, [&](StreamBody& stream) { return write_rows_to(stream, target, style); });
    });
}

// ---- the namespace ------------------------------------------------------

// Entries whose self is the RutStream type of this module.
PyObject* iter_ruts(PyObject* type, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kIterRuts>(args, nargs, kwnames, [type](PyObject* const* bound) -> PyObject* {
        DrawArguments drawn;
        if (!to_draw_arguments(bound, drawn)) return nullptr;
        auto request = check_rut_request(drawn.n, drawn.min, drawn.max, drawn.seed);
        if (!request) return raise_generate_error(request.error());
        return stream_new(type, std::make_unique<RutDrawer>(request.value()));
    });
}

PyMethodDef functions[] = {
    {.ml_name = "iter_ruts", .ml_meth = fastcall<iter_ruts>(), .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = "iter_ruts(n, min, max, seed=None)\n--\n\n"
               "An iterator of the RUTs of rs_verify.generate(n, min, max, seed), in its order, as\n"
               "tallador.rut.Rut(number, verifier); it holds the numbers drawn so far, never the list.\n"
               "Bad arguments raise at the call, as generate raises them. Without a seed, each batch\n"
               "is drawn from the generator of the thread that asks for it."},
};

PyMethodDef stream_methods[] = {
    {.ml_name = "write", .ml_meth = fastcall<stream_write>(), .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = "write(file, format='plain', dotted=False)\n--\n\n"
               "Writes the RUTs left in the stream to `file` (an int file descriptor or a binary file\n"
               "object), one line each, as 'plain', 'csv' (with its header) or 'jsonl'; returns how\n"
               "many. A failed write raises OSError; only whole lines are written."},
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

bool add_generation_namespace(PyObject* module) {
    ptr type(PyType_FromModuleAndSpec(module, &stream_spec, nullptr));
    if (!type) return false;
    ptr space = new_namespace("generation", "tallador.rut", type.get(), functions);
    if (!space) return false;
    if (PyModule_AddObjectRef(space.get(), "RutStream", type.get()) < 0) return false;
    return PyModule_AddObjectRef(module, "generation", space.get()) == 0;
}

}  // namespace tallador::py
