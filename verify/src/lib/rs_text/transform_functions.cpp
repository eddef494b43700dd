// The native side of tallador._transform and tallador._numbers: many RUTs,
// plates or numbers rewritten in one call, read where they lie.  Each
// rewriting of texts comes four times, by input kind, and a rewriting into
// strs a fifth:
//
//   <name>_list(values, threads=None) -> list
//                                                a list or tuple; a non-str item is None
//   <name>_objects(values, out, threads=None) -> None
//                                                a C-contiguous buffer of objects (a NumPy
//                                                object array), its forms put in out, a new
//                                                NumPy object array of as many
//   <name>_numpy_strings(values, threads=None) -> list | None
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
// canonical form), rut_hyphen (its hyphen form), rut_verifier, rut_compact,
// plate_normalize and plate_verifier, each giving str (a string array), and
// rut_number and plate_numeric, giving int (an int64 array).  The value for
// an invalid RUT or plate (for rut_compact, a non-str) is None, or an Arrow
// null.  The entries over numbers, rut_check_digit_* and rut_join_*, are in
// number_functions.cpp.  The new Arrow arrays are made by the domain
// (utils/bulk/transforms.hpp, numbers.hpp) and handed over as capsules
// (transform_results.cpp).  A compact form that keeps a character outside
// ASCII is upper-cased by str.upper, as tallador.rut.compact does it.
// `threads` caps the threads of a call, as it does for the batch checks
// (batch_functions.cpp); the forms of objects are made as strs on the
// calling thread alone.
#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/arrow_consumer.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"
#include "lib/rs_text/numpy_api.hpp"
#include "lib/rs_text/threads.hpp"
#include "lib/rs_text/transform.hpp"
#include "utils/bulk/transforms.hpp"

namespace tallador::py {
namespace {

using namespace consumer;
using namespace transform;

using batch::kDetachFrom;

// A rewriting of every text of a source into a column of forms or of numbers.
template <const TextTransform& Transform>
TextColumn rewrite(const TextSource& source, std::optional<std::size_t> threads) {
    return transform_texts(source, Transform, threads);
}

template <NumberReading Reading>
NumberColumn numbers_of(const TextSource& source, std::optional<std::size_t> threads) {
    return read_numbers(source, Reading, threads);
}

// The column that Make (rewrite or numbers_of) makes.
template <auto Make>
using ColumnOf = decltype(Make(TextSource{}, std::nullopt));

// ---- list and tuple items ----------------------------------------------

// How far ahead the items' objects are fetched, as the batch checks do.
constexpr std::size_t kPrefetchAhead = 16;

// The form of an exact ASCII str, read in place: by the quick form where
// it decides, else by the plain one.
template <const TextTransform& Transform>
[[gnu::always_inline]] inline PyObject* ascii_item_form(PyObject* item, Py_ssize_t index,
                                                        std::vector<LaterForm>& later) {
    if constexpr (Transform.quick != nullptr) {
        char out[kQuickRoom];
        const QuickForm form = Transform.quick(compact_ascii_text(item), out);
        if (form.kind == QuickForm::Kind::text) [[likely]]
            return short_form_str({out, form.size});
        if (form.kind == QuickForm::Kind::none) return Py_NewRef(Py_None);
    }
    return plain_item_form(item, Transform, index, later);
}

// Each item's form, a new str made as the item is read, handed to
// put(index, form); a form that str.upper finishes goes to `later`, with
// None in its place.  Runs no Python code; false with an exception set on
// failure.
template <const TextTransform& Transform, class Put>
bool write_forms(PyObject* const* items, std::size_t count, std::vector<LaterForm>& later, Put&& put) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kPrefetchAhead < count) __builtin_prefetch(items[i + kPrefetchAhead]);
        PyObject* const item = items[i];
        const auto index = static_cast<Py_ssize_t>(i);
        PyObject* const form = PyUnicode_CheckExact(item) && PyUnicode_IS_COMPACT_ASCII(item)
                                   ? ascii_item_form<Transform>(item, index, later)
                                   : plain_item_form(item, Transform, index, later);
        if (form == nullptr) return false;
        put(i, form);
    }
    return true;
}

