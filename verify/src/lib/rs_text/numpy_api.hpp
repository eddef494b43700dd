// The few pieces of NumPy's C API that the module uses, declared here so
// that it builds without NumPy: NumPy hands its functions out at run time,
// as a table of pointers in the capsule `_ARRAY_API` of
// numpy._core._multiarray_umath, whose slots keep their numbers within an
// ABI version.  The table is fetched at each call that needs it (a NumPy
// object at hand means NumPy is loaded), and nothing of it is kept.
#pragma once

#include <Python.h>

#include <cstdint>

#include "utils/text/numpy_strings.hpp"

namespace tallador::py::numpy_api {

// The ABI whose slots these are (NPY_ABI_VERSION of NumPy 2) and the first
// feature version with the string functions (NPY_2_0_API_VERSION).
inline constexpr unsigned kAbiVersion = 0x02000000;
inline constexpr unsigned kStringsFeatureVersion = 0x00000012;

// Slots of the table.
inline constexpr std::size_t kGetAbiVersion = 0;       // PyArray_GetNDArrayCVersion
inline constexpr std::size_t kArrayType = 2;           // &PyArray_Type
inline constexpr std::size_t kGetFeatureVersion = 211;  // PyArray_GetNDArrayCFeatureVersion
inline constexpr std::size_t kStringLoad = 313;         // NpyString_load
inline constexpr std::size_t kAcquireAllocator = 316;   // NpyString_acquire_allocator
inline constexpr std::size_t kReleaseAllocator = 318;   // NpyString_release_allocator
inline constexpr std::size_t kStringDType = 320 + 39;   // the class PyArray_StringDType

// The leading fields of an ndarray (PyArrayObject_fields), unchanged since
// NumPy 1.7; fields are only ever added after them.
struct ArrayFields {
    PyObject_HEAD
    char* data;
    int nd;
    Py_ssize_t* dimensions;
    Py_ssize_t* strides;
    PyObject* base;
    PyObject* descr;
};

// The string functions of a NumPy whose table offers them.
struct StringFunctions {
    PyTypeObject* array_type;
    PyTypeObject* string_dtype;
    numpy::LoadString load;
    numpy::StringAllocator* (*acquire_allocator)(PyObject* descr);
    void (*release_allocator)(numpy::StringAllocator* allocator);
};

}  // namespace tallador::py::numpy_api
