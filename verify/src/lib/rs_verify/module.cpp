// tallador.core.impl.rs_tallador: the extension module.
//
// Importing it builds the submodule rs_verify, which offers
//
//   calculate_verifier(digits) -> str       the RUT check digit of a number
//   ppu_to_numeric(ppu) -> int              the numeric form of a plate
//   normalize_ppu(ppu) -> str               a plate cleaned and widened
//   validate_rut(digits, verifier) -> bool  whether a typed check digit fits
//   generate(n, min, max, seed=None)        n distinct random RUTs
//   Ppu(ppu)                                a plate in all its forms
//
// and the seventeen exception classes, registered in sys.modules as
// "tallador.core.impl.rs_tallador.rs_verify".  The same file loads as a
// plain top-level module "rs_verify" with the same contents.
#include <Python.h>

#include <array>
#include <string_view>

#include "lib/frame/arguments.hpp"
#include "lib/frame/call_frame.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_verify/entries.hpp"
#include "lib/rs_verify/exceptions.hpp"

namespace tallador::py {
namespace {

constexpr const char* kSubmoduleKey = "tallador.core.impl.rs_tallador.rs_verify";

// Bound in this order; self is the module that holds them.
PyMethodDef function_records[] = {
    {.ml_name = "calculate_verifier",
     .ml_meth = fastcall<calculate_verifier>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kCalculateVerifier, "">()},
    {.ml_name = "ppu_to_numeric",
     .ml_meth = fastcall<ppu_to_numeric>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kPpuToNumeric, "">()},
    {.ml_name = "normalize_ppu",
     .ml_meth = fastcall<normalize_ppu>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kNormalizePpu, "">()},
    {.ml_name = "validate_rut",
     .ml_meth = fastcall<validate_rut>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kValidateRut, "">()},
    {.ml_name = "generate",
     .ml_meth = fastcall<generate>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kGenerate, "">()},
};

// The module's __all__ list, created when it has none.  The names are
// interned per call, not kept: an interned str belongs to the interpreter
// that made it, and module execution is far from any hot path.
ptr all_list(PyObject* module) {
    ptr all_name(PyUnicode_InternFromString("__all__"));
    if (!all_name) return ptr();
    ptr all(PyObject_GetAttr(module, all_name.get()));
    if (all) {
        if (PyList_Check(all.get())) return all;
        raise_downcast_error(all.get(), "list");
        return ptr();
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return ptr();
    PyErr_Clear();
    ptr fresh(PyList_New(0));
    if (!fresh || PyObject_SetAttr(module, all_name.get(), fresh.get()) < 0) return ptr();
    return fresh;
}

// Binds `value` as `name` and lists the name in __all__.
bool add_to_module(PyObject* module, PyObject* name, PyObject* value) {
    ptr all = all_list(module);
    if (!all) return false;
    if (PyList_Append(all.get(), name) < 0) {
        PyErr_Clear();
        raise_internal_fault("could not append __name__ to __all__");
        return false;
    }
    return PyObject_SetAttr(module, name, value) == 0;
}

bool add_to_module(PyObject* module, std::string_view name, PyObject* value) {
    ptr key(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    return key && add_to_module(module, key.get(), value);
}

bool add_function(PyObject* module, PyMethodDef& record) {
    ptr module_name(PyModule_GetNameObject(module));
    if (!module_name) return false;
    ptr function(PyCMethod_New(&record, module, module_name.get(), nullptr));
    if (!function) return false;
    ptr name(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) return false;
    if (!PyUnicode_Check(name.get())) {
        raise_downcast_error(name.get(), "str");
        return false;
    }
    return add_to_module(module, name.get(), function.get());
}

// Binds the 23 attributes of rs_verify: functions, Ppu, then the classes.
bool populate_rs_verify(PyObject* module) {
    for (PyMethodDef& record : function_records) {
        if (!add_function(module, record)) return false;
    }
    PyObject* ppu = ppu_type();
    if (ppu == nullptr || !add_to_module(module, "Ppu", ppu)) return false;
    for (std::size_t i = 0; i < kExceptionClassCount; ++i) {
        const auto which = static_cast<ExceptionClass>(i);
        PyObject* type = exception_type(which);
        if (type == nullptr || !add_to_module(module, exception_name(which), type)) return false;
    }
    return true;
}

bool check_module(PyObject* module) {
    if (PyModule_Check(module)) return true;
    raise_downcast_error(module, "module");
    return false;
}

// The part of a module's name after its last ".".
ptr short_name(PyObject* module) {
    ptr name(PyModule_GetNameObject(module));
    if (!name) return ptr();
    const Py_ssize_t length = PyUnicode_GetLength(name.get());
    const Py_ssize_t dot = PyUnicode_FindChar(name.get(), '.', 0, length, -1);
    if (dot == -2) return ptr();
    if (dot < 0) return name;
    return ptr(PyUnicode_Substring(name.get(), dot + 1, length));
}

// The capsule through which rs_text takes the internal fault and rs_verify's
// classes, so that a process has one of each: kept in the interpreter's state
// dict, so that the module's attributes stay rs_verify and __all__.
bool publish_shared_classes() {
    const SharedClasses* shared = shared_classes();
    if (shared == nullptr) return false;
    PyObject* dict = interpreter_dict();
    if (dict == nullptr) return false;
    ptr capsule(PyCapsule_New(const_cast<SharedClasses*>(shared), kSharedClassesCapsule, nullptr));
    return capsule && PyDict_SetItemString(dict, kSharedClassesCapsule, capsule.get()) == 0;
}

int exec_rs_tallador(PyObject* parent) {
    return exec_frame([parent] {
        if (!check_module(parent)) return -1;
        ptr submodule_name(PyUnicode_FromString("rs_verify"));
        if (!submodule_name) return -1;
        ptr submodule(PyModule_NewObject(submodule_name.get()));
        if (!submodule || !populate_rs_verify(submodule.get())) return -1;
        ptr name = short_name(submodule.get());
        if (!name || !add_to_module(parent, name.get(), submodule.get())) return -1;
        ptr sys_name(PyUnicode_FromString("sys"));
        if (!sys_name) return -1;
        ptr sys(PyImport_Import(sys_name.get()));
        if (!sys) return -1;
        ptr modules(PyObject_GetAttrString(sys.get(), "modules"));
        if (!modules) return -1;
        ptr key(PyUnicode_FromString(kSubmoduleKey));
        if (!key || !publish_shared_classes()) return -1;
        // The last step that can fail: a failed import leaves no submodule in sys.modules.
        return PyObject_SetItem(modules.get(), key.get(), submodule.get()) < 0 ? -1 : 0;
    });
}

int exec_rs_verify(PyObject* module) {
    return exec_frame([module] { return check_module(module) && populate_rs_verify(module) ? 0 : -1; });
}

// The classes are process-wide, so an interpreter with an allocator of its
// own (whose objects die with it) or a GIL of its own (which would race on
// them) cannot import the module: it gets an ImportError.  Legacy
// subinterpreters share the main interpreter's allocator and GIL, and import it.
PyModuleDef_Slot rs_tallador_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_rs_tallador)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef_Slot rs_verify_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_rs_verify)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef rs_tallador_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "rs_tallador",
    .m_doc = "",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = rs_tallador_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

PyModuleDef rs_verify_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "rs_verify",
    .m_doc = "",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = rs_verify_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace tallador::py

PyMODINIT_FUNC PyInit_rs_tallador() { return PyModuleDef_Init(&tallador::py::rs_tallador_module); }

PyMODINIT_FUNC PyInit_rs_verify() { return PyModuleDef_Init(&tallador::py::rs_verify_module); }
