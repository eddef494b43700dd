// The entries of rs_text's transform submodule over numbers, for
// tallador._numbers: the verifier of each RUT number and the canonical form
// of each (number, verifier) pair, read where they lie:
//
//   rut_check_digit_list(values, threads=None) -> list[str | None]
//                                         a list or tuple of int or None
//   rut_check_digit_int64(values, threads=None) -> list[str | None]
//                                         a C-contiguous buffer of int64 (a NumPy array)
//   rut_check_digit_arrow(schema, array, threads=None) -> (schema, array)
//                                         the capsules of an Arrow integer array, and
//                                         of the new string array
//   rut_check_digit_arrow_stream(stream, threads=None) -> [(schema, array), ...]
//   rut_join_list(numbers, verifiers, threads=None) -> list[str | None]
//                                         numbers as for rut_check_digit_list or _int64,
//                                         verifiers a list or tuple of the same length
//   rut_join_arrow(numbers_schema, numbers_array, verifiers_schema, verifiers_array,
//                  threads=None) -> (schema, array)
//
// A number that is no RUT's (below 1 or above 999 999 999) and a null give
// None, or an Arrow null; so does a pair whose verifier is not a str or not
// the number's.  An item of a list that is neither an int nor None (a bool,
// a float, a str) is a TypeError, as is an array of another type.  The
// items are read with the interpreter held, the buffers' and arrays' with
// it let go when many.
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/raise.hpp"
#include "lib/rs_text/arrow_consumer.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/threads.hpp"
#include "lib/rs_text/transform.hpp"
#include "utils/bulk/columns.hpp"
#include "utils/bulk/numbers.hpp"

namespace tallador::py::transform {
namespace {

using namespace consumer;

using batch::CriticalSection;
using batch::HeldBuffer;
using batch::kDetachFrom;

using Numbers = std::vector<std::optional<std::int64_t>>;

// ---- lists and buffers of numbers ------------------------------------------

// The numbers of the items of a list or tuple, held by its lock: None a
// null, an int its value (-1, no RUT's, past the int64 range); else false
// with a TypeError naming the item.
bool item_numbers(PyObject* values, const char* parameter, Numbers& numbers) {
    const CriticalSection lock(values);
    const auto count = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values));
    PyObject* const* items = PySequence_Fast_ITEMS(values);
    numbers.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        if (item == Py_None) continue;
        if (!PyLong_Check(item) || PyBool_Check(item)) [[unlikely]] {
            PyErr_Format(PyExc_TypeError, "argument '%s': item %zu is a '%s', not an int or None", parameter, i,
                         Py_TYPE(item)->tp_name);
            return false;
        }
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);  // an int's own value: no call out
        numbers[i] = overflow != 0 ? -1 : value;
    }
    return true;
}