// The forms of a list's or tuple's items as a new list, made on the calling
// thread (only it may make a str) as batch.hpp's read_items reads them, under
// the list's lock and a strong reference; the forms to finish are finished
// once the lock is let go.  `threads` is checked, and no thread is started.
template <const TextTransform& Transform, const ArgumentSpec& Spec>
PyObject* form_list_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        std::vector<LaterForm> later;
        ptr result;
        const bool read = batch::read_items(bound[0], [&result, &later](PyObject* const* items, std::size_t count) {
            result = ptr(PyList_New(static_cast<Py_ssize_t>(count)));
            return result && write_forms<Transform>(items, count, later, [&result](std::size_t i, PyObject* form) {
                       PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(i), form);
                   });
        });
        if (!read || !finish_later(PySequence_Fast_ITEMS(result.get()), later)) return nullptr;
        return result.release();
    });
}

// The forms of the items of a C-contiguous buffer of objects (a NumPy object
// array), read in place as batch.hpp's read_object_buffer reads them, put in
// the slots of `out`, a new NumPy object array of as many, whose objects are
// released once every form is in place.  `threads` is checked, and no
// thread is started.
template <const TextTransform& Transform, const ArgumentSpec& Spec>
PyObject* form_objects_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        batch::HeldBuffer out;
        if (!take_object_slots(bound[1], out))
            return nullptr;  // a buffer request may run Python code: before the items are read
        auto** const slots = static_cast<PyObject**>(out.view().buf);
        std::vector<PyObject*> released;
        std::vector<LaterForm> later;
        const bool read = batch::read_object_buffer(bound[0], [&](PyObject* const* items, std::size_t count) {
            if (!object_slots_fit(out.view(), count)) return false;
            released.reserve(count);
            return write_forms<Transform>(items, count, later, [slots, &released](std::size_t i, PyObject* form) {
                released.push_back(slots[i]);
                slots[i] = form;
            });
        });
        const bool finished = read && finish_later(slots, later);
        for (PyObject* object : released) Py_XDECREF(object);
        if (!finished) return nullptr;
        Py_RETURN_NONE;
    });
}

// The numbers of a list's or tuple's items: read under the list's lock and
// a strong reference, and read into a column before it is let go; the
// texts are copied into the column.
template <auto Make, const ArgumentSpec& Spec>
PyObject* list_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        PyObject* values = bound[0];
        if (!PyList_Check(values) && !PyTuple_Check(values))
            return raise_downcast_error(values, "list or tuple", "values");
        const ptr held_values(Py_NewRef(values));
        ColumnOf<Make> column;
        {
            const CriticalSection lock(values);
            std::vector<std::optional<std::string_view>> texts;
            std::vector<ptr> held;
            if (!item_texts(PySequence_Fast_ITEMS(values), static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values)),
                            texts, held)) {
                return nullptr;
            }
            column = Make(object_text_source(texts), threads);
        }
        return column_list(column);
    });
}

// ---- NumPy StringDType items ---------------------------------------------

// The items are rewritten under the array's allocator lock, detached when
// many; the column holds copies of the forms, so the lock is let go before
// any str is made.
template <auto Make, const ArgumentSpec& Spec>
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
        ColumnOf<Make> column;
        {
            const numpy_api::LockedStrings locked(functions, bound[0], *items,
                                                  numpy::item_count(*items) >= kDetachFrom);
            column = Make(numpy::packed_string_source(locked.strings()), threads);
        }
        return column_list(column);
    });
}

// ---- the Arrow export ---------------------------------------------------

// (schema, array) of `array` rewritten on at most `threads` threads, or
// null with a ValueError naming the fault of an array that cannot be read.
template <auto Make>
PyObject* transform_array(const ArrowArray& array, ArrowText layout, std::optional<std::size_t> threads) {
    if (const std::string fault = arrow_text_fault(array, layout); !fault.empty()) [[unlikely]] {
        return raise_as(PyExc_ValueError, fault);
    }
    const ArrowTextItems items{&array, layout};
    ColumnOf<Make> column;
    {
        const Detached detached(static_cast<std::size_t>(array.length) >= kDetachFrom);
        column = Make(arrow_text_source(items), threads);
    }
    return export_column(std::move(column), threads);
}

