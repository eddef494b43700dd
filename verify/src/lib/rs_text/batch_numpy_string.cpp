// The batch entries over NumPy arrays of variable-width strings (numpy 2's
// StringDType): rut_numpy_strings and plate_numpy_strings.  The packed items
// are unpacked by NumPy's own functions, fetched from its table of C
// functions (numpy_api.hpp), under the array's allocator lock, which keeps
// other threads from changing the strings meanwhile; a long array is read
// detached.  The lock is taken attached and let go before re-attaching: a
// thread that holds the interpreter may be waiting for it.
#include <Python.h>

#include <cstddef>
#include <span>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/numpy_api.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"
#include "utils/text/numpy_strings.hpp"

namespace tallador::py::batch {
namespace {

using numpy_api::ArrayFields;
using numpy_api::StringFunctions;

// The string functions of the NumPy loaded: true with `functions` filled,
// false (no exception) for a NumPy whose ABI or features lack them, and
// false with an exception when NumPy is not loaded or its table is not
// what it should be.
bool string_functions(StringFunctions& functions, bool& offered) {
    offered = false;
    ptr name(PyUnicode_FromString("numpy._core._multiarray_umath"));
    if (!name) return false;
    ptr module(PyImport_GetModule(name.get()));
    if (!module) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError, "argument 'values': a NumPy array was expected, and NumPy is not loaded");
        }
        return false;
    }
    ptr capsule(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
    if (!capsule) return false;
    auto* const* table = static_cast<void* const*>(PyCapsule_GetPointer(capsule.get(), nullptr));
    if (table == nullptr) return false;
    using Version = unsigned (*)();
    if (reinterpret_cast<Version>(table[numpy_api::kGetAbiVersion])() != numpy_api::kAbiVersion ||
        reinterpret_cast<Version>(table[numpy_api::kGetFeatureVersion])() < numpy_api::kStringsFeatureVersion) {
        return true;
    }
    functions = {
        .array_type = static_cast<PyTypeObject*>(table[numpy_api::kArrayType]),
        .string_dtype = static_cast<PyTypeObject*>(table[numpy_api::kStringDType]),
        .load = reinterpret_cast<numpy::LoadString>(table[numpy_api::kStringLoad]),
        .acquire_allocator = reinterpret_cast<numpy::StringAllocator* (*)(PyObject*)>(table[numpy_api::kAcquireAllocator]),
        .release_allocator = reinterpret_cast<void (*)(numpy::StringAllocator*)>(table[numpy_api::kReleaseAllocator]),
    };
    offered = true;
    return true;
}

template <TextCheck Check, const ArgumentSpec& Spec>
PyObject* numpy_strings_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        StringFunctions functions{};
        bool offered = false;
        if (!string_functions(functions, offered)) return nullptr;
        if (!offered) Py_RETURN_FALSE;  // the caller reads the items another way
        PyObject* const values = bound[0];
        if (!PyObject_TypeCheck(values, functions.array_type) ||
            Py_TYPE(reinterpret_cast<ArrayFields*>(values)->descr) != functions.string_dtype) {
            PyErr_Format(PyExc_TypeError, "argument 'values': a NumPy array of StringDType was expected, not %T", values);
            return nullptr;
        }
        const auto& array = *reinterpret_cast<ArrayFields*>(values);
        const auto nd = static_cast<std::size_t>(array.nd);
        const numpy::StridedItems items{.data = array.data,
                                        .shape = std::span<const std::ptrdiff_t>(array.dimensions, nd),
                                        .strides = std::span<const std::ptrdiff_t>(array.strides, nd)};
        const std::size_t count = numpy::item_count(items);
        HeldBuffer out;
        if (!take_answer_buffer(bound[1], out) || !answers_fit(out.view(), count)) return nullptr;
        numpy::StringAllocator* const allocator = functions.acquire_allocator(array.descr);
        {
            const Detached detached(count >= kDetachFrom);
            numpy::check_packed_strings(items, functions.load, allocator, Check, static_cast<std::uint8_t*>(out.view().buf));
            functions.release_allocator(allocator);
        }
        Py_RETURN_TRUE;
    });
}

}  // namespace

PyObject* rut_numpy_strings(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return numpy_strings_entry<is_valid_rut_text, kRutNumpyStrings>(args, nargs, kwnames);
}

PyObject* plate_numpy_strings(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return numpy_strings_entry<is_valid_plate_text, kPlateNumpyStrings>(args, nargs, kwnames);
}

}  // namespace tallador::py::batch
