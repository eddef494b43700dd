// tallador.core.impl.rs_text: written RUTs and plates, one value or many.
//
// The module holds six namespaces of functions:
//
//   rut, plate   what tallador.rut and tallador.plate re-export as their own:
//                each function's __module__ is the public module's name, so
//                it pickles by reference and help() places it there
//   batch        the native loops of tallador.{rut,plate}.is_valid_many
//   transform    those of the bulk rewritings (rut.canonical_many, plate.normalize_many, ...)
//   generation   iter_ruts and its RutStream, for streamed generation
//   cli          the bulk reading of tallador.cli's validate
//
// The exception classes the functions raise are those of tallador._errors,
// fetched when the module is executed and kept in its state, so every
// interpreter holds its own.
#include <Python.h>

#include <span>

#include "lib/frame/arguments.hpp"
#include "lib/frame/frame.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/functions.hpp"

namespace tallador::py {

TextState& text_state(PyObject* module) noexcept {
    return *static_cast<TextState*>(PyModule_GetState(module));
}

ptr new_namespace(const char* name, const char* public_name, PyObject* self, std::span<PyMethodDef> methods) {
    ptr space(PyModule_New(name));
    if (!space) return ptr();
    ptr owner(PyUnicode_FromString(public_name));
    if (!owner) return ptr();
    for (PyMethodDef& record : methods) {
        ptr function(PyCMethod_New(&record, self, owner.get(), nullptr));
        if (!function || PyModule_AddObjectRef(space.get(), record.ml_name, function.get()) < 0) return ptr();
    }
    return space;
}

namespace {

constexpr const char* kErrorsModule = "tallador._errors";

// Holds a new reference to errors.`name` in `slot`.
bool fetch_class(PyObject* errors, const char* name, PyObject*& slot) {
    slot = PyObject_GetAttrString(errors, name);
    return slot != nullptr;
}

bool fetch_state(PyObject* module) {
    ptr errors(PyImport_ImportModule(kErrorsModule));
    if (!errors) return false;
    TextState& state = text_state(module);
    return fetch_class(errors.get(), "InvalidFormat", state.invalid_format) &&
           fetch_class(errors.get(), "InvalidLength", state.invalid_length) &&
           fetch_class(errors.get(), "InvalidChecksum", state.invalid_checksum) &&
           fetch_class(errors.get(), "InvalidPlate", state.invalid_plate);
}

// Adds to `module` the namespace `name` of `methods`, bound to the module.
bool add_namespace(PyObject* module, const char* name, const char* public_name, std::span<PyMethodDef> methods) {
    ptr space = new_namespace(name, public_name, module, methods);
    return space && PyModule_AddObjectRef(module, name, space.get()) == 0;
}

int exec_rs_text(PyObject* module) {
    return exec_frame([module] {
        if (!fetch_state(module)) return -1;
        if (!add_namespace(module, "rut", "tallador.rut", rut_text_methods())) return -1;
        if (!add_namespace(module, "plate", "tallador.plate", plate_text_methods())) return -1;
        if (!add_namespace(module, "batch", "tallador._batch", batch_methods())) return -1;
        if (!add_namespace(module, "transform", "tallador._transform", transform_methods())) return -1;
        if (!add_namespace(module, "cli", "tallador.cli", cli_methods())) return -1;
        if (!add_generation_namespace(module)) return -1;
        return 0;
    });
}

int traverse_rs_text(PyObject* module, visitproc visit, void* arg) {
    TextState& state = text_state(module);
    Py_VISIT(state.invalid_format);
    Py_VISIT(state.invalid_length);
    Py_VISIT(state.invalid_checksum);
    Py_VISIT(state.invalid_plate);
    return 0;
}

int clear_rs_text(PyObject* module) {
    TextState& state = text_state(module);
    Py_CLEAR(state.invalid_format);
    Py_CLEAR(state.invalid_length);
    Py_CLEAR(state.invalid_checksum);
    Py_CLEAR(state.invalid_plate);
    return 0;
}

void free_rs_text(void* module) { clear_rs_text(static_cast<PyObject*>(module)); }

PyModuleDef_Slot rs_text_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_rs_text)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef rs_text_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "rs_text",
    .m_doc = "Written RUTs and plates, one value or many; the native side of tallador.rut and tallador.plate.",
    .m_size = sizeof(TextState),
    .m_methods = nullptr,
    .m_slots = rs_text_slots,
    .m_traverse = traverse_rs_text,
    .m_clear = clear_rs_text,
    .m_free = free_rs_text,
};

}  // namespace
}  // namespace tallador::py

PyMODINIT_FUNC PyInit_rs_text() { return PyModuleDef_Init(&tallador::py::rs_text_module); }
