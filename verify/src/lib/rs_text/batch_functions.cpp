// The native side of tallador._batch: many RUTs or plates checked in one
// call, read where they lie.  Each function comes twice, rut_* and plate_*,
// alike but for the check applied to every text.
//
//   rut_list(values) -> list[bool]        a list or tuple; a non-str item is False
//   rut_list_into(values, out) -> None    the same answers as bytes 0/1 in the
//                                         writable buffer `out` (a NumPy bool array)
//   rut_ucs4(values, out) -> None         a buffer of fixed-width UCS-4 items (a
//                                         NumPy 'U' array), answers into `out`
//   rut_arrow(schema, array) -> (bits, n) the PyCapsules of an Arrow string array
//                                         (__arrow_c_array__): a bytearray bitmap
//   rut_arrow_stream(stream) -> [(bits, n), ...]
//                                         a capsule of a stream of Arrow string
//                                         arrays (__arrow_c_stream__), chunk by chunk
//
// A null Arrow item, a str that holds a lone surrogate and anything that is
// not a str are not valid.  The loops over buffers run detached from the
// interpreter; the loops over list items hold it, as the items are its objects.
// Either is split among a few threads when it is long (split_work.hpp).
// Whatever may run Python code (a buffer request) comes before the items
// are read, and what is read is held until the answers are written: an
// Arrow capsule's struct is taken out of it, as the interface has a
// consumer do, and released by the call.  A producer's callbacks run with
// no exception set.
#include <Python.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/signature.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/entries.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"
#include "utils/text/columns.hpp"

namespace tallador::py {
namespace {

using arrow::ArrowArray;
using arrow::ArrowArrayStream;
using arrow::ArrowSchema;

// Below this many items the call stays attached: detaching and attaching
// again costs more than checking them.
constexpr std::size_t kDetachFrom = 256;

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

// ---- list and tuple items ----------------------------------------------

// The UTF-8 form of the non-ASCII str `item`, of `length` code points,
// encoded from its own code units into `out` (room for 4 * length bytes):
// no cached UTF-8 copy is left on the str, and a lone surrogate is no error
// but nullopt.
std::optional<std::size_t> encode_str(PyObject* item, std::size_t length, char* out) noexcept {
    const void* data = PyUnicode_DATA(item);
    switch (PyUnicode_KIND(item)) {
        case PyUnicode_1BYTE_KIND: return encode_utf8(static_cast<const Py_UCS1*>(data), length, out);
        case PyUnicode_2BYTE_KIND: return encode_utf8(static_cast<const Py_UCS2*>(data), length, out);
        default: return encode_utf8(static_cast<const Py_UCS4*>(data), length, out);
    }
}

// A non-ASCII str longer than this is checked after the others, by the
// calling thread, in a buffer that may have to grow.
constexpr std::size_t kShortItem = 64;
constexpr std::uint8_t kLater = 2;

// 1 if `item` is a str that `Check` accepts, 0 if not, kLater for a long
// non-ASCII str.  Reads the str's fields and text only, so it may run on
// any thread while the calling thread holds the interpreter and waits.
template <TextCheck Check>
std::uint8_t check_item(PyObject* item) noexcept {
    if (!PyUnicode_Check(item)) [[unlikely]] return 0;
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(item));
    if (PyUnicode_IS_COMPACT_ASCII(item)) [[likely]] {
        return Check(std::string_view(static_cast<const char*>(PyUnicode_DATA(item)), length));
    }
    if (length > kShortItem) return kLater;
    char text[4 * kShortItem];
    const std::optional<std::size_t> size = encode_str(item, length, text);
    return size && Check(std::string_view(text, *size));
}

// answers[i] for each of `count` items: those of a large list in parts
// on a few threads (their objects are only read, and the caller holds the
// interpreter meanwhile, so none of them changes), then the long
// non-ASCII ones here.
template <TextCheck Check>
void check_items(PyObject* const* items, std::size_t count, std::uint8_t* answers) {
    std::atomic<bool> later = false;
    split_work(count, 1, [items, answers, &later](std::size_t, std::size_t begin, std::size_t end) {
        bool deferred = false;
        for (std::size_t i = begin; i < end; ++i) deferred |= (answers[i] = check_item<Check>(items[i])) == kLater;
        if (deferred) later.store(true, std::memory_order_relaxed);
    });
    if (!later.load(std::memory_order_relaxed)) return;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (answers[i] != kLater) continue;
        const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(items[i]));
        text.resize(4 * length);
        const std::optional<std::size_t> size = encode_str(items[i], length, text.data());
        answers[i] = size && Check(std::string_view(text.data(), *size));
    }
}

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
bool read_items(PyObject* values, Read&& read) {
    if (!PyList_Check(values) && !PyTuple_Check(values)) {
        raise_downcast_error(values, "list or tuple", "values");
        return false;
    }
    const ptr held(Py_NewRef(values));
    const CriticalSection lock(values);
    return read(PySequence_Fast_ITEMS(values), static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values)));
}

