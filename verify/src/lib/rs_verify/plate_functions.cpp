// normalize_ppu(ppu) and ppu_to_numeric(ppu).
#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/rs_verify/entries.hpp"
#include "lib/rs_verify/exceptions.hpp"
#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"

namespace tallador::py {
namespace {}  // namespace

// The frame binds the arguments before the lambda runs, so bound[0] is the plate. A domain error
// becomes the exception class of its kind, with null as the result.
PyObject* normalize_ppu(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kNormalizePpu>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::string_view ppu;
        if (!to_text(bound[0], "ppu", ppu)) return nullptr;
        auto normalized = normalize_ppu_array(ppu);
        if (!normalized) [[unlikely]]
            return raise_error(std::move(normalized).error());
        const std::array<char, 6>& plate = normalized.value();
        // The array is exactly six characters with no terminating null, so the length must be
        // passed along.
        return PyUnicode_FromStringAndSize(plate.data(), static_cast<Py_ssize_t>(plate.size()));
    });
}

PyObject* ppu_to_numeric(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kPpuToNumeric>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::string_view ppu;
        if (!to_text(bound[0], "ppu", ppu)) return nullptr;
        // The qualification is needed: inside tallador::py the plain name finds this binding
        // function first, which hides the one that computes the number from text.
        // normalize_ppu_array has a name of its own and needs none.
        auto numeric = tallador::ppu_to_numeric(ppu);
        if (!numeric) [[unlikely]]
            return raise_error(std::move(numeric).error());
        return PyLong_FromUnsignedLong(numeric.value());
    });
}

}  // namespace tallador::py
