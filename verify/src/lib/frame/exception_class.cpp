#include "lib/frame/exception_class.hpp"

#include <cstring>

namespace tallador::py {

PyObject* new_exception_class(const char* dotted_name, const char* doc, PyObject* base) {
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(doc)},
        {0, nullptr},
    };
    // A class statement gives weak references to a subclass of Exception,
    // whose own instances have none; the managed slot does the same here.
    const bool base_has_weakrefs = reinterpret_cast<PyTypeObject*>(base)->tp_weaklistoffset != 0;
    PyType_Spec spec = {
        .name = dotted_name,
        .basicsize = 0,  // the base's layout
        .itemsize = 0,
        .flags = static_cast<unsigned int>(Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE |
                                           (base_has_weakrefs ? 0 : Py_TPFLAGS_MANAGED_WEAKREF)),
        .slots = slots,
    };
    PyObject* made = PyType_FromSpecWithBases(&spec, base);
    if (made == nullptr) return nullptr;
    // The interpreter's messages name the class by tp_name ("'UnknownFormat'
    // object has no attribute 'g'"), short in a class made by a class
    // statement; the dotted name has served for __module__.  The pointer
    // stays inside the type's own copy of the name, which it frees.
    auto* type = reinterpret_cast<PyTypeObject*>(made);
    if (const char* dot = std::strrchr(type->tp_name, '.')) type->tp_name = dot + 1;
    return made;
}

}  // namespace tallador::py