template <TextCheck Check, const ArgumentSpec& Spec>
PyObject* list_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::vector<std::uint8_t> answers;
        const bool read = read_items(bound[0], [&answers](PyObject* const* items, std::size_t count) {
            answers.resize(count);
            check_items<Check>(items, count, answers.data());
            return true;
        });
        if (!read) return nullptr;
        const auto count = static_cast<Py_ssize_t>(answers.size());
        ptr result(PyList_New(count));
        if (!result) return nullptr;
        for (Py_ssize_t i = 0; i < count; ++i) PyList_SET_ITEM(result.get(), i, Py_NewRef(answers[i] ? Py_True : Py_False));
        return result.release();
    });
}

// The writable C-contiguous buffer of `out` for the answers.
bool take_answer_buffer(PyObject* out, HeldBuffer& buffer) {
    return buffer.take(out, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
}

// Whether `buffer` has room for `count` one-byte answers, else false with
// a ValueError.
bool answers_fit(const Py_buffer& buffer, std::size_t count) {
    if (buffer.itemsize != 1 || buffer.len < 0 || static_cast<std::size_t>(buffer.len) != count) {
        PyErr_Format(PyExc_ValueError, "argument 'out': a buffer of %zu one-byte items was expected, not of %zd bytes",
                     count, buffer.len);
        return false;
    }
    return true;
}

template <TextCheck Check, const ArgumentSpec& Spec>
PyObject* list_into_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        HeldBuffer out;
        if (!take_answer_buffer(bound[1], out)) return nullptr;
        const bool read = read_items(bound[0], [&out](PyObject* const* items, std::size_t count) {
            if (!answers_fit(out.view(), count)) return false;
            check_items<Check>(items, count, static_cast<std::uint8_t*>(out.view().buf));
            return true;
        });
        if (!read) return nullptr;
        Py_RETURN_NONE;
    });
}

// ---- NumPy 'U' arrays ----------------------------------------------------

// Whether a buffer's struct format is native-order UCS-4 text, "<12w" or
// "12w" (the count may be left out).
bool is_native_ucs4_format(const char* format) {
    if (format == nullptr) return false;
    constexpr char kNativeOrder = std::endian::native == std::endian::little ? '<' : '>';
    if (*format == '@' || *format == '=' || *format == kNativeOrder) ++format;
    while (*format >= '0' && *format <= '9') ++format;
    return format[0] == 'w' && format[1] == '\0';
}

template <TextCheck Check, const ArgumentSpec& Spec>
PyObject* ucs4_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        HeldBuffer out;
        if (!take_answer_buffer(bound[1], out)) return nullptr;
        HeldBuffer values;
        if (!values.take(bound[0], PyBUF_FORMAT | PyBUF_C_CONTIGUOUS)) return nullptr;
        const Py_buffer& view = values.view();
        if (!is_native_ucs4_format(view.format) || view.itemsize <= 0 || view.itemsize % 4 != 0 || view.len < 0 ||
            reinterpret_cast<std::uintptr_t>(view.buf) % alignof(std::uint32_t) != 0) {
            PyErr_Format(PyExc_TypeError,
                         "argument 'values': an aligned buffer of native-order UCS-4 text was expected, not of format '%s'",
                         view.format != nullptr ? view.format : "B");
            return nullptr;
        }
        const auto count = static_cast<std::size_t>(view.len / view.itemsize);
        const auto width = static_cast<std::size_t>(view.itemsize / 4);
        if (!answers_fit(out.view(), count)) return nullptr;
        std::string scratch(width > kShortUcs4Item ? part_count(count) * 4 * width : 0, '\0');
        {
            const Detached detached(count >= kDetachFrom);
            check_ucs4_items(static_cast<const std::uint32_t*>(view.buf), count, width, Check,
                             static_cast<std::uint8_t*>(out.view().buf), scratch.data());
        }
        Py_RETURN_NONE;
    });
}

// ---- Arrow arrays ---------------------------------------------------------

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
PyObject* arrow_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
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

// ---- Arrow streams --------------------------------------------------------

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
PyObject* arrow_stream_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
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

// ---- the table ------------------------------------------------------------

