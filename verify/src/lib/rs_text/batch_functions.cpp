// The native side of tallador._batch: many RUTs or plates checked in one
// call, read where they lie.  Each function comes twice, rut_* and plate_*,
// alike but for the check applied to every text.
//
//   rut_list(values, threads=None) -> list[bool]
//                                         a list or tuple; a non-str item is False
//   rut_list_into(values, out, threads=None) -> None
//                                         the same answers as bytes 0/1 in the
//                                         writable buffer `out` (a NumPy bool array);
//                                         values may also be a C-contiguous buffer
//                                         of objects (a NumPy object array)
//   rut_ucs4(values, out, threads=None) -> None
//                                         a buffer of fixed-width UCS-4 items (a
//                                         NumPy 'U' array), answers into `out`
//   rut_numpy_strings(values, out, threads=None) -> True | None
//                                         a NumPy array of StringDType, answers into
//                                         `out` in C order; None, with nothing
//                                         written, where the NumPy loaded offers
//                                         no string functions of the ABI known
//   rut_arrow(schema, array, threads=None) -> (bits, n)
//                                         the PyCapsules of an Arrow string array
//                                         (__arrow_c_array__): a bytearray bitmap
//   rut_arrow_stream(stream, threads=None) -> [(bits, n), ...]
//                                         a capsule of a stream of Arrow string
//                                         arrays (__arrow_c_stream__), chunk by chunk
//   check_threads(threads) -> None        `threads` refused as the others refuse it
//
// `threads` is the most threads a call uses, the calling one included:
// None for the automatic count (utils/cpus.hpp), 1 for the calling thread
// alone, never more than the processors the process may use.
// A null Arrow item, a str that holds a lone surrogate and anything that is
// not a str are not valid.  The loops over buffers run detached from the
// interpreter; the loops over list items hold it, as the items are its objects.
// Either is split among threads when it is long (split_work.hpp).
// Whatever may run Python code (a buffer request) comes before the items
// are read, and what is read is held until the answers are written: an
// Arrow capsule's struct is taken out of it, as the interface has a
// consumer do, and released by the call.  A producer's callbacks run with
// no exception set.
//
// The entries live by input kind: batch_sequence.cpp (lists and tuples),
// batch_buffer.cpp (UCS-4 buffers and the answer buffers), batch_numpy_string.cpp
// (NumPy's variable-width strings), batch_arrow.cpp
// (Arrow arrays and streams); this file holds the submodule's table.
#include <Python.h>

#include <optional>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/bulk_table.hpp"
#include "lib/rs_text/entries.hpp"

namespace tallador::py {
namespace {

using namespace batch;

}  // namespace

PyObject* batch::check_threads(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCheckThreads>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[0], threads)) return nullptr;
        Py_RETURN_NONE;
    });
}

namespace {

using bulk::method;

PyMethodDef methods[] = {
    method<kRutList, rut_list, "Whether each item of a list or tuple is a valid RUT, as a list of bools.">(),
    method<kRutListInto, rut_list_into,
           "Whether each item of a list, a tuple or a buffer of objects is a valid RUT, "
           "as bytes 0 or 1 written into the writable buffer out.">(),
    method<kRutUcs4, rut_ucs4,
           "Whether each UCS-4 item of the buffer values is a valid RUT, as bytes "
           "0 or 1 written into the writable buffer out.">(),
    method<kRutNumpyStrings, rut_numpy_strings,
           "Whether each item of a NumPy array of StringDType is a valid RUT, as bytes "
           "0 or 1 written into the writable buffer out; None where NumPy offers no string functions.">(),
    method<kRutArrow, rut_arrow,
           "Whether each item of an Arrow string array (its two PyCapsules) is "
           "a valid RUT, as (bitmap, length).">(),
    method<kRutArrowStream, rut_arrow_stream,
           "Whether each item of each array of an Arrow stream of strings is a "
           "valid RUT, as a list of (bitmap, length).">(),
    method<kPlateList, plate_list, "Whether each item of a list or tuple is a plate, as a list of bools.">(),
    method<kPlateListInto, plate_list_into,
           "Whether each item of a list, a tuple or a buffer of objects is a plate, "
           "as bytes 0 or 1 written into the writable buffer out.">(),
    method<kPlateUcs4, plate_ucs4,
           "Whether each UCS-4 item of the buffer values is a plate, as bytes "
           "0 or 1 written into the writable buffer out.">(),
    method<kPlateNumpyStrings, plate_numpy_strings,
           "Whether each item of a NumPy array of StringDType is a plate, as bytes "
           "0 or 1 written into the writable buffer out; None where NumPy offers no string functions.">(),
    method<kPlateArrow, plate_arrow,
           "Whether each item of an Arrow string array (its two PyCapsules) "
           "is a plate, as (bitmap, length).">(),
    method<kPlateArrowStream, plate_arrow_stream,
           "Whether each item of each array of an Arrow stream of strings is "
           "a plate, as a list of (bitmap, length).">(),
    method<kCheckThreads, check_threads,
           "None if threads is a thread count that the batch functions take (None, "
           "or an int of at least 1); else the ValueError or TypeError that they raise.">(),
};

}  // namespace

std::span<PyMethodDef> batch_methods() noexcept { return methods; }

}  // namespace tallador::py
