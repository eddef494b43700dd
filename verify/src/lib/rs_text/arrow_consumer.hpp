// What a consumer of the Arrow PyCapsule interface does around the domain's
// reading of an array: take a capsule's struct, as the interface has a
// consumer do, release it at scope end, call a producer's callbacks with no
// exception set, and name an array of another type.  Used by the batch
// checks (batch_arrow.cpp) and the transforms (transform_functions.cpp).
#pragma once

#include <Python.h>

#include <cstring>
#include <optional>

#include "lib/rs_text/batch.hpp"
#include "utils/bulk/arrow_c.hpp"
#include "utils/bulk/columns.hpp"

namespace tallador::py::consumer {

using arrow::ArrowArray;
using arrow::ArrowArrayStream;
using arrow::ArrowSchema;

using batch::CriticalSection;

// The scope of a call into a producer, whose callbacks may run Python code
// that must start with no exception set: the one being raised is set aside
// and raised again at the end; one a callback leaves set is unraisable, as
// the interface reports errors by return codes.
class ProducerCall {
public:
    explicit ProducerCall(const char* callback) noexcept : callback_(callback), raised_(PyErr_GetRaisedException()) {}
    ~ProducerCall() {
        if (PyErr_Occurred())
            PyErr_FormatUnraisable("Exception ignored in the %s callback of an Arrow producer", callback_);
        if (raised_ != nullptr) PyErr_SetRaisedException(raised_);
    }
    ProducerCall(const ProducerCall&) = delete;
    ProducerCall& operator=(const ProducerCall&) = delete;

private:
    const char* callback_;
    PyObject* raised_;
};

template <class Callback, class... Args>
auto call_producer(const char* name, Callback callback, Args... args) {
    const ProducerCall call(name);
    return callback(args...);
}

// A schema, array or stream of a producer, released at scope end; a move
// hands the struct on.
template <class Struct>
struct Owned {
    Struct value{};
    Owned() noexcept = default;
    Owned(Owned&& other) noexcept : value(other.value) { other.value.release = nullptr; }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (value.release != nullptr) call_producer("release", value.release, &value);
    }
};

// Whether `capsule` is a PyCapsule named `name`, else false with a TypeError.
inline bool is_capsule(PyObject* capsule, const char* name, const char* parameter) {
    if (PyCapsule_CheckExact(capsule) && PyCapsule_IsValid(capsule, name)) return true;
    PyErr_Format(PyExc_TypeError, "argument '%s': a PyCapsule named '%s' was expected", parameter, name);
    return false;
}

// The struct of the capsule moved into `owned`, its release in the capsule
// left null: the struct is then this call's alone.  False with an exception
// set for a capsule of another kind or one already taken.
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
inline std::optional<ArrowText> text_layout(const ArrowSchema& schema) {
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

// The structs of an array's two capsules (__arrow_c_array__) and its
// layout by LayoutOf (text_layout, or another reading of a schema that sets
// a TypeError for a type it does not read): both capsules' kinds checked
// first, so that a wrong argument takes neither.  Nullopt with an exception
// set otherwise.  The parameters are named `schema` and `array` unless
// `names` says otherwise.
struct CapsuleNames {
    const char* schema = "schema";
    const char* array = "array";
};

template <auto LayoutOf = text_layout>
auto take_array_capsules(PyObject* schema_capsule, PyObject* array_capsule, Owned<ArrowSchema>& schema,
                         Owned<ArrowArray>& array, CapsuleNames names = {}) -> decltype(LayoutOf(schema.value)) {
    if (!is_capsule(schema_capsule, "arrow_schema", names.schema) ||
        !is_capsule(array_capsule, "arrow_array", names.array)) {
        return std::nullopt;
    }
    if (!take_capsule(schema_capsule, "arrow_schema", names.schema, schema) ||
        !take_capsule(array_capsule, "arrow_array", names.array, array)) {
        return std::nullopt;
    }
    return LayoutOf(schema.value);
}

// The struct of a stream's capsule (__arrow_c_stream__) moved into
// `stream`, which has the callbacks a consumer calls; false with an
// exception set otherwise.
inline bool take_stream_capsule(PyObject* capsule, Owned<ArrowArrayStream>& stream) {
    if (!take_capsule(capsule, "arrow_array_stream", "stream", stream)) return false;
    if (stream.value.get_schema != nullptr && stream.value.get_next != nullptr) return true;
    PyErr_SetString(PyExc_ValueError, "argument 'stream': the Arrow stream lacks its get_schema or get_next callback");
    return false;
}

// An OSError for a stream callback that returned `code`; false.
inline bool raise_stream_error(ArrowArrayStream& stream, int code) {
    const char* message =
        stream.get_last_error != nullptr ? call_producer("get_last_error", stream.get_last_error, &stream) : nullptr;
    PyErr_Format(PyExc_OSError, "the Arrow stream failed (error %d): %s", code,
                 message != nullptr ? message : std::strerror(code));
    return false;
}

// Reads `stream` to its end: its schema, which must be of strings (or of
// what LayoutOf reads, as for take_array_capsules), then each array in turn,
// handed to take(&array, layout) to keep or release, and last
// take(nullptr, layout).  The callbacks are called with the interpreter
// held: a producer written in Python needs it.  False with an exception set
// when the stream fails or take() returns false.
template <auto LayoutOf = text_layout, class Take>
bool read_stream(ArrowArrayStream& stream, Take&& take) {
    Owned<ArrowSchema> schema;
    if (const int code = call_producer("get_schema", stream.get_schema, &stream, &schema.value); code != 0) {
        return raise_stream_error(stream, code);
    }
    const auto layout = LayoutOf(schema.value);
    if (!layout) return false;
    for (;;) {
        Owned<ArrowArray> array;
        if (const int code = call_producer("get_next", stream.get_next, &stream, &array.value); code != 0) {
            return raise_stream_error(stream, code);
        }
        const bool end = array.value.release == nullptr;
        if (!take(end ? nullptr : &array, *layout)) return false;
        if (end) return true;
    }
}

}  // namespace tallador::py::consumer
