// What the input kinds of rs_text's batch submodule share: the parameters
// of each entry, the entries themselves (one file a kind: batch_sequence.cpp,
// batch_buffer.cpp, batch_numpy_string.cpp, batch_arrow.cpp; the table in batch_functions.cpp), and
// the pieces more than one kind uses.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/bulk_table.hpp"
#include "lib/rs_text/threads.hpp"

namespace tallador::py::batch {

// Each entry takes, last, the most threads it may use (None: automatic);
// the table's style is bulk_table.hpp's.
inline constexpr ArgumentSpec kRutList = bulk::values_spec("rut_list");
inline constexpr ArgumentSpec kRutListInto = bulk::values_out_spec("rut_list_into");
inline constexpr ArgumentSpec kRutUcs4 = bulk::values_out_spec("rut_ucs4");
inline constexpr ArgumentSpec kRutArrow = bulk::arrow_spec("rut_arrow");
inline constexpr ArgumentSpec kRutArrowStream = bulk::stream_spec("rut_arrow_stream");
inline constexpr ArgumentSpec kRutNumpyStrings = bulk::values_out_spec("rut_numpy_strings");
inline constexpr ArgumentSpec kPlateList = bulk::values_spec("plate_list");
inline constexpr ArgumentSpec kPlateListInto = bulk::values_out_spec("plate_list_into");
inline constexpr ArgumentSpec kPlateUcs4 = bulk::values_out_spec("plate_ucs4");
inline constexpr ArgumentSpec kPlateArrow = bulk::arrow_spec("plate_arrow");
inline constexpr ArgumentSpec kPlateArrowStream = bulk::stream_spec("plate_arrow_stream");
inline constexpr ArgumentSpec kPlateNumpyStrings = bulk::values_out_spec("plate_numpy_strings");
inline constexpr ArgumentSpec kCheckThreads{.function = "check_threads", .parameters = {"threads"}, .required = 1};

// check_threads(threads) -> None: the `threads` argument refused as every
// batch entry refuses it, for the callers whose values reach none of them.
PyObject* check_threads(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Lists and tuples (batch_sequence.cpp).
PyObject* rut_list(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_list_into(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* plate_list(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* plate_list_into(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Buffers of UCS-4 text (batch_buffer.cpp).
PyObject* rut_ucs4(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* plate_ucs4(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// NumPy arrays of StringDType (batch_numpy_string.cpp).
PyObject* rut_numpy_strings(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* plate_numpy_strings(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Arrow arrays and streams (batch_arrow.cpp).
PyObject* rut_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_arrow_stream(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* plate_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* plate_arrow_stream(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Below this many items the call stays attached: detaching and attaching
// again costs more than checking them.
inline constexpr std::size_t kDetachFrom = 256;

// The lock on an object for the scope on a free-threaded build, the one
// CPython's own functions take on a list (a critical section); nothing
// elsewhere, where the interpreter's lock, held throughout, does the same.
class CriticalSection {
public:
#ifdef Py_GIL_DISABLED
    explicit CriticalSection(PyObject* object) noexcept { PyCriticalSection_Begin(&section_, object); }
    ~CriticalSection() { PyCriticalSection_End(&section_); }

private:
    PyCriticalSection section_;
#else
    explicit CriticalSection(PyObject*) noexcept {}
#endif
};

// A buffer held for the call and released at its end.
class HeldBuffer {
public:
    HeldBuffer() noexcept = default;
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    ~HeldBuffer() {
        if (held_) PyBuffer_Release(&view_);
    }
    bool take(PyObject* object, int flags) {
        held_ = PyObject_GetBuffer(object, &view_, flags) == 0;
        return held_;
    }
    const Py_buffer& view() const noexcept { return view_; }

private:
    Py_buffer view_{};
    bool held_ = false;
};

// read(items, count) over the items of `values`, a list or tuple: its
// result, or false with a TypeError for any other object.  On a
// free-threaded build other threads run meanwhile, and the items are read
// by this thread and by split_work's: the list is locked, so no other
// thread changes it, and held by a strong reference, and `read` runs no
// Python code (which could change it from this thread), so no item it
// holds is freed before the reading ends.  Whatever may run Python code (a
// buffer request) comes before.  (An empty list has no item array: its
// pointer is null.)
template <class Read>
inline bool read_items(PyObject* values, Read&& read) {
    if (!PyList_Check(values) && !PyTuple_Check(values)) {
        raise_downcast_error(values, "list or tuple", "values");
        return false;
    }
    const ptr held(Py_NewRef(values));
    const CriticalSection lock(values);
    return read(PySequence_Fast_ITEMS(values), static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values)));
}

// read(items, count) over the objects of `values`, a C-contiguous buffer
// of object pointers (format "O": a NumPy object array, read in place), as
// read_items does for a list.  The buffer is held for the reading, so the
// array's memory stays; with the interpreter's lock held throughout, no
// other thread replaces an item meanwhile.  Without that lock (a
// free-threaded build) each object is held by a reference of its own for
// the reading.  A null pointer (NumPy reads one as None) is read as None.
template <class Read>
inline bool read_object_buffer(PyObject* values, Read&& read) {
    if (!PyObject_CheckBuffer(values)) {
        raise_downcast_error(values, "list, tuple or buffer of objects", "values");
        return false;
    }
    HeldBuffer buffer;
    if (!buffer.take(values, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS)) return false;
    const Py_buffer& view = buffer.view();
    if (view.format == nullptr || std::strcmp(view.format, "O") != 0 || view.itemsize != sizeof(PyObject*) ||
        view.len < 0) {
        PyErr_Format(PyExc_TypeError, "argument 'values': a buffer of objects was expected, not of format '%s'",
                     view.format == nullptr ? "B" : view.format);
        return false;
    }
    auto* const items = static_cast<PyObject* const*>(view.buf);
    const auto count = static_cast<std::size_t>(view.len) / sizeof(PyObject*);
#ifdef Py_GIL_DISABLED
    constexpr bool kHoldEach = true;
#else
    constexpr bool kHoldEach = false;
#endif
    if (!kHoldEach && std::find(items, items + count, nullptr) == items + count) return read(items, count);
    // Sized, then filled: g++ 15 misreads a vector built from the item range (-Wfree-nonheap-object).
    std::vector<PyObject*> held(count);
    for (std::size_t i = 0; i < count; ++i) held[i] = Py_NewRef(items[i] != nullptr ? items[i] : Py_None);
    const bool result = read(static_cast<PyObject* const*>(held.data()), count);
    for (PyObject* item : held) Py_DECREF(item);
    return result;
}

// The writable C-contiguous buffer of `out` for the answers (batch_buffer.cpp).
bool take_answer_buffer(PyObject* out, HeldBuffer& buffer);

// Whether `buffer` has room for `count` one-byte answers, else false with
// a ValueError.
bool answers_fit(const Py_buffer& buffer, std::size_t count);

// The frame of the entries (values, out, threads) that write one answer a
// value into `out`: `threads` converted first, then body(bound, threads).
template <const ArgumentSpec& Spec, class Body>
PyObject* answers_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body body) {
    return threaded_entry<Spec>(args, nargs, kwnames, [&body](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        return body(bound, threads);
    });
}

// Runs check(scope, answers) on the `count` one-byte answers of `out`, in a
// Scope made of scope_args and whether to detach (from kDetachFrom items on),
// which lets the interpreter go; false, with a ValueError, where they do not fit.
template <class Scope, class Check, class... ScopeArgs>
bool write_answers(const HeldBuffer& out, std::size_t count, Check&& check, ScopeArgs&&... scope_args) {
    if (!answers_fit(out.view(), count)) return false;
    const Scope scope(std::forward<ScopeArgs>(scope_args)..., count >= kDetachFrom);
    check(scope, static_cast<std::uint8_t*>(out.view().buf));
    return true;
}

}  // namespace tallador::py::batch
