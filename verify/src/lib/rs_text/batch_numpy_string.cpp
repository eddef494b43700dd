// The batch entries over NumPy arrays of variable-width strings (numpy 2's
// StringDType): rut_numpy_strings and plate_numpy_strings.  The packed items
// are unpacked by NumPy's own functions, fetched from its table of C
// functions (numpy_api.hpp), under the array's allocator lock, which keeps
// other threads from changing the strings meanwhile; a long array is read
// detached.
#include <Python.h>

#include <cstddef>
#include <optional>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/numpy_api.hpp"
#include "utils/bulk/numpy_strings.hpp"

namespace tallador::py::batch {
namespace {

template <TextKind Kind, const ArgumentSpec& Spec>
PyObject* numpy_strings_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return answers_entry<Spec>(
        args, nargs, kwnames, [](PyObject* const* bound, std::optional<std::size_t> threads) -> PyObject* {
            numpy_api::StringFunctions functions{};
            bool offered = false;
            if (!numpy_api::string_functions(functions, offered)) return nullptr;
            if (!offered) Py_RETURN_NONE;  // the caller reads the items another way
            const std::optional<numpy::StridedItems> items = numpy_api::string_items(bound[0], functions);
            if (!items) return nullptr;
            const std::size_t count = numpy::item_count(*items);
            HeldBuffer out;
            if (!take_answer_buffer(bound[1], out)) return nullptr;
            const auto check = [threads](const numpy_api::LockedStrings& locked, std::uint8_t* answers) {
                numpy::check_packed_strings(locked.strings(), Kind, answers, threads);
            };
            if (!write_answers<numpy_api::LockedStrings>(out, count, check, functions, bound[0], *items))
                return nullptr;
            Py_RETURN_TRUE;
        });
}

}  // namespace

PyObject* rut_numpy_strings(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return numpy_strings_entry<TextKind::rut, kRutNumpyStrings>(args, nargs, kwnames);
}

PyObject* plate_numpy_strings(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return numpy_strings_entry<TextKind::plate, kPlateNumpyStrings>(args, nargs, kwnames);
}

}  // namespace tallador::py::batch
