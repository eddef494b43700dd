/*
 * Borrows NumPy's C function table from the running process and describes a StringDType array as
 * strided items. string_items relies on the type pointers that string_functions fills in, so it
 * may be called only after that returned true with `offered` set. Both leave a Python exception
 * set when they fail.
 */
#include "lib/rs_text/numpy_api.hpp"

#include <cstddef>
#include <span>

#include "lib/frame/ptr.hpp"

namespace tallador::py::numpy_api {

bool string_functions(StringFunctions& functions, bool& offered) {
    offered = false;
    ptr name(PyUnicode_FromString("numpy._core._multiarray_umath"));
    if (!name) return false;
    // Looks the module up in sys.modules without importing it; absence gives null with no
    // exception, so the TypeError below is raised only when the lookup itself set none.
    ptr module(PyImport_GetModule(name.get()));
    if (!module) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError, "argument 'values': a NumPy array was expected, and NumPy is not loaded");
        }
        return false;
    }
    ptr capsule(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
    if (!capsule) return false;
    // The null name must match the capsule's own name, so this succeeds only for an unnamed
    // capsule.
    auto* const* table = static_cast<void* const*>(PyCapsule_GetPointer(capsule.get(), nullptr));
    if (table == nullptr) return false;
    using Version = unsigned (*)();
    // Checked before any later slot is read: slot numbers hold only within one ABI, and the ||
    // skips the feature call on a mismatch. `functions` is then left untouched.
    if (reinterpret_cast<Version>(table[kGetAbiVersion])() != kAbiVersion ||
        reinterpret_cast<Version>(table[kGetFeatureVersion])() < kStringsFeatureVersion) {
        return true;
    }
    functions = {
        .array_type = static_cast<PyTypeObject*>(table[kArrayType]),
        .string_dtype = static_cast<PyTypeObject*>(table[kStringDType]),
        .load = reinterpret_cast<numpy::LoadString>(table[kStringLoad]),
        .acquire_allocator = reinterpret_cast<numpy::StringAllocator* (*)(PyObject*)>(table[kAcquireAllocator]),
        .release_allocator = reinterpret_cast<void (*)(numpy::StringAllocator*)>(table[kReleaseAllocator]),
    };
    offered = true;
    return true;
}

std::optional<numpy::StridedItems> string_items(PyObject* values, const StringFunctions& functions) {
    // The array check comes first, as the cast that reads `descr` is meaningful only for an
    // ndarray.
    if (!PyObject_TypeCheck(values, functions.array_type) ||
        Py_TYPE(reinterpret_cast<ArrayFields*>(values)->descr) != functions.string_dtype) {
        PyErr_Format(PyExc_TypeError, "argument 'values': a NumPy array of StringDType was expected, not %T", values);
        return std::nullopt;
    }
    const auto& array = *reinterpret_cast<ArrayFields*>(values);
    const auto nd = static_cast<std::size_t>(array.nd);
    // The spans borrow the array's own shape and strides, so `values` must outlive the result.
    return numpy::StridedItems{.data = array.data,
                               .shape = std::span<const std::ptrdiff_t>(array.dimensions, nd),
                               .strides = std::span<const std::ptrdiff_t>(array.strides, nd)};
}

}  // namespace tallador::py::numpy_api