constexpr ArgumentSpec kRutList{.function = "rut_list", .parameters = {"values"}, .required = 1};
constexpr ArgumentSpec kRutListInto{.function = "rut_list_into", .parameters = {"values", "out"}, .required = 2};
constexpr ArgumentSpec kRutUcs4{.function = "rut_ucs4", .parameters = {"values", "out"}, .required = 2};
constexpr ArgumentSpec kRutArrow{.function = "rut_arrow", .parameters = {"schema", "array"}, .required = 2};
constexpr ArgumentSpec kRutArrowStream{.function = "rut_arrow_stream", .parameters = {"stream"}, .required = 1};
constexpr ArgumentSpec kPlateList{.function = "plate_list", .parameters = {"values"}, .required = 1};
constexpr ArgumentSpec kPlateListInto{.function = "plate_list_into", .parameters = {"values", "out"}, .required = 2};
constexpr ArgumentSpec kPlateUcs4{.function = "plate_ucs4", .parameters = {"values", "out"}, .required = 2};
constexpr ArgumentSpec kPlateArrow{.function = "plate_arrow", .parameters = {"schema", "array"}, .required = 2};
constexpr ArgumentSpec kPlateArrowStream{.function = "plate_arrow_stream", .parameters = {"stream"}, .required = 1};

constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef methods[] = {
    {.ml_name = "rut_list", .ml_meth = fastcall<list_entry<is_valid_rut_text, kRutList>>(), .ml_flags = kFlags,
     .ml_doc = doc<kRutList, "Whether each item of a list or tuple is a valid RUT, as a list of bools.">()},
    {.ml_name = "rut_list_into", .ml_meth = fastcall<list_into_entry<is_valid_rut_text, kRutListInto>>(), .ml_flags = kFlags,
     .ml_doc = doc<kRutListInto, "Whether each item of a list or tuple is a valid RUT, as bytes 0 or 1 "
               "written into the writable buffer out.">()},
    {.ml_name = "rut_ucs4", .ml_meth = fastcall<ucs4_entry<is_valid_rut_text, kRutUcs4>>(), .ml_flags = kFlags,
     .ml_doc = doc<kRutUcs4, "Whether each UCS-4 item of the buffer values is a valid RUT, as bytes "
               "0 or 1 written into the writable buffer out.">()},
    {.ml_name = "rut_arrow", .ml_meth = fastcall<arrow_entry<is_valid_rut_text, kRutArrow>>(), .ml_flags = kFlags,
     .ml_doc = doc<kRutArrow, "Whether each item of an Arrow string array (its two PyCapsules) is "
               "a valid RUT, as (bitmap, length).">()},
    {.ml_name = "rut_arrow_stream", .ml_meth = fastcall<arrow_stream_entry<is_valid_rut_text, kRutArrowStream>>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kRutArrowStream, "Whether each item of each array of an Arrow stream of strings is a "
               "valid RUT, as a list of (bitmap, length).">()},
    {.ml_name = "plate_list", .ml_meth = fastcall<list_entry<is_valid_plate_text, kPlateList>>(), .ml_flags = kFlags,
     .ml_doc = doc<kPlateList, "Whether each item of a list or tuple is a plate, as a list of bools.">()},
    {.ml_name = "plate_list_into", .ml_meth = fastcall<list_into_entry<is_valid_plate_text, kPlateListInto>>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kPlateListInto, "Whether each item of a list or tuple is a plate, as bytes 0 or 1 "
               "written into the writable buffer out.">()},
    {.ml_name = "plate_ucs4", .ml_meth = fastcall<ucs4_entry<is_valid_plate_text, kPlateUcs4>>(), .ml_flags = kFlags,
     .ml_doc = doc<kPlateUcs4, "Whether each UCS-4 item of the buffer values is a plate, as bytes "
               "0 or 1 written into the writable buffer out.">()},
    {.ml_name = "plate_arrow", .ml_meth = fastcall<arrow_entry<is_valid_plate_text, kPlateArrow>>(), .ml_flags = kFlags,
     .ml_doc = doc<kPlateArrow, "Whether each item of an Arrow string array (its two PyCapsules) "
               "is a plate, as (bitmap, length).">()},
    {.ml_name = "plate_arrow_stream", .ml_meth = fastcall<arrow_stream_entry<is_valid_plate_text, kPlateArrowStream>>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kPlateArrowStream, "Whether each item of each array of an Arrow stream of strings is "
               "a plate, as a list of (bitmap, length).">()},
};

}  // namespace

std::span<PyMethodDef> batch_methods() noexcept { return methods; }

}  // namespace tallador::py
