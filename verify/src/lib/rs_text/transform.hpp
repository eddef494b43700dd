// What the entries of rs_text's transform submodule share: the ArgumentSpecs of
// every entry (the table's style is bulk_table.hpp's), the texts of a list's
// items, the results as a list or as the capsules of a new Arrow array, and
// the entries over numbers (number_functions.cpp); the entries over texts
// and the table are in transform_functions.cpp.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/bulk_table.hpp"
#include "utils/bulk/numbers.hpp"
#include "utils/bulk/transforms.hpp"

namespace tallador::py::transform {

using bulk::arrow_spec;
using bulk::stream_spec;
using bulk::values_spec;

// (numbers, verifiers, threads=None) and the four capsules of two Arrow arrays.
constexpr ArgumentSpec pair_spec(std::string_view function) {
    return {.function = function, .parameters = {"numbers", "verifiers", "threads"}, .required = 2};
}
constexpr ArgumentSpec arrow_pair_spec(std::string_view function) {
    return {.function = function,
            .parameters = {"numbers_schema", "numbers_array", "verifiers_schema", "verifiers_array", "threads"},
            .required = 4};
}

inline constexpr ArgumentSpec kRutCheckDigitList = values_spec("rut_check_digit_list");
inline constexpr ArgumentSpec kRutCheckDigitInt64 = values_spec("rut_check_digit_int64");
inline constexpr ArgumentSpec kRutCheckDigitArrow = arrow_spec("rut_check_digit_arrow");
inline constexpr ArgumentSpec kRutCheckDigitArrowStream = stream_spec("rut_check_digit_arrow_stream");
inline constexpr ArgumentSpec kRutJoinList = pair_spec("rut_join_list");
inline constexpr ArgumentSpec kRutJoinArrow = arrow_pair_spec("rut_join_arrow");
inline constexpr ArgumentSpec kObjectsInto{.function = "objects_into", .parameters = {"values", "out"}, .required = 2};

// The texts of the items of a list or tuple: an ASCII str read in place,
// any other str by its UTF-8 ("surrogatepass") in `held`, a non-str none.
// False with an exception set on failure.
bool item_texts(PyObject* const* items, std::size_t count, std::vector<std::optional<std::string_view>>& texts,
                std::vector<ptr>& held);

// The list of the items of a column: None for a null; a text left
// unfinished is finished by str.upper.
PyObject* column_list(const TextColumn& column);
PyObject* column_list(const NumberColumn& column);

// (schema, array): the capsules of a new Arrow array that owns the column,
// a text column once finished (on at most `threads` threads).
PyObject* export_column(TextColumn column, std::optional<std::size_t> threads);
PyObject* export_column(NumberColumn column, std::optional<std::size_t> threads);

// objects_into(values, out) -> None: the items of the list `values` put in
// the writable C-contiguous buffer of as many objects `out` (a new NumPy
// object array), whose objects are released: the results of a list entry
// as an array, without NumPy's generic reading of a sequence.
PyObject* objects_into(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The entries over numbers (number_functions.cpp).
PyObject* rut_check_digit_list(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_check_digit_int64(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_check_digit_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_check_digit_arrow_stream(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_join_list(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* rut_join_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tallador::py::transform
