// tallador.core.impl.rs_text: written RUTs and plates, one value or many.
//
// The module holds seven submodules of functions and types, each registered in
// sys.modules under the module's name and its own ("...rs_text.rut"):
//
//   rut, plate   what tallador.rut and tallador.plate re-export as their own:
//                each function's __module__ is the public module's name, so
//                it pickles by reference and help() places it there
//   batch        the native loops of tallador.{rut,plate}.is_valid_many
//   transform    those of the bulk rewritings (rut.canonical_many, plate.normalize_many, ...)
//   draws        DistinctDraws, the distinct numbers of tallador.faker
//   generation   iter_ruts and its RutStream, for streamed generation
//   cli          the bulk work of tallador.cli and its standard output
//
// What the functions raise (the classes of tallador._errors and of
// rs_verify) is fetched when the module is executed, and what they make
// (tallador.rut.Rut) by the first stream of RUTs; both are kept in its
// state, as rs_text holds no process-wide object but the internal fault's
// slot, which rs_tallador's class fills.
#include "lib/frame/compat.hpp"

#include <iterator>
#include <span>

#include "lib/frame/arguments.hpp"
#include "lib/frame/call_frame.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/entries.hpp"

namespace tallador::py {

TextState& text_state(PyObject* module) noexcept { return *static_cast<TextState*>(PyModule_GetState(module)); }

ptr new_submodule(PyObject* module, const char* part, const char* public_name, PyObject* self,
                  std::span<PyMethodDef> methods) {
    ptr parent_name(PyModule_GetNameObject(module));
    if (!parent_name) return ptr();
    ptr name(PyUnicode_FromFormat("%U.%s", parent_name.get(), part));
    if (!name) return ptr();
    ptr submodule(PyModule_NewObject(name.get()));
    if (!submodule) return ptr();
    ptr owner(public_name != nullptr ? PyUnicode_FromString(public_name) : Py_NewRef(name.get()));
    if (!owner) return ptr();
    for (PyMethodDef& record : methods) {
        ptr function(PyCMethod_New(&record, self, owner.get(), nullptr));
        if (!function || PyModule_AddObjectRef(submodule.get(), record.ml_name, function.get()) < 0) return ptr();
    }
    // Importable by its name, as the import system registers a submodule.
    PyObject* modules = PyImport_GetModuleDict();
    if (PyDict_SetItem(modules, name.get(), submodule.get()) < 0) return ptr();
    if (PyModule_AddObjectRef(module, part, submodule.get()) < 0) return ptr();
    return submodule;
}

namespace {

constexpr const char* kErrorsModule = "tallador._errors";
constexpr const char* kRecordsModule = "tallador._records";
constexpr const char* kTextClassNames[] = {"InvalidFormat", "InvalidLength", "InvalidChecksum", "InvalidPlate"};
static_assert(std::size(kTextClassNames) == kTextClassCount);

// The capsule that rs_tallador's execution left in the interpreter's state
// dict (a new reference), or null, with an exception set only on a failure.
PyObject* published_capsule() {
    PyObject* dict = interpreter_dict();
    if (dict == nullptr) return nullptr;
    PyObject* capsule = nullptr;
    return PyDict_GetItemStringRef(dict, kSharedClassesCapsule, &capsule) < 0 ? nullptr : capsule;
}

// What rs_tallador publishes (borrowed, process-wide), or null
// with an exception set; importing it, when it has not been, makes them.
const SharedClasses* shared_classes() {
    ptr capsule(published_capsule());
    if (!capsule && !PyErr_Occurred()) {
        ptr package(PyImport_ImportModule(kSharedClassesModule));
        if (!package) return nullptr;
        capsule = ptr(published_capsule());
        if (!capsule && !PyErr_Occurred()) {
            PyErr_Format(PyExc_ImportError, "%s published no classes", kSharedClassesModule);
        }
    }
    if (!capsule) return nullptr;
    return static_cast<const SharedClasses*>(PyCapsule_GetPointer(capsule.get(), kSharedClassesCapsule));
}

bool fetch_text_classes(TextState& state) {
    ptr errors(PyImport_ImportModule(kErrorsModule));
    if (!errors) return false;
    for (std::size_t i = 0; i < kTextClassCount; ++i) {
        state.text_classes[i] = PyObject_GetAttrString(errors.get(), kTextClassNames[i]);
        if (state.text_classes[i] == nullptr) return false;
    }
    return true;
}

}  // namespace

bool fetch_rut_maker(TextState& state) {
    if (state.tuple_new != nullptr) [[likely]]
        return true;
    // The import may run other threads, which may fetch them meanwhile: the first pair stays.
    ptr rut_class(PyImport_ImportModuleAttrString(kRecordsModule, "Rut"));
    if (!rut_class) return false;
    ptr tuple_new(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyTuple_Type), "__new__"));
    if (!tuple_new) return false;
    if (state.tuple_new != nullptr) return true;
    state.rut_class = rut_class.release();
    state.tuple_new = tuple_new.release();
    return true;
}

namespace {

// Holds in the module's state what its functions raise, and fills the
// internal fault's slot from rs_tallador.
bool fetch_state(PyObject* module) {
    return fetch_text_classes(text_state(module)) && internal_fault_type() != nullptr;
}

// Calls visit(object) for every object of the state, until one returns nonzero.
template <class Visit>
int each_held(TextState& state, Visit&& visit) {
    for (PyObject*& held : state.text_classes) {
        if (const int stop = visit(held)) return stop;
    }
    if (const int stop = visit(state.rut_class)) return stop;
    if (const int stop = visit(state.tuple_new)) return stop;
    if (const int stop = visit(state.stream_type)) return stop;
    return visit(state.output_type);
}

int exec_rs_text(PyObject* module) {
    return exec_frame([module] {
        if (!fetch_state(module)) return -1;
        // The class every call frame of both modules raises, for the command line to catch.
        if (PyModule_AddObjectRef(module, "_InternalFault", internal_fault_type()) < 0) return -1;
        // tallador.rut and tallador.plate offer the functions of two parts as their own.
        if (!new_submodule(module, "rut", "tallador.rut", module, rut_text_methods())) return -1;
        if (!new_submodule(module, "plate", "tallador.plate", module, plate_text_methods())) return -1;
        if (!add_draws(module)) return -1;
        if (!new_submodule(module, "batch", nullptr, module, batch_methods())) return -1;
        if (!new_submodule(module, "transform", nullptr, module, transform_methods())) return -1;
        const ptr cli = new_submodule(module, "cli", nullptr, module, cli_methods());
        if (!cli || !add_output_type(module, cli.get())) return -1;
        return add_generation(module) ? 0 : -1;
    });
}

int traverse_rs_text(PyObject* module, visitproc visit, void* arg) {
    return each_held(text_state(module), [visit, arg](PyObject*& held) {
        Py_VISIT(held);
        return 0;
    });
}

int clear_rs_text(PyObject* module) {
    return each_held(text_state(module), [](PyObject*& held) {
        Py_CLEAR(held);
        return 0;
    });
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

// rs_text raises rs_tallador's internal-fault class, which its exec fetches.
PyObject* make_internal_fault_class() {
    const SharedClasses* shared = shared_classes();
    return shared != nullptr ? Py_NewRef(shared->internal_fault) : nullptr;
}

}  // namespace tallador::py

PyMODINIT_FUNC PyInit_rs_text() { return PyModuleDef_Init(&tallador::py::rs_text_module); }
