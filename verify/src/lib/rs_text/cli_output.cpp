// The type Output of rs_text.cli: the command line's standard output, whole
// lines gathered into large writes by the domain's LineOutput.
//
//   Output(fd)            the writer of the file descriptor fd
//   Output.write(data)    holds data (bytes, or a str written as UTF-8),
//                         writing the held whole lines once they are many
//                         (on a terminal: at once)
//   Output.flush()        writes all that is held
//   Output.drop()         forgets what is held
//
// Writes run without the interpreter, through FdLineWriter: whole lines,
// chunks of at most PIPE_BUF to a pipe, a wait for a descriptor that would
// block (whose flags stay as they are), and a stop for a signal whose
// handler raises (Ctrl-C), also while the output is full.  Whatever stops a
// write, the output holds whole lines, and what did not go out stays held.
// normalize_lines writes its blocks to an Output natively (OutputClaim).
#include <Python.h>

#include <cstring>
#include <new>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/entries.hpp"
#include "utils/random/fork_gate.hpp"
#include "utils/write/line_output.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kOutputNew{
    .owner = "Output", .function = "__new__", .parameters = {"fd"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kOutputWrite{
    .owner = "Output", .function = "write", .parameters = {"data"}, .required = 1, .singular_count = true};

struct OutputBody {
    LineOutput output;
    bool busy = false;             // a write runs detached: no other call may enter
    std::uint64_t busy_forks = 0;  // fork_count() when busy was set
};

struct OutputObject {
    PyObject_HEAD
    OutputBody body;
};

OutputBody& body(PyObject* self) noexcept { return reinterpret_cast<OutputObject*>(self)->body; }

// Runs `step` on the output, claimed for the call.
template <class Step>
PyObject* exclusive(PyObject* self, Step step) noexcept {
    OutputClaim claim;
    if (!claim.take(self)) return nullptr;
    return call_frame([&] { return step(claim.output()); });
}

// Runs one write of `output` detached; false with the exception set when
// it failed (OSError with its errno) or a signal handler raised.
template <class Write>
bool run_write(Write write) {
    LineWrite sent;
    {
        Detached scope;
        sent = write(scope.stop_check());
    }
    if (sent.error != 0) raise_os_error(sent.error, std::strerror(sent.error));
    return sent.complete();
}

// The bytes of `data`: a bytes object's, or a str's UTF-8 form with a lone
// surrogate written back as the byte that surrogateescape read (how the
// interpreter decodes arguments and file names); `holder` keeps them.
bool to_data(PyObject* data, std::string_view& bytes, ptr& holder) {
    if (PyBytes_Check(data)) {
        bytes = {PyBytes_AS_STRING(data), static_cast<std::size_t>(PyBytes_GET_SIZE(data))};
        return true;
    }
    if (!PyUnicode_Check(data)) {
        raise_downcast_error(data, "bytes or str", "data");
        return false;
    }
    if (PyUnicode_IS_COMPACT_ASCII(data)) [[likely]]
        return to_text(data, "data", bytes);
    holder = ptr(PyUnicode_AsEncodedString(data, "utf-8", "surrogateescape"));
    if (!holder) return false;
    bytes = {PyBytes_AS_STRING(holder.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(holder.get()))};
    return true;
}

PyObject* output_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return tuple_entry<kOutputNew>(args, kwargs, [type](PyObject* const* bound) -> PyObject* {
        std::int32_t fd = -1;
        if (!to_int32(bound[0], "fd", fd)) return nullptr;
        if (fd < 0) {
            PyErr_Format(PyExc_ValueError, "argument 'fd': a file descriptor must be non-negative, not %d", fd);
            return nullptr;
        }
        PyObject* self = type->tp_alloc(type, 0);
        if (self == nullptr) return nullptr;
        new (&body(self)) OutputBody{LineOutput(fd)};
        return self;
    });
}

void output_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    body(self).~OutputBody();
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* output_write(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kOutputWrite>(args, nargs, kwnames, [self](PyObject* const* bound) -> PyObject* {
        std::string_view data;
        ptr holder;
        if (!to_data(bound[0], data, holder)) return nullptr;
        return exclusive(self, [data](LineOutput& output) -> PyObject* {
            output.append(data);
            if (output.due() && !run_write([&](StopCheck stop) { return output.write_lines(stop); })) return nullptr;
            Py_RETURN_NONE;
        });
    });
}

PyObject* output_flush(PyObject* self, PyObject*) {
    return exclusive(self, [](LineOutput& output) -> PyObject* {
        if (!run_write([&](StopCheck stop) { return output.flush(stop); })) return nullptr;
        Py_RETURN_NONE;
    });
}

PyObject* output_drop(PyObject* self, PyObject*) {
    return exclusive(self, [](LineOutput& output) -> PyObject* {
        output.drop();
        Py_RETURN_NONE;
    });
}

PyMethodDef output_methods[] = {
    {.ml_name = "write",
     .ml_meth = fastcall<output_write>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kOutputWrite, ""
                                 "Holds data (bytes, or a str written as UTF-8, a lone surrogate as the byte\n"
                                 "it stands for) and writes the whole lines held once they are worth a\n"
                                 "write, on a terminal at once.  A failed write raises OSError with its\n"
                                 "errno and drops what was held; a signal whose handler raises stops the\n"
                                 "write, what did not go out staying held.  The output holds whole lines\n"
                                 "either way.">()},
    {.ml_name = "flush",
     .ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(output_flush)),
     .ml_flags = METH_NOARGS,
     .ml_doc = "flush($self, /)\n--\n\nWrites all that is held, as write() writes."},
    {.ml_name = "drop",
     .ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(output_drop)),
     .ml_flags = METH_NOARGS,
     .ml_doc = "drop($self, /)\n--\n\nForgets what is held, unwritten."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot output_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(output_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(output_dealloc)},
    {Py_tp_methods, output_methods},
    {Py_tp_doc,
     const_cast<char*>("Output(fd)\n--\n\nWhole lines to the file descriptor fd, gathered into large writes.")},
    {0, nullptr},
};

PyType_Spec output_spec = {
    .name = "tallador.core.impl.rs_text.cli.Output",
    .basicsize = sizeof(OutputObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = output_slots,
};

}  // namespace

bool OutputClaim::take(PyObject* object) noexcept {
    bool taken = false;
    Py_BEGIN_CRITICAL_SECTION(object);
    OutputBody& output = body(object);
    if (output.busy && output.busy_forks == fork_count()) {
        PyErr_SetString(PyExc_RuntimeError, "the output is already being written");
    } else {
        output.busy = true;
        output.busy_forks = fork_count();
        taken = true;
    }
    Py_END_CRITICAL_SECTION();
    if (taken) self_ = object;
    return taken;
}

LineOutput& OutputClaim::output() const noexcept { return body(self_).output; }

OutputClaim::~OutputClaim() {
    if (self_ == nullptr) return;
    Py_BEGIN_CRITICAL_SECTION(self_);
    body(self_).busy = false;
    Py_END_CRITICAL_SECTION();
}

bool add_output_type(PyObject* module, PyObject* cli) {
    PyObject*& type = text_state(module).output_type;
    type = PyType_FromModuleAndSpec(module, &output_spec, nullptr);
    return type != nullptr && PyModule_AddObjectRef(cli, "Output", type) == 0;
}

bool is_output(const TextState& state, PyObject* object) noexcept {
    return PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(state.output_type)) != 0;
}

}  // namespace tallador::py