template <auto Make, const ArgumentSpec& Spec>
PyObject* arrow_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        Owned<ArrowSchema> schema;
        Owned<ArrowArray> array;
        const std::optional<ArrowText> layout = take_array_capsules(bound[0], bound[1], schema, array);
        if (!layout) return nullptr;
        return transform_array<Make>(array.value, *layout, threads);
    });
}

// The stream's arrays rewritten one by one, each released once its new
// array is made.
template <auto Make>
PyObject* transform_stream(ArrowArrayStream& stream, std::optional<std::size_t> threads) {
    ptr chunks(PyList_New(0));
    if (!chunks) return nullptr;
    const bool read = read_stream(stream, [&](Owned<ArrowArray>* array, ArrowText layout) {
        if (array == nullptr) return true;
        ptr chunk(transform_array<Make>(array->value, layout, threads));
        return chunk && PyList_Append(chunks.get(), chunk.get()) == 0;
    });
    return read ? chunks.release() : nullptr;
}

template <auto Make, const ArgumentSpec& Spec>
PyObject* arrow_stream_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        Owned<ArrowArrayStream> stream;
        if (!take_stream_capsule(bound[0], stream)) return nullptr;
        return transform_stream<Make>(stream.value, threads);
    });
}

// ---- the table ------------------------------------------------------------

constexpr ArgumentSpec kRutCanonicalList = values_spec("rut_canonical_list");
constexpr ArgumentSpec kRutCanonicalObjects = bulk::values_out_spec("rut_canonical_objects");
constexpr ArgumentSpec kRutCanonicalNumpyStrings = values_spec("rut_canonical_numpy_strings");
constexpr ArgumentSpec kRutCanonicalArrow = arrow_spec("rut_canonical_arrow");
constexpr ArgumentSpec kRutCanonicalArrowStream = stream_spec("rut_canonical_arrow_stream");
constexpr ArgumentSpec kRutFormatList = values_spec("rut_format_list");
constexpr ArgumentSpec kRutFormatObjects = bulk::values_out_spec("rut_format_objects");
constexpr ArgumentSpec kRutFormatNumpyStrings = values_spec("rut_format_numpy_strings");
constexpr ArgumentSpec kRutFormatArrow = arrow_spec("rut_format_arrow");
constexpr ArgumentSpec kRutFormatArrowStream = stream_spec("rut_format_arrow_stream");
constexpr ArgumentSpec kRutCompactList = values_spec("rut_compact_list");
constexpr ArgumentSpec kRutCompactObjects = bulk::values_out_spec("rut_compact_objects");
constexpr ArgumentSpec kRutCompactNumpyStrings = values_spec("rut_compact_numpy_strings");
constexpr ArgumentSpec kRutCompactArrow = arrow_spec("rut_compact_arrow");
constexpr ArgumentSpec kRutCompactArrowStream = stream_spec("rut_compact_arrow_stream");
constexpr ArgumentSpec kPlateNormalizeList = values_spec("plate_normalize_list");
constexpr ArgumentSpec kPlateNormalizeObjects = bulk::values_out_spec("plate_normalize_objects");
constexpr ArgumentSpec kPlateNormalizeNumpyStrings = values_spec("plate_normalize_numpy_strings");
constexpr ArgumentSpec kPlateNormalizeArrow = arrow_spec("plate_normalize_arrow");
constexpr ArgumentSpec kPlateNormalizeArrowStream = stream_spec("plate_normalize_arrow_stream");
constexpr ArgumentSpec kRutHyphenList = values_spec("rut_hyphen_list");
constexpr ArgumentSpec kRutHyphenObjects = bulk::values_out_spec("rut_hyphen_objects");
constexpr ArgumentSpec kRutHyphenNumpyStrings = values_spec("rut_hyphen_numpy_strings");
constexpr ArgumentSpec kRutHyphenArrow = arrow_spec("rut_hyphen_arrow");
constexpr ArgumentSpec kRutHyphenArrowStream = stream_spec("rut_hyphen_arrow_stream");
constexpr ArgumentSpec kRutVerifierList = values_spec("rut_verifier_list");
constexpr ArgumentSpec kRutVerifierObjects = bulk::values_out_spec("rut_verifier_objects");
constexpr ArgumentSpec kRutVerifierNumpyStrings = values_spec("rut_verifier_numpy_strings");
constexpr ArgumentSpec kRutVerifierArrow = arrow_spec("rut_verifier_arrow");
constexpr ArgumentSpec kRutVerifierArrowStream = stream_spec("rut_verifier_arrow_stream");
constexpr ArgumentSpec kPlateVerifierList = values_spec("plate_verifier_list");
constexpr ArgumentSpec kPlateVerifierObjects = bulk::values_out_spec("plate_verifier_objects");
constexpr ArgumentSpec kPlateVerifierNumpyStrings = values_spec("plate_verifier_numpy_strings");
constexpr ArgumentSpec kPlateVerifierArrow = arrow_spec("plate_verifier_arrow");
constexpr ArgumentSpec kPlateVerifierArrowStream = stream_spec("plate_verifier_arrow_stream");
constexpr ArgumentSpec kRutNumberList = values_spec("rut_number_list");
constexpr ArgumentSpec kRutNumberNumpyStrings = values_spec("rut_number_numpy_strings");
constexpr ArgumentSpec kRutNumberArrow = arrow_spec("rut_number_arrow");
constexpr ArgumentSpec kRutNumberArrowStream = stream_spec("rut_number_arrow_stream");
constexpr ArgumentSpec kPlateNumericList = values_spec("plate_numeric_list");
constexpr ArgumentSpec kPlateNumericNumpyStrings = values_spec("plate_numeric_numpy_strings");
constexpr ArgumentSpec kPlateNumericArrow = arrow_spec("plate_numeric_arrow");
constexpr ArgumentSpec kPlateNumericArrowStream = stream_spec("plate_numeric_arrow_stream");

