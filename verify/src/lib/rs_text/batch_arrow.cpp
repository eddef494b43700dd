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
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/rs_text/batch.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"
#include "utils/text/columns.hpp"

namespace tallador::py::batch {
namespace {

using arrow::ArrowArray;
using arrow::ArrowArrayStream;
using arrow::ArrowSchema;

// The scope of a call into an Arrow producer, whose callbacks may run Python
// code (pyarrow's release, a producer written in Python), which must start
// with no exception set: the one being raised is set aside and raised again
// at the end.  The interface reports errors by return codes, so an
// exception that a callback leaves set is reported as unraisable.
class ProducerCall {
public:
    explicit ProducerCall(const char* callback) noexcept : callback_(callback), raised_(PyErr_GetRaisedException()) {}
    ~ProducerCall() {
        if (PyErr_Occurred()) PyErr_FormatUnraisable("Exception ignored in the %s callback of an Arrow producer", callback_);
        if (raised_ != nullptr) PyErr_SetRaisedException(raised_);
    }
    ProducerCall(const ProducerCall&) = delete;
    ProducerCall& operator=(const ProducerCall&) = delete;

private:
    const char* callback_;
    PyObject* raised_;
};

// callback(args...), the producer's callback named `name`, in a ProducerCall.
template <class Callback, class... Args>
auto call_producer(const char* name, Callback callback, Args... args) {
    const ProducerCall call(name);
    return callback(args...);
}

// ---- arrays ----------------------------------------------------------------

// A schema, array or stream of an Arrow producer, released at scope end
// (often with an exception being raised: ProducerCall sets it aside).
template <class Struct>
struct Owned {
    Struct value{};
    Owned() noexcept = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (value.release != nullptr) call_producer("release", value.release, &value);
    }
};

// Whether `capsule` is a PyCapsule of the Arrow interface named `name`,
// else false with a TypeError.
bool is_capsule(PyObject* capsule, const char* name, const char* parameter) {
    if (PyCapsule_CheckExact(capsule) && PyCapsule_IsValid(capsule, name)) return true;
    PyErr_Format(PyExc_TypeError, "argument '%s': a PyCapsule named '%s' was expected", parameter, name);
    return false;
}

// The struct of an Arrow capsule named `name`, moved into `owned` and its
// release in the capsule left null, as the interface has a consumer do:
// the struct is then this call's alone to read and release, whatever else
// holds the capsule.  False with an exception set for a capsule of another
// kind or one already taken.
template <class Struct>
bool take_capsule(PyObject* capsule, const char* name, const char* parameter, Owned<Struct>& owned) {
    const CriticalSection lock(capsule);  // no two threads take it both
    if (!is_capsule(capsule, name, parameter)) return false;
    auto* held = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    if (held == nullptr) return false;
    if (held->release == nullptr) {
        PyErr_Format(PyExc_ValueError, "argument '%s': the Arrow %s was already released", parameter, name);
        return false;
    }
    owned.value = *held;
    held->release = nullptr;
    return true;
}

// The string layout of `schema`, or nullopt with a TypeError set.
std::optional<ArrowText> text_layout(const ArrowSchema& schema) {
    const char* format = schema.format != nullptr ? schema.format : "";
    std::optional<ArrowText> layout = schema.dictionary == nullptr ? arrow_text_layout(format) : std::nullopt;
    if (!layout) {
        PyErr_Format(PyExc_TypeError,
                     "an Arrow array of strings (string, large_string or string_view) was expected, "
                     "not one of Arrow format '%s'%s",
                     format, schema.dictionary != nullptr ? " with a dictionary" : "");
    }
    return layout;
}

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

// (bits, length): the answers for `array`.
template <TextCheck Check>
PyObject* check_arrow_array(const ArrowArray& array, ArrowText layout) {
    std::uint8_t* bitmap = nullptr;
    ptr answers(new_answers(array, layout, bitmap));
    if (!answers) return nullptr;
    {
        const Detached detached(static_cast<std::size_t>(array.length) >= kDetachFrom);
        check_arrow_text(array, layout, Check, bitmap);
    }
    return answers.release();
}

template <TextCheck Check, const ArgumentSpec& Spec>
PyObject* arrow_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        // Both kinds first, so that a wrong argument takes neither capsule.
        if (!is_capsule(bound[0], "arrow_schema", "schema") || !is_capsule(bound[1], "arrow_array", "array")) {
            return nullptr;
        }
        Owned<ArrowSchema> schema;
        Owned<ArrowArray> array;
        if (!take_capsule(bound[0], "arrow_schema", "schema", schema) ||
            !take_capsule(bound[1], "arrow_array", "array", array)) {
            return nullptr;
        }
        const std::optional<ArrowText> layout = text_layout(schema.value);
        if (!layout) return nullptr;
        return check_arrow_array<Check>(array.value, *layout);
    });
}

