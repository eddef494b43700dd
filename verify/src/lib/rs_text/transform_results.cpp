// The results of rs_text's transform entries, made of the domain's
// columns: a list of str, int or None, or the capsules of a new Arrow array
// handed over as the interface has a producer do (the capsules own their
// structs until a consumer takes them); and the texts of a list's items.
#include <Python.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/transform.hpp"

namespace tallador::py::transform {
namespace {

// The str of an unfinished compact form: str.upper of its text.
PyObject* finished_str(std::string_view text) {
    ptr kept(utf8_str(text));
    if (!kept) return nullptr;
    return PyObject_CallMethod(kept.get(), "upper", nullptr);
}

// `column` with its unfinished items finished; false with an exception set
// on failure.
bool finish(TextColumn& column, std::optional<std::size_t> threads) {
    if (column.later.empty()) return true;
    std::vector<std::pair<std::int64_t, std::string>> finished;
    for (const std::int64_t index : column.later) {
        ptr upper(finished_str(*column.item(index)));
        if (!upper) return false;
        ptr bytes(PyUnicode_AsEncodedString(upper.get(), "utf-8", "surrogatepass"));
        if (!bytes) return false;
        finished.emplace_back(index, std::string(PyBytes_AS_STRING(bytes.get()),
                                                 static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get()))));
    }
    column = replace_texts(column, finished, threads);
    return true;
}

template <class Struct>
void release_capsule(PyObject* capsule) {
    auto* value = static_cast<Struct*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
    if (value == nullptr) return;
    if (value->release != nullptr) value->release(value);
    delete value;
}

// A capsule named `name` that owns `value` (released if none is made).
template <class Struct>
PyObject* new_capsule(Struct value, const char* name) {
    auto held = std::make_unique<Struct>(value);
    PyObject* capsule = PyCapsule_New(held.get(), name, release_capsule<Struct>);
    if (capsule == nullptr) {
        held->release(held.get());
        return nullptr;
    }
    held.release();
    return capsule;
}

// (schema, array) of the structs `schema` and `array`, which the capsules then own.
PyObject* capsule_pair(arrow::ArrowSchema schema, arrow::ArrowArray array) {
    ptr schema_capsule(new_capsule(schema, "arrow_schema"));
    if (!schema_capsule) {
        array.release(&array);
        return nullptr;
    }
    ptr array_capsule(new_capsule(array, "arrow_array"));
    if (!array_capsule) return nullptr;
    return PyTuple_Pack(2, schema_capsule.get(), array_capsule.get());
}

}  // namespace

