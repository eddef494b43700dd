// What the entries of rs_text's transform submodule share: the ArgumentSpecs of
// every entry (the table's style is bulk_table.hpp's), the forms of a list's
// items as strs, the texts of a list's items, the results as a list or as
// the capsules of a new Arrow array, and
// the entries over numbers (number_functions.cpp); the entries over texts
// and the table are in transform_functions.cpp.
#pragma once

#include <Python.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/bulk_table.hpp"
#include "lib/rs_text/conversions.hpp"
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

// A new str of the ASCII form `form` (at most kQuickRoom bytes): of one
// character, the interpreter's cached str of it, made once.
inline PyObject* short_form_str(std::string_view form) {
    if (form.size() == 1) return PyUnicode_FromOrdinal(static_cast<unsigned char>(form[0]));
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(form.size()), 127);
    if (str == nullptr) return nullptr;
    // Two copies of fixed sizes, which overlap where the form is shorter than both: no call.
    char* data = new_ascii_data(str);
    const std::size_t size = form.size();
    if (size >= 8) {
        std::memcpy(data, form.data(), 8);
        std::memcpy(data + size - 8, form.data() + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(data, form.data(), 4);
        std::memcpy(data + size - 4, form.data() + size - 4, 4);
    } else {
        std::memcpy(data, form.data(), size);
    }
    return str;
}

// A form that str.upper finishes once the items are read: its place in
// the result and its UTF-8 text.
struct LaterForm {
    Py_ssize_t index;
    std::string text;
};

// The form by `transform` of any item but an exact ASCII str that a quick
// form decides: None for a non-str or an item without a form, a new str
// otherwise; a form to finish goes to `later`, with None in its place.
PyObject* plain_item_form(PyObject* item, TextTransform transform, Py_ssize_t index, std::vector<LaterForm>& later);

// The forms of `later` finished in their places among `slots` (a new
// list's items, or a new object array's), each releasing the None it
// replaces; false with an exception set on failure.
bool finish_later(PyObject** slots, const std::vector<LaterForm>& later);

// The writable C-contiguous buffer of objects of `out` (a new NumPy object
// array) into `buffer`, or false with the TypeError that says what it is not.
bool take_object_slots(PyObject* out, batch::HeldBuffer& buffer);

// Whether `buffer` has room for just `count` objects, else false with a ValueError.
bool object_slots_fit(const Py_buffer& buffer, std::size_t count);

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
