// The batch entries over Arrow data: rut_arrow and plate_arrow over an
// array's two PyCapsules (__arrow_c_array__), rut_arrow_stream and
// plate_arrow_stream over a stream's (__arrow_c_stream__).  A capsule's
// struct is taken out of it, as the interface has a consumer do, and
// released by the call; a producer's callbacks run attached, with no
// exception set.  The items are plain memory, read detached.
#include <Python.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/rs_text/arrow_consumer.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/threads.hpp"
#include "utils/bulk/columns.hpp"

namespace tallador::py::batch {
namespace {

using arrow::ArrowArray;
using arrow::ArrowArrayStream;
using arrow::ArrowSchema;
using consumer::Owned;
using consumer::read_stream;
using consumer::take_array_capsules;
using consumer::take_stream_capsule;

// (bits, length) for `array`: the room for its answers, a bitmap in a new
// bytearray whose bytes `bitmap` points at, not yet written.  Null with a
// ValueError naming the fault of an array that cannot be read.
PyObject* new_answers(const ArrowArray& array, ArrowText layout, std::uint8_t*& bitmap) {
    if (const std::string fault = arrow_text_fault(array, layout); !fault.empty()) [[unlikely]] {
        return raise_as(PyExc_ValueError, fault);
    }
    ptr bits(PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>((array.length + 7) / 8)));
    if (!bits) return nullptr;
    bitmap = reinterpret_cast<std::uint8_t*>(PyByteArray_AS_STRING(bits.get()));
    ptr length(PyLong_FromLongLong(array.length));
    if (!length) return nullptr;
    return PyTuple_Pack(2, bits.get(), length.get());
}

// (bits, length): the answers for `array`, on at most `threads` threads.
template <TextKind Kind>
PyObject* check_arrow_array(const ArrowArray& array, ArrowText layout, std::optional<std::size_t> threads) {
    std::uint8_t* bitmap = nullptr;
    ptr answers(new_answers(array, layout, bitmap));
    if (!answers) return nullptr;
    {
        const Detached detached(static_cast<std::size_t>(array.length) >= kDetachFrom);
        check_arrow_text(array, layout, Kind, bitmap, threads);
    }
    return answers.release();
}

template <TextKind Kind, const ArgumentSpec& Spec>
PyObject* arrow_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        Owned<ArrowSchema> schema;
        Owned<ArrowArray> array;
        const std::optional<ArrowText> layout = take_array_capsules(bound[0], bound[1], schema, array);
        if (!layout) return nullptr;
        return check_arrow_array<Kind>(array.value, *layout, threads);
    });
}

// ---- streams ---------------------------------------------------------------

// A stream's arrays are checked in runs of about this many items, as one
// piece of work: a stream of many short chunks is then split among threads
// as a long array is, and a long stream is not held whole.
constexpr std::int64_t kStreamRun = std::int64_t{1} << 20;

// The arrays of a run, held until their answers are written.
struct StreamRun {
    std::deque<Owned<ArrowArray>> held;
    std::vector<const ArrowArray*> arrays;
    std::vector<std::uint8_t*> bitmaps;
    std::int64_t items = 0;

    template <TextKind Kind>
    void check(ArrowText layout, std::optional<std::size_t> threads) {
        {
            const Detached detached(static_cast<std::size_t>(items) >= kDetachFrom);
            check_arrow_texts(arrays, layout, Kind, bitmaps.data(), threads);
        }
        held.clear();
        arrays.clear();
        bitmaps.clear();
        items = 0;
    }
};

// The stream's arrays, one (bits, length) each, on at most `threads` threads.
template <TextKind Kind>
PyObject* check_stream(ArrowArrayStream& stream, std::optional<std::size_t> threads) {
    ptr chunks(PyList_New(0));
    if (!chunks) return nullptr;
    StreamRun run;
    const bool read = read_stream(stream, [&](Owned<ArrowArray>* next, ArrowText layout) {
        if (next != nullptr) {
            const ArrowArray& array = run.held.emplace_back(std::move(*next)).value;
            std::uint8_t* bitmap = nullptr;
            ptr answers(new_answers(array, layout, bitmap));
            if (!answers || PyList_Append(chunks.get(), answers.get()) < 0) return false;
            run.arrays.push_back(&array);
            run.bitmaps.push_back(bitmap);
            run.items += array.length;
        }
        if (next == nullptr || run.items >= kStreamRun) run.check<Kind>(layout, threads);
        return true;
    });
    return read ? chunks.release() : nullptr;
}

template <TextKind Kind, const ArgumentSpec& Spec>
PyObject* arrow_stream_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        Owned<ArrowArrayStream> stream;
        if (!take_stream_capsule(bound[0], stream)) return nullptr;
        return check_stream<Kind>(stream.value, threads);
    });
}

}  // namespace

PyObject* rut_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_entry<TextKind::rut, kRutArrow>(args, nargs, kwnames);
}

PyObject* rut_arrow_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_stream_entry<TextKind::rut, kRutArrowStream>(args, nargs, kwnames);
}

PyObject* plate_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_entry<TextKind::plate, kPlateArrow>(args, nargs, kwnames);
}

PyObject* plate_arrow_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_stream_entry<TextKind::plate, kPlateArrowStream>(args, nargs, kwnames);
}

}  // namespace tallador::py::batch