// The docs of a rewriting of texts: what each item becomes, then how.
constexpr Literal kOfList = " of each item of a list or tuple, as a list (None for none).";
constexpr Literal kOfObjects = " of each item of a C-contiguous buffer of objects (a NumPy object array), put in the "
                               "writable buffer of as many objects out (a new NumPy object array), the objects it held "
                               "released (None for none).";
constexpr Literal kOfNumpyStrings = " of each item of a NumPy array of StringDType, as a list in C order (None for "
                                    "none); None where NumPy offers no string functions.";
constexpr Literal kOfArrow = " of each item of an Arrow string array (its two PyCapsules), as the capsules of a new "
                             "one (null for none).";
constexpr Literal kOfArrowStream = " of each item of each array of an Arrow stream of strings, as a list of the "
                                   "capsules of the new arrays.";

using bulk::method;

PyMethodDef methods[] = {
    method<kRutCanonicalList, form_list_entry<kCanonicalRut, kRutCanonicalList>, "The canonical form of the RUT",
           kOfList>(),
    method<kRutCanonicalObjects, form_objects_entry<kCanonicalRut, kRutCanonicalObjects>,
           "The canonical form of the RUT", kOfObjects>(),
    method<kRutCanonicalNumpyStrings, numpy_strings_entry<rewrite<kCanonicalRut>, kRutCanonicalNumpyStrings>,
           "The canonical form of the RUT", kOfNumpyStrings>(),
    method<kRutCanonicalArrow, arrow_entry<rewrite<kCanonicalRut>, kRutCanonicalArrow>, "The canonical form of the RUT",
           kOfArrow>(),
    method<kRutCanonicalArrowStream, arrow_stream_entry<rewrite<kCanonicalRut>, kRutCanonicalArrowStream>,
           "The canonical form of the RUT", kOfArrowStream>(),
    method<kRutFormatList, form_list_entry<kDottedRut, kRutFormatList>, "The dotted form of the RUT", kOfList>(),
    method<kRutFormatObjects, form_objects_entry<kDottedRut, kRutFormatObjects>, "The dotted form of the RUT",
           kOfObjects>(),
    method<kRutFormatNumpyStrings, numpy_strings_entry<rewrite<kDottedRut>, kRutFormatNumpyStrings>,
           "The dotted form of the RUT", kOfNumpyStrings>(),
    method<kRutFormatArrow, arrow_entry<rewrite<kDottedRut>, kRutFormatArrow>, "The dotted form of the RUT",
           kOfArrow>(),
    method<kRutFormatArrowStream, arrow_stream_entry<rewrite<kDottedRut>, kRutFormatArrowStream>,
           "The dotted form of the RUT", kOfArrowStream>(),
    method<kRutCompactList, form_list_entry<kCompactRut, kRutCompactList>, "The compact form", kOfList>(),
    method<kRutCompactObjects, form_objects_entry<kCompactRut, kRutCompactObjects>, "The compact form", kOfObjects>(),
    method<kRutCompactNumpyStrings, numpy_strings_entry<rewrite<kCompactRut>, kRutCompactNumpyStrings>,
           "The compact form", kOfNumpyStrings>(),
    method<kRutCompactArrow, arrow_entry<rewrite<kCompactRut>, kRutCompactArrow>, "The compact form", kOfArrow>(),
    method<kRutCompactArrowStream, arrow_stream_entry<rewrite<kCompactRut>, kRutCompactArrowStream>, "The compact form",
           kOfArrowStream>(),
    method<kPlateNormalizeList, form_list_entry<kNormalizedPlate, kPlateNormalizeList>, "The normalised plate",
           kOfList>(),
    method<kPlateNormalizeObjects, form_objects_entry<kNormalizedPlate, kPlateNormalizeObjects>, "The normalised plate",
           kOfObjects>(),
    method<kPlateNormalizeNumpyStrings, numpy_strings_entry<rewrite<kNormalizedPlate>, kPlateNormalizeNumpyStrings>,
           "The normalised plate", kOfNumpyStrings>(),
    method<kPlateNormalizeArrow, arrow_entry<rewrite<kNormalizedPlate>, kPlateNormalizeArrow>, "The normalised plate",
           kOfArrow>(),
    method<kPlateNormalizeArrowStream, arrow_stream_entry<rewrite<kNormalizedPlate>, kPlateNormalizeArrowStream>,
           "The normalised plate", kOfArrowStream>(),
    method<kRutHyphenList, form_list_entry<kHyphenRut, kRutHyphenList>, "The hyphen form of the RUT", kOfList>(),
    method<kRutHyphenObjects, form_objects_entry<kHyphenRut, kRutHyphenObjects>, "The hyphen form of the RUT",
           kOfObjects>(),
    method<kRutHyphenNumpyStrings, numpy_strings_entry<rewrite<kHyphenRut>, kRutHyphenNumpyStrings>,
           "The hyphen form of the RUT", kOfNumpyStrings>(),
    method<kRutHyphenArrow, arrow_entry<rewrite<kHyphenRut>, kRutHyphenArrow>, "The hyphen form of the RUT",
           kOfArrow>(),
    method<kRutHyphenArrowStream, arrow_stream_entry<rewrite<kHyphenRut>, kRutHyphenArrowStream>,
           "The hyphen form of the RUT", kOfArrowStream>(),
    method<kRutVerifierList, form_list_entry<kRutVerifier, kRutVerifierList>, "The verifier of the RUT", kOfList>(),
    method<kRutVerifierObjects, form_objects_entry<kRutVerifier, kRutVerifierObjects>, "The verifier of the RUT",
           kOfObjects>(),
    method<kRutVerifierNumpyStrings, numpy_strings_entry<rewrite<kRutVerifier>, kRutVerifierNumpyStrings>,
           "The verifier of the RUT", kOfNumpyStrings>(),
    method<kRutVerifierArrow, arrow_entry<rewrite<kRutVerifier>, kRutVerifierArrow>, "The verifier of the RUT",
           kOfArrow>(),
    method<kRutVerifierArrowStream, arrow_stream_entry<rewrite<kRutVerifier>, kRutVerifierArrowStream>,
           "The verifier of the RUT", kOfArrowStream>(),
    method<kPlateVerifierList, form_list_entry<kPlateVerifier, kPlateVerifierList>, "The verifier of the plate",
           kOfList>(),
    method<kPlateVerifierObjects, form_objects_entry<kPlateVerifier, kPlateVerifierObjects>,
           "The verifier of the plate", kOfObjects>(),
    method<kPlateVerifierNumpyStrings, numpy_strings_entry<rewrite<kPlateVerifier>, kPlateVerifierNumpyStrings>,
           "The verifier of the plate", kOfNumpyStrings>(),
    method<kPlateVerifierArrow, arrow_entry<rewrite<kPlateVerifier>, kPlateVerifierArrow>, "The verifier of the plate",
           kOfArrow>(),
    method<kPlateVerifierArrowStream, arrow_stream_entry<rewrite<kPlateVerifier>, kPlateVerifierArrowStream>,
           "The verifier of the plate", kOfArrowStream>(),
    method<kRutNumberList, list_entry<numbers_of<rut_number_of>, kRutNumberList>, "The number of the RUT", kOfList>(),
    method<kRutNumberNumpyStrings, numpy_strings_entry<numbers_of<rut_number_of>, kRutNumberNumpyStrings>,
           "The number of the RUT", kOfNumpyStrings>(),
    method<kRutNumberArrow, arrow_entry<numbers_of<rut_number_of>, kRutNumberArrow>, "The number of the RUT",
           kOfArrow>(),
    method<kRutNumberArrowStream, arrow_stream_entry<numbers_of<rut_number_of>, kRutNumberArrowStream>,
           "The number of the RUT", kOfArrowStream>(),
    method<kPlateNumericList, list_entry<numbers_of<plate_numeric_of>, kPlateNumericList>,
           "The numeric form of the plate", kOfList>(),
    method<kPlateNumericNumpyStrings, numpy_strings_entry<numbers_of<plate_numeric_of>, kPlateNumericNumpyStrings>,
           "The numeric form of the plate", kOfNumpyStrings>(),
    method<kPlateNumericArrow, arrow_entry<numbers_of<plate_numeric_of>, kPlateNumericArrow>,
           "The numeric form of the plate", kOfArrow>(),
    method<kPlateNumericArrowStream, arrow_stream_entry<numbers_of<plate_numeric_of>, kPlateNumericArrowStream>,
           "The numeric form of the plate", kOfArrowStream>(),
    method<kRutCheckDigitList, rut_check_digit_list,
           "The verifier of each item of a list or tuple that is a RUT's number (an int of 1 to 999999999), as a "
           "list (None for any other int and for None).">(),
    method<kRutCheckDigitInt64, rut_check_digit_int64,
           "The verifier of each item of a C-contiguous buffer of int64 that is a RUT's number, as a list (None for "
           "any other).">(),
    method<kRutCheckDigitArrow, rut_check_digit_arrow,
           "The verifier of each item of an Arrow integer array (its two PyCapsules) that is a RUT's number, as the "
           "capsules of a new string array (null for any other).">(),
    method<kRutCheckDigitArrowStream, rut_check_digit_arrow_stream,
           "The verifier of each item of each array of an Arrow stream of integers that is a RUT's number, as a "
           "list of the capsules of the new string arrays.">(),
    method<kRutJoinList, rut_join_list,
           "The canonical form of each pair of a number (an int or None of a list or tuple, or an item of a "
           "C-contiguous buffer of int64) and a verifier (an item of a list or tuple) that is a valid RUT, as a "
           "list (None for any other pair).">(),
    method<kObjectsInto, objects_into,
           "The items of the list values put in the writable buffer of as many objects out (a new NumPy object "
           "array), the objects it held released.">(),
    method<kRutJoinArrow, rut_join_arrow,
           "The canonical form of each pair of an item of an Arrow integer array and one of an Arrow string array "
           "(the capsules of each) that is a valid RUT, as the capsules of a new string array (null for any "
           "other pair).">(),
};

}  // namespace

std::span<PyMethodDef> transform_methods() noexcept { return methods; }

}  // namespace tallador::py
