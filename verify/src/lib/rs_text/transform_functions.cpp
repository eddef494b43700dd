// The native side of tallador._transform: many RUTs or plates rewritten in
// one call, read where they lie.  Each transform comes three times, by
// input kind:
//
//   <name>_list(values, threads=None) -> list[str | None]
//                                                a list or tuple; a non-str item is None
//   <name>_numpy_strings(values, threads=None) -> list[str | None] | None
//                                                a NumPy array of StringDType, its items in
//                                                C order (a missing one None); None where
//                                                the NumPy loaded offers no string functions
//                                                of the ABI known
//   <name>_arrow(schema, array, threads=None) -> (schema, array)
//                                                the PyCapsules of an Arrow string array
//                                                (__arrow_c_array__), and of the new one
//   <name>_arrow_stream(stream, threads=None) -> [(schema, array), ...]
//                                                a capsule of a stream of Arrow string
//                                                arrays (__arrow_c_stream__), chunk by chunk
//
// with <name> one of rut_canonical, rut_format (the dotted form of the
// canonical form), rut_compact and plate_normalize.  The value for an
// invalid RUT or plate (for rut_compact, a non-str) is None, or an Arrow
// null.  The new Arrow arrays are made by the domain (utils/text/
// transforms.hpp) and handed over as the interface has a producer do: the
// capsules own their structs until a consumer takes them.  A compact form
// that keeps a character outside ASCII is upper-cased by str.upper, as
// tallador.rut.compact does it.  `threads` caps the threads of a call, as
// it does for the batch checks (batch_functions.cpp).
#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/rs_text/threads.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/arrow_consumer.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"
#include "lib/rs_text/numpy_api.hpp"
#include "utils/bulk/transforms.hpp"

namespace tallador::py {
namespace {

using namespace consumer;

using batch::kDetachFrom;

// The str of an unfinished compact form: str.upper of its text.
PyObject* finished_str(std::string_view text) {
    ptr kept(utf8_str(text));
    if (!kept) return nullptr;
    return PyObject_CallMethod(kept.get(), "upper", nullptr);
}

// `column` with its unfinished items finished; false with an exception set
// on failure.
bool finish(TextColumn& column, std::optional<std::size_t> threads) {
    if (column.later.empty()) return true;
    std::vector<std::pair<std::int64_t, std::string>> finished;
    for (const std::int64_t index : column.later) {
        ptr upper(finished_str(*column.item(index)));
        if (!upper) return false;
        ptr bytes(PyUnicode_AsEncodedString(upper.get(), "utf-8", "surrogatepass"));
        if (!bytes) return false;
        finished.emplace_back(index, std::string(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get()))));
    }
    column = replace_texts(column, finished, threads);
    return true;
}

// ---- list and tuple items ----------------------------------------------

// The texts of the items of a list or tuple: an ASCII str read in place,
// any other str by its UTF-8 ("surrogatepass") in `held`, a non-str none.
bool item_texts(PyObject* const* items, std::size_t count, std::vector<std::optional<std::string_view>>& texts,
                std::vector<ptr>& held) {
    texts.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        if (!PyUnicode_Check(item)) continue;
        if (PyUnicode_IS_COMPACT_ASCII(item)) [[likely]] {
            texts[i] = compact_ascii_text(item);
            continue;
        }
        ptr bytes(PyUnicode_AsEncodedString(item, "utf-8", "surrogatepass"));
        if (!bytes) return false;
        texts[i] = std::string_view(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
        held.push_back(std::move(bytes));
    }
    return true;
}

// The list of the items of `column`: None for a null.
PyObject* column_list(const TextColumn& column) {
    ptr result(PyList_New(column.length));
    if (!result) return nullptr;
    auto later = column.later.begin();
    for (std::int64_t i = 0; i < column.length; ++i) {
        const std::optional<std::string_view> text = column.item(i);
        PyObject* item = Py_None;
        if (text) {
            const bool unfinished = later != column.later.end() && *later == i;
            later += unfinished;
            item = unfinished ? finished_str(*text) : ascii_str(*text);
            if (item == nullptr) return nullptr;
        }
        PyList_SET_ITEM(result.get(), i, item == Py_None ? Py_NewRef(item) : item);
    }
    return result.release();
}