// The int64 items of `values`, a C-contiguous buffer of them, held in
// `buffer`; else nullopt with a TypeError.
std::optional<Int64Items> int64_items(PyObject* values, const char* parameter, HeldBuffer& buffer) {
    if (!buffer.take(values, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return std::nullopt;
    const Py_buffer& view = buffer.view();
    std::string_view format = view.format != nullptr ? view.format : "B";
    if (format.size() == 2 && (format[0] == '@' || format[0] == '=')) format.remove_prefix(1);
    if (view.itemsize != 8 || (format != "l" && format != "q")) {
        PyErr_Format(PyExc_TypeError, "argument '%s': a buffer of int64 was expected, not of format '%s'", parameter,
                     view.format != nullptr ? view.format : "B");
        return std::nullopt;
    }
    return Int64Items{static_cast<const std::int64_t*>(view.buf), static_cast<std::size_t>(view.len / 8)};
}

// The numbers of `values`: a list or tuple read into `listed`, or a buffer
// of int64 held in `buffer`; else false with an exception set.
std::optional<NumberSource> numbers_of(PyObject* values, const char* parameter, Numbers& listed, HeldBuffer& buffer,
                                       std::optional<Int64Items>& held) {
    if (PyList_Check(values) || PyTuple_Check(values)) {
        if (!item_numbers(values, parameter, listed)) return std::nullopt;
        return number_source(listed);
    }
    if (!PyObject_CheckBuffer(values)) {
        raise_downcast_error(values, "list, tuple or buffer of int64", parameter);
        return std::nullopt;
    }
    held = int64_items(values, parameter, buffer);
    if (!held) return std::nullopt;
    return int64_source(*held);
}

// The verifiers of `numbers` as a list.
PyObject* check_digit_list(const NumberSource& numbers, std::optional<std::size_t> threads) {
    TextColumn column;
    {
        const Detached detached(numbers.count >= kDetachFrom);
        column = rut_check_digits(numbers, threads);
    }
    return column_list(column);
}

// ---- Arrow arrays of numbers -----------------------------------------------

// The integer layout of `schema`, or nullopt with a TypeError set.
std::optional<ArrowInteger> integer_layout(const ArrowSchema& schema) {
    const char* format = schema.format != nullptr ? schema.format : "";
    std::optional<ArrowInteger> layout = schema.dictionary == nullptr ? arrow_integer_layout(format) : std::nullopt;
    if (!layout) {
        PyErr_Format(PyExc_TypeError,
                     "an Arrow array of integers (int8 to int64, uint8 to uint64) was expected, "
                     "not one of Arrow format '%s'%s",
                     format, schema.dictionary != nullptr ? " with a dictionary" : "");
    }
    return layout;
}

// Whether `array` can be read in `layout`, else false with a ValueError.
bool readable(const ArrowArray& array, ArrowInteger layout) {
    if (const std::string fault = arrow_integer_fault(array, layout); !fault.empty()) [[unlikely]] {
        raise_as(PyExc_ValueError, fault);
        return false;
    }
    return true;
}

// (schema, array): the verifiers of the numbers of `array` as a new string array.
PyObject* check_digit_array(const ArrowArray& array, ArrowInteger layout, std::optional<std::size_t> threads) {
    if (!readable(array, layout)) return nullptr;
    const ArrowIntegerItems items{&array, layout};
    TextColumn column;
    {
        const Detached detached(static_cast<std::size_t>(array.length) >= kDetachFrom);
        column = rut_check_digits(arrow_integer_source(items), threads);
    }
    return export_column(std::move(column), threads);
}

// A ValueError for columns of different lengths; null.
PyObject* raise_length_mismatch(std::size_t numbers, std::size_t verifiers) {
    return PyErr_Format(PyExc_ValueError, "the numbers and the verifiers differ in length: %zu numbers, %zu verifiers",
                        numbers, verifiers);
}

}  // namespace

PyObject* rut_check_digit_list(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kRutCheckDigitList>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        PyObject* values = bound[0];
        if (!PyList_Check(values) && !PyTuple_Check(values))
            return raise_downcast_error(values, "list or tuple", "values");
        Numbers numbers;
        if (!item_numbers(values, "values", numbers)) return nullptr;
        return check_digit_list(number_source(numbers), threads);
    });
}

PyObject* rut_check_digit_int64(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kRutCheckDigitInt64>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        if (!PyObject_CheckBuffer(bound[0])) return raise_downcast_error(bound[0], "buffer of int64", "values");
        HeldBuffer buffer;
        const std::optional<Int64Items> items = int64_items(bound[0], "values", buffer);
        if (!items) return nullptr;
        return check_digit_list(int64_source(*items), threads);
    });
}

PyObject* rut_check_digit_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kRutCheckDigitArrow>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        Owned<ArrowSchema> schema;
        Owned<ArrowArray> array;
        const std::optional<ArrowInteger> layout =
            take_array_capsules<integer_layout>(bound[0], bound[1], schema, array);
        if (!layout) return nullptr;
        return check_digit_array(array.value, *layout, threads);
    });
}

