// The functions of tallador.plate that read written plates.
//
//   is_valid(text) -> bool    whether the text is a plate (False for a non-str)
#include "arguments.hpp"
#include "frame.hpp"
#include "text_functions.hpp"
#include "utils/plate_text.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kIsValid{"", "is_valid", {"text"}, 1, 1};

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return call_frame([&]() -> PyObject* {
        Bound<1> slots;
        PyObject* const* bound = bind(kIsValid, args, nargs, kwnames, slots);
        if (bound == nullptr) return nullptr;
        // Tested before to_text, so a non-str such as 123 gives False and not an exception.
        if (!PyUnicode_Check(bound[0])) return Py_NewRef(Py_False);
        std::string_view text;
        // A str that to_text cannot convert ends in null here, not in False.
        if (!to_text(bound[0], "text", text)) return nullptr;
        return Py_NewRef(is_valid_plate_text(text) ? Py_True : Py_False);
    });
}

template <auto Entry>
constexpr PyCFunction fastcall() {
    // The table's METH_FASTCALL | METH_KEYWORDS flags tell the interpreter the entry's real
    // signature, so flags and signature must change together. Passing through void (*)() avoids
    // compiler warnings about mismatched function types.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry));
}

PyMethodDef methods[] = {
    {.ml_name = "is_valid", .ml_meth = fastcall<is_valid>(), .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = "is_valid(text)\n--\n\nWhether the text is a vehicle plate; False for anything that is not a str."},
};

}  // namespace

// The table has no null entry at its end; the span carries its length, here 1.
std::span<PyMethodDef> plate_text_methods() noexcept { return methods; }

}  // namespace tallador::py