// The items are read under the list's lock and a strong reference (see
// batch_functions.cpp's read_items), and rewritten before it is let go: no
// Python code runs meanwhile, and the texts are copied into the column.
template <const TextTransform& Transform, const ArgumentSpec& Spec>
PyObject* list_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        PyObject* values = bound[0];
        if (!PyList_Check(values) && !PyTuple_Check(values)) return raise_downcast_error(values, "list or tuple", "values");
        const ptr held_values(Py_NewRef(values));
        TextColumn column;
        {
            const CriticalSection lock(values);
            std::vector<std::optional<std::string_view>> texts;
            std::vector<ptr> held;
            if (!item_texts(PySequence_Fast_ITEMS(values), static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values)),
                            texts, held)) {
                return nullptr;
            }
            column = transform_texts(text_source(texts), Transform, threads);
        }
        return column_list(column);
    });
}

// ---- NumPy StringDType items ---------------------------------------------

// The items are rewritten under the array's allocator lock, detached when
// many; the column holds copies of the forms, so the lock is let go before
// any str is made.
template <const TextTransform& Transform, const ArgumentSpec& Spec>
PyObject* numpy_strings_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        numpy_api::StringFunctions functions{};
        bool offered = false;
        if (!numpy_api::string_functions(functions, offered)) return nullptr;
        if (!offered) Py_RETURN_NONE;  // the caller reads the items another way
        const std::optional<numpy::StridedItems> items = numpy_api::string_items(bound[0], functions);
        if (!items) return nullptr;
        TextColumn column;
        {
            const numpy_api::LockedStrings locked(functions, bound[0], *items, numpy::item_count(*items) >= kDetachFrom);
            column = transform_texts(numpy::packed_string_source(locked.strings()), Transform, threads);
        }
        return column_list(column);
    });
}

// ---- the Arrow export ---------------------------------------------------

template <class Struct>
void release_capsule(PyObject* capsule) {
    auto* value = static_cast<Struct*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
    if (value == nullptr) return;
    if (value->release != nullptr) value->release(value);
    delete value;
}

// A capsule named `name` that owns `value` (released if none is made).
template <class Struct>
PyObject* new_capsule(Struct value, const char* name) {
    auto held = std::make_unique<Struct>(value);
    PyObject* capsule = PyCapsule_New(held.get(), name, release_capsule<Struct>);
    if (capsule == nullptr) {
        held->release(held.get());
        return nullptr;
    }
    held.release();
    return capsule;
}

// (schema, array): the capsules of `column`, once finished.
PyObject* export_column(TextColumn column, std::optional<std::size_t> threads) {
    if (!finish(column, threads)) return nullptr;
    ptr schema(new_capsule(text_column_schema(column), "arrow_schema"));
    if (!schema) return nullptr;
    ptr array(new_capsule(export_text_column(std::move(column)), "arrow_array"));
    if (!array) return nullptr;
    return PyTuple_Pack(2, schema.get(), array.get());
}

// (schema, array) of `array` rewritten on at most `threads` threads, or
// null with a ValueError naming the fault of an array that cannot be read.
PyObject* transform_array(const ArrowArray& array, ArrowText layout, TextTransform transform,
                          std::optional<std::size_t> threads) {
    if (const std::string fault = arrow_text_fault(array, layout); !fault.empty()) [[unlikely]] {
        return raise_as(PyExc_ValueError, fault);
    }
    const ArrowTextItems items{&array, layout};
    TextColumn column;
    {
        const Detached detached(static_cast<std::size_t>(array.length) >= kDetachFrom);
        column = transform_texts(arrow_text_source(items), transform, threads);
    }
    return export_column(std::move(column), threads);
}

template <const TextTransform& Transform, const ArgumentSpec& Spec>
PyObject* arrow_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        Owned<ArrowSchema> schema;
        Owned<ArrowArray> array;
        const std::optional<ArrowText> layout = take_array_capsules(bound[0], bound[1], schema, array);
        if (!layout) return nullptr;
        return transform_array(array.value, *layout, Transform, threads);
    });
}

