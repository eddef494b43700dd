/*
 * Turns a refused RUT or plate into a pending Python exception: the message is escaped first, the
 * class comes from the module's state, and null is returned for the caller to pass on.
 */
#include "lib/rs_text/errors.hpp"

#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"

namespace tallador::py {
namespace {

// The enumerator is the array index, so text_classes must be filled in the order of TextClass; the
// reference returned is borrowed from the state.
PyObject* text_class(PyObject* module, TextClass which) noexcept {
    return text_state(module).text_classes[static_cast<std::size_t>(which)];
}

}  // namespace

PyObject* raise_error(PyObject* module, const RutError& error) {
    ptr message(escaped_str(error.message));
    if (!message) return nullptr;
    switch (error.kind) {
        case RutError::Kind::InvalidFormat: {
            // No character for the number 0: None, which the Django messages read as that reason.
            PyObject* character = error.character.empty() ? Py_NewRef(Py_None) : utf8_str(error.character);
            // "N" hands the new reference of character to the tuple, while "O" adds one to
            // message, which its ptr still releases.
            return raise_args(text_class(module, TextClass::InvalidFormat),
                              Py_BuildValue("(ON)", message.get(), character));
        }
        case RutError::Kind::InvalidLength:
            return raise_args(text_class(module, TextClass::InvalidLength),
                              Py_BuildValue("(On)", message.get(), static_cast<Py_ssize_t>(error.length)));
        case RutError::Kind::InvalidChecksum: break;
    }
    // The cast through unsigned char keeps the code point given to "C" from being negative where
    // char is signed.
    return raise_args(text_class(module, TextClass::InvalidChecksum),
                      Py_BuildValue("(OkCN)", message.get(), static_cast<unsigned long>(error.number),
                                    static_cast<int>(static_cast<unsigned char>(error.expected)),
                                    utf8_str(error.given)));
}

PyObject* raise_error(PyObject* module, const PpuError& error) {
    ptr message(escaped_str(error.message()));
    // If escaping failed, its own exception stays set instead.
    if (message) PyErr_SetObject(text_class(module, TextClass::InvalidPlate), message.get());
    return nullptr;
}

}  // namespace tallador::py