PyObject* rut_check_digit_arrow_stream(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kRutCheckDigitArrowStream>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        Owned<ArrowArrayStream> stream;
        if (!take_stream_capsule(bound[0], stream)) return nullptr;
        ptr chunks(PyList_New(0));
        if (!chunks) return nullptr;
        const bool read = read_stream<integer_layout>(stream.value, [&](Owned<ArrowArray>* array, ArrowInteger layout) {
            if (array == nullptr) return true;
            ptr chunk(check_digit_array(array->value, layout, threads));
            return chunk && PyList_Append(chunks.get(), chunk.get()) == 0;
        });
        return read ? chunks.release() : nullptr;
    });
}

// The numbers are copied (a list's) or held (a buffer's) first; the
// verifiers are then read and joined under their list's lock, as the
// rewritings read a list.
PyObject* rut_join_list(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kRutJoinList>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[2], threads)) return nullptr;
        PyObject* verifiers = bound[1];
        if (!PyList_Check(verifiers) && !PyTuple_Check(verifiers)) {
            return raise_downcast_error(verifiers, "list or tuple", "verifiers");
        }
        Numbers listed;
        HeldBuffer buffer;
        std::optional<Int64Items> held;
        const std::optional<NumberSource> numbers = numbers_of(bound[0], "numbers", listed, buffer, held);
        if (!numbers) return nullptr;
        const ptr held_verifiers(Py_NewRef(verifiers));
        TextColumn column;
        {
            const CriticalSection lock(verifiers);
            const auto count = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(verifiers));
            if (count != numbers->count) return raise_length_mismatch(numbers->count, count);
            std::vector<std::optional<std::string_view>> texts;
            std::vector<ptr> held_texts;
            if (!item_texts(PySequence_Fast_ITEMS(verifiers), count, texts, held_texts)) return nullptr;
            column = join_ruts(*numbers, object_text_source(texts), threads);
        }
        return column_list(column);
    });
}

PyObject* rut_join_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kRutJoinArrow>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[4], threads)) return nullptr;
        // Every capsule's kind is checked before any is taken.
        if (!is_capsule(bound[2], "arrow_schema", "verifiers_schema") ||
            !is_capsule(bound[3], "arrow_array", "verifiers_array")) {
            return nullptr;
        }
        Owned<ArrowSchema> number_schema, verifier_schema;
        Owned<ArrowArray> number_array, verifier_array;
        const std::optional<ArrowInteger> number_layout = take_array_capsules<integer_layout>(
            bound[0], bound[1], number_schema, number_array, {"numbers_schema", "numbers_array"});
        if (!number_layout) return nullptr;
        const std::optional<ArrowText> verifier_layout = take_array_capsules(
            bound[2], bound[3], verifier_schema, verifier_array, {"verifiers_schema", "verifiers_array"});
        if (!verifier_layout) return nullptr;
        const ArrowArray& numbers = number_array.value;
        const ArrowArray& verifiers = verifier_array.value;
        if (!readable(numbers, *number_layout)) return nullptr;
        if (const std::string fault = arrow_text_fault(verifiers, *verifier_layout); !fault.empty()) [[unlikely]] {
            return raise_as(PyExc_ValueError, fault);
        }
        if (numbers.length != verifiers.length) {
            return raise_length_mismatch(static_cast<std::size_t>(numbers.length),
                                         static_cast<std::size_t>(verifiers.length));
        }
        const ArrowIntegerItems number_items{&numbers, *number_layout};
        const ArrowTextItems verifier_items{&verifiers, *verifier_layout};
        TextColumn column;
        {
            const Detached detached(static_cast<std::size_t>(numbers.length) >= kDetachFrom);
            column = join_ruts(arrow_integer_source(number_items), arrow_text_source(verifier_items), threads);
        }
        return export_column(std::move(column), threads);
    });
}

}  // namespace tallador::py::transform
