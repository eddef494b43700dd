// The interpreter API of the extension modules, one set of names on every
// CPython they build for (3.13 to 3.15): what 3.14 added is provided here on
// 3.13, and from 3.14 on each name is the interpreter's own.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>

#if PY_VERSION_HEX < 0x030E0000

// The attribute `attr` of the module `module`, imported where needed.
inline PyObject* PyImport_ImportModuleAttrString(const char* module, const char* attr) {
    PyObject* imported = PyImport_ImportModule(module);
    if (!imported) return nullptr;
    PyObject* value = PyObject_GetAttrString(imported, attr);
    Py_DECREF(imported);
    return value;
}

// 3.14's number of the slot; 3.13's PyType_FromSpec refuses it, so
// type_from_spec sets the field it names.
#define Py_tp_vectorcall 82

#endif

namespace tallador::py {

// PyType_FromSpec, with a Py_tp_vectorcall slot on 3.13 as on 3.14.
inline PyObject* type_from_spec(PyType_Spec* spec) {
#if PY_VERSION_HEX >= 0x030E0000
    return PyType_FromSpec(spec);
#else
    std::array<PyType_Slot, 96> slots{};
    std::size_t count = 0;
    vectorcallfunc vectorcall = nullptr;
    for (const PyType_Slot* slot = spec->slots; slot->slot != 0; ++slot) {
        if (slot->slot == Py_tp_vectorcall) {
            vectorcall = reinterpret_cast<vectorcallfunc>(slot->pfunc);
        } else if (count + 1 < slots.size()) {
            slots[count++] = *slot;
        } else {
            PyErr_SetString(PyExc_SystemError, "type_from_spec: too many slots");
            return nullptr;
        }
    }
    PyType_Spec without_vectorcall = *spec;
    without_vectorcall.slots = slots.data();
    PyObject* type = PyType_FromSpec(&without_vectorcall);
    if (type && vectorcall) reinterpret_cast<PyTypeObject*>(type)->tp_vectorcall = vectorcall;
    return type;
#endif
}

}  // namespace tallador::py
