// The few pieces of NumPy's C API that the module uses, declared here so
// that it builds without NumPy: NumPy hands its functions out at run time,
// as a table of pointers in the capsule `_ARRAY_API` of
// numpy._core._multiarray_umath, whose slots keep their numbers within an
// ABI version.  The table is fetched at each call that needs it (a NumPy
// object at hand means NumPy is loaded), and nothing of it is kept.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

#include "lib/frame/detached.hpp"
#include "utils/bulk/numpy_strings.hpp"

namespace tallador::py::numpy_api {

// The ABI whose slots these are (NPY_ABI_VERSION of NumPy 2) and the first
// feature version with the string functions (NPY_2_0_API_VERSION).
inline constexpr unsigned kAbiVersion = 0x02000000;
inline constexpr unsigned kStringsFeatureVersion = 0x00000012;

// Slots of the table.
inline constexpr std::size_t kGetAbiVersion = 0;        // PyArray_GetNDArrayCVersion
inline constexpr std::size_t kArrayType = 2;            // &PyArray_Type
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

// The string functions of the NumPy loaded into `functions`: true with
// `offered` set, or with it clear for a NumPy whose ABI or features lack
// them; false with an exception when NumPy is not loaded or its table is
// not what it should be.
bool string_functions(StringFunctions& functions, bool& offered);

// The items of `values`, an ndarray of StringDType, else nullopt with a
// TypeError naming `values`' type.
std::optional<numpy::StridedItems> string_items(PyObject* values, const StringFunctions& functions);

// The strings of a StringDType array for a scope: its allocator locked
// attached, then (if `detach`) the interpreter let go; at the end the lock
// is let go before re-attaching, as a thread that holds the interpreter
// may be waiting for the lock.
class LockedStrings {
public:
    LockedStrings(const StringFunctions& functions, PyObject* values, const numpy::StridedItems& items, bool detach)
        : release_(functions.release_allocator),
          strings_{items, functions.load, functions.acquire_allocator(reinterpret_cast<ArrayFields*>(values)->descr)},
          detached_(detach) {}
    LockedStrings(const LockedStrings&) = delete;
    LockedStrings& operator=(const LockedStrings&) = delete;
    ~LockedStrings() { release_(strings_.allocator); }  // before detached_ re-attaches

    const numpy::PackedStrings& strings() const noexcept { return strings_; }

private:
    void (*release_)(numpy::StringAllocator*);
    numpy::PackedStrings strings_;
    Detached detached_;
};

}  // namespace tallador::py::numpy_api