// The stream's arrays rewritten one by one, each released once its new
// array is made.
PyObject* transform_stream(ArrowArrayStream& stream, TextTransform transform, std::optional<std::size_t> threads) {
    ptr chunks(PyList_New(0));
    if (!chunks) return nullptr;
    const bool read = read_stream(stream, [&](Owned<ArrowArray>* array, ArrowText layout) {
        if (array == nullptr) return true;
        ptr chunk(transform_array(array->value, layout, transform, threads));
        return chunk && PyList_Append(chunks.get(), chunk.get()) == 0;
    });
    return read ? chunks.release() : nullptr;
}

template <const TextTransform& Transform, const ArgumentSpec& Spec>
PyObject* arrow_stream_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        Owned<ArrowArrayStream> stream;
        if (!take_stream_capsule(bound[0], stream)) return nullptr;
        return transform_stream(stream.value, Transform, threads);
    });
}

// ---- the table ------------------------------------------------------------

#define TALLADOR_TRANSFORM_SPECS(name)                                                                          \
    constexpr ArgumentSpec k_##name##_list{                                                                     \
        .function = #name "_list", .parameters = {"values", "threads"}, .required = 1};                         \
    constexpr ArgumentSpec k_##name##_numpy_strings{                                                            \
        .function = #name "_numpy_strings", .parameters = {"values", "threads"}, .required = 1};                \
    constexpr ArgumentSpec k_##name##_arrow{                                                                    \
        .function = #name "_arrow", .parameters = {"schema", "array", "threads"}, .required = 2};               \
    constexpr ArgumentSpec k_##name##_arrow_stream{                                                             \
        .function = #name "_arrow_stream", .parameters = {"stream", "threads"}, .required = 1};

TALLADOR_TRANSFORM_SPECS(rut_canonical)
TALLADOR_TRANSFORM_SPECS(rut_format)
TALLADOR_TRANSFORM_SPECS(rut_compact)
TALLADOR_TRANSFORM_SPECS(plate_normalize)
#undef TALLADOR_TRANSFORM_SPECS

constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

// The four entries of a transform; `what` says what each item becomes.
#define TALLADOR_TRANSFORM_METHODS(name, transform, what)                                                            \
    {.ml_name = #name "_list", .ml_meth = fastcall<list_entry<transform, k_##name##_list>>(), .ml_flags = kFlags,     \
     .ml_doc = doc<k_##name##_list, what " of each item of a list or tuple, as a list (None for none).">()},           \
    {.ml_name = #name "_numpy_strings", .ml_meth = fastcall<numpy_strings_entry<transform, k_##name##_numpy_strings>>(), \
     .ml_flags = kFlags,                                                                                              \
     .ml_doc = doc<k_##name##_numpy_strings, what " of each item of a NumPy array of StringDType, as a list in C "     \
                                                 "order (None for none); None where NumPy offers no string functions.">()}, \
    {.ml_name = #name "_arrow", .ml_meth = fastcall<arrow_entry<transform, k_##name##_arrow>>(), .ml_flags = kFlags, \
     .ml_doc = doc<k_##name##_arrow, what " of each item of an Arrow string array (its two PyCapsules), as the "      \
                                         "capsules of a new one (null for none).">()},                                \
    {.ml_name = #name "_arrow_stream", .ml_meth = fastcall<arrow_stream_entry<transform, k_##name##_arrow_stream>>(), \
     .ml_flags = kFlags,                                                                                              \
     .ml_doc = doc<k_##name##_arrow_stream, what " of each item of each array of an Arrow stream of strings, as a "   \
                                                "list of the capsules of the new arrays.">()}

PyMethodDef methods[] = {
    TALLADOR_TRANSFORM_METHODS(rut_canonical, kCanonicalRut, "The canonical form of the RUT"),
    TALLADOR_TRANSFORM_METHODS(rut_format, kDottedRut, "The dotted form of the RUT"),
    TALLADOR_TRANSFORM_METHODS(rut_compact, kCompactRut, "The compact form"),
    TALLADOR_TRANSFORM_METHODS(plate_normalize, kNormalizedPlate, "The normalised plate"),
};
#undef TALLADOR_TRANSFORM_METHODS

}  // namespace

std::span<PyMethodDef> transform_methods() noexcept { return methods; }

}  // namespace tallador::py