PyObject* plain_item_form(PyObject* item, TextTransform transform, Py_ssize_t index, std::vector<LaterForm>& later) {
    if (!PyUnicode_Check(item)) return Py_NewRef(Py_None);
    std::string_view text;
    ptr bytes;
    if (PyUnicode_IS_COMPACT_ASCII(item)) {
        text = compact_ascii_text(item);
    } else {
        bytes = ptr(PyUnicode_AsEncodedString(item, "utf-8", "surrogatepass"));
        if (!bytes) return nullptr;
        text =
            std::string_view(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
    }
    // Room on the stack for the usual lengths.
    std::array<char, 64> small;
    std::string large;
    const std::size_t room = std::max(transform.room, text.size());
    if (room > small.size()) large.resize(room);
    char* const out = room > small.size() ? large.data() : small.data();
    const Form form = transform.apply(text, out);
    switch (form.kind) {
        case Form::Kind::none: return Py_NewRef(Py_None);
        case Form::Kind::text:
            return form.size <= kQuickRoom ? short_form_str({out, form.size}) : ascii_str({out, form.size});
        case Form::Kind::unfinished: break;
    }
    later.push_back({index, std::string(out, form.size)});
    return Py_NewRef(Py_None);
}

bool finish_later(PyObject** slots, const std::vector<LaterForm>& later) {
    for (const LaterForm& form : later) {
        PyObject* finished = finished_str(form.text);
        if (finished == nullptr) return false;
        Py_SETREF(slots[form.index], finished);
    }
    return true;
}

bool take_object_slots(PyObject* out, batch::HeldBuffer& buffer) {
    if (!buffer.take(out, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT)) return false;
    const Py_buffer& view = buffer.view();
    // NumPy's format, of slots that own their objects; a ctypes array of
    // py_object ("<O") keeps its objects elsewhere and is refused.
    if (view.format == nullptr || std::string_view(view.format) != "O" || view.itemsize != sizeof(PyObject*)) {
        PyErr_Format(PyExc_TypeError, "argument 'out': a buffer of objects was expected, not of format '%s'",
                     view.format != nullptr ? view.format : "B");
        return false;
    }
    return true;
}

bool object_slots_fit(const Py_buffer& buffer, std::size_t count) {
    if (static_cast<std::size_t>(buffer.len) == count * sizeof(PyObject*)) return true;
    PyErr_Format(PyExc_ValueError, "argument 'out': room for %zu objects was expected, not %zd bytes", count,
                 buffer.len);
    return false;
}

bool item_texts(PyObject* const* items, std::size_t count, std::vector<std::optional<std::string_view>>& texts,
                std::vector<ptr>& held) {
    texts.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        if (!PyUnicode_Check(item)) continue;
        if (PyUnicode_IS_COMPACT_ASCII(item)) [[likely]] {
            texts[i] = compact_ascii_text(item);
            continue;
        }
        ptr bytes(PyUnicode_AsEncodedString(item, "utf-8", "surrogatepass"));
        if (!bytes) return false;
        texts[i] =
            std::string_view(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
        held.push_back(std::move(bytes));
    }
    return true;
}

PyObject* column_list(const TextColumn& column) {
    ptr result(PyList_New(column.length));
    if (!result) return nullptr;
    auto later = column.later.begin();
    for (std::int64_t i = 0; i < column.length; ++i) {
        const std::optional<std::string_view> text = column.item(i);
        PyObject* item = Py_None;
        if (text) {
            const bool unfinished = later != column.later.end() && *later == i;
            later += unfinished;
            // A verifier's one character is the interpreter's cached str of it, made once.
            item = unfinished          ? finished_str(*text)
                   : text->size() == 1 ? PyUnicode_FromOrdinal(static_cast<unsigned char>((*text)[0]))
                                       : ascii_str(*text);
            if (item == nullptr) return nullptr;
        }
        PyList_SET_ITEM(result.get(), i, item == Py_None ? Py_NewRef(item) : item);
    }
    return result.release();
}

PyObject* column_list(const NumberColumn& column) {
    ptr result(PyList_New(column.length));
    if (!result) return nullptr;
    for (std::int64_t i = 0; i < column.length; ++i) {
        const std::optional<std::int64_t> number = column.item(i);
        PyObject* item = number ? PyLong_FromLongLong(*number) : Py_NewRef(Py_None);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(result.get(), i, item);
    }
    return result.release();
}

PyObject* export_column(TextColumn column, std::optional<std::size_t> threads) {
    if (!finish(column, threads)) return nullptr;
    const arrow::ArrowSchema schema = text_column_schema(column);
    return capsule_pair(schema, export_text_column(std::move(column)));
}

PyObject* export_column(NumberColumn column, std::optional<std::size_t>) {
    return capsule_pair(number_column_schema(), export_number_column(std::move(column)));
}

// The old objects are released after every new one is in place: a release
// may run Python code, which then finds the list and the array whole.
PyObject* objects_into(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kObjectsInto>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        PyObject* values = bound[0];
        if (!PyList_Check(values)) return raise_downcast_error(values, "list", "values");
        batch::HeldBuffer out;
        if (!take_object_slots(bound[1], out)) return nullptr;
        const Py_buffer& view = out.view();
        std::vector<PyObject*> released;
        {
            const batch::CriticalSection lock(values);
            const auto count = static_cast<std::size_t>(PyList_GET_SIZE(values));
            if (!object_slots_fit(view, count)) return nullptr;
            released.resize(count);
            auto** slots = static_cast<PyObject**>(view.buf);
            for (std::size_t i = 0; i < count; ++i) {
                released[i] = slots[i];
                slots[i] = Py_NewRef(PyList_GET_ITEM(values, static_cast<Py_ssize_t>(i)));
            }
        }
        for (PyObject* object : released) Py_XDECREF(object);
        Py_RETURN_NONE;
    });
}

}  // namespace tallador::py::transform
