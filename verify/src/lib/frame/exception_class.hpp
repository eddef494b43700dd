// new_exception_class: an exception class made once per process and shared
// by every interpreter in it.
//
// The class is an immutable heap type, as the interpreter's own classes are
// static ones: no interpreter can rebind one of its attributes, and its
// version tag (the key of the attribute cache and of specialised code) comes
// from the process-wide counter, not from the counter of whichever
// interpreter first asked, which would hand the same tag to a class of
// another interpreter.  Otherwise it is the class that PyErr_NewExceptionWithDoc
// makes: "module.Name" gives __module__ and the short __name__ and
// __qualname__, the instance layout is the base's, users may subclass it,
// and its instances take weak references.
#pragma once

#include <Python.h>

namespace tallador::py {

// A new reference to the class, or null with an exception set.
PyObject* new_exception_class(const char* dotted_name, const char* doc, PyObject* base);

}  // namespace tallador::py