// ---- streams ---------------------------------------------------------------

// An OSError for a stream callback that returned `code`, with the stream's
// own message when it has one.
PyObject* raise_stream_error(ArrowArrayStream& stream, int code) {
    const char* message =
        stream.get_last_error != nullptr ? call_producer("get_last_error", stream.get_last_error, &stream) : nullptr;
    PyErr_Format(PyExc_OSError, "the Arrow stream failed (error %d): %s", code,
                 message != nullptr ? message : std::strerror(code));
    return nullptr;
}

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

    template <TextCheck Check>
    void check(ArrowText layout) {
        {
            const Detached detached(static_cast<std::size_t>(items) >= kDetachFrom);
            check_arrow_texts(arrays, layout, Check, bitmaps.data());
        }
        held.clear();
        arrays.clear();
        bitmaps.clear();
        items = 0;
    }
};

// The stream's arrays, one (bits, length) each.  The callbacks are called
// with the interpreter held: a producer written in Python needs it.
template <TextCheck Check>
PyObject* check_stream(ArrowArrayStream& stream) {
    Owned<ArrowSchema> schema;
    if (const int code = call_producer("get_schema", stream.get_schema, &stream, &schema.value); code != 0) {
        return raise_stream_error(stream, code);
    }
    const std::optional<ArrowText> layout = text_layout(schema.value);
    if (!layout) return nullptr;
    ptr chunks(PyList_New(0));
    if (!chunks) return nullptr;
    StreamRun run;
    for (;;) {
        ArrowArray& array = run.held.emplace_back().value;
        if (const int code = call_producer("get_next", stream.get_next, &stream, &array); code != 0) {
            return raise_stream_error(stream, code);
        }
        const bool end = array.release == nullptr;
        if (!end) {
            std::uint8_t* bitmap = nullptr;
            ptr answers(new_answers(array, *layout, bitmap));
            if (!answers || PyList_Append(chunks.get(), answers.get()) < 0) return nullptr;
            run.arrays.push_back(&array);
            run.bitmaps.push_back(bitmap);
            run.items += array.length;
        }
        if (end || run.items >= kStreamRun) run.check<Check>(*layout);
        if (end) return chunks.release();
    }
}

template <TextCheck Check, const ArgumentSpec& Spec>
PyObject* arrow_stream_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        Owned<ArrowArrayStream> stream;
        if (!take_capsule(bound[0], "arrow_array_stream", "stream", stream)) return nullptr;
        if (stream.value.get_schema == nullptr || stream.value.get_next == nullptr) {
            PyErr_SetString(PyExc_ValueError, "argument 'stream': the Arrow stream lacks its get_schema or get_next callback");
            return nullptr;
        }
        return check_stream<Check>(stream.value);
    });
}

}  // namespace

PyObject* rut_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_entry<is_valid_rut_text, kRutArrow>(args, nargs, kwnames);
}

PyObject* rut_arrow_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_stream_entry<is_valid_rut_text, kRutArrowStream>(args, nargs, kwnames);
}

PyObject* plate_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_entry<is_valid_plate_text, kPlateArrow>(args, nargs, kwnames);
}

PyObject* plate_arrow_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return arrow_stream_entry<is_valid_plate_text, kPlateArrowStream>(args, nargs, kwnames);
}

}  // namespace tallador::py::batch
