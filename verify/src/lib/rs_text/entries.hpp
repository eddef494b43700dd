// The functions of rs_text, one table a submodule: those that tallador.rut
// and tallador.plate offer as their own, the batch loops of is_valid_many,
// the bulk work of tallador.cli, and the streams of generation.  Each is a
// fast-call entry whose self is the rs_text module (or, in generation, its
// RutStream type), so it reaches the module's state.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"
#include "lib/rs_text/conversions.hpp"
#include "utils/write/line_output.hpp"

namespace tallador::py {

// The classes of tallador._errors, in its order.
enum class TextClass : std::size_t { InvalidFormat, InvalidLength, InvalidChecksum, InvalidPlate };
inline constexpr std::size_t kTextClassCount = static_cast<std::size_t>(TextClass::InvalidPlate) + 1;

// What the functions of one rs_text module object raise and make, strong
// references, fetched when the module is executed but for the maker of Rut.
struct TextState {
    std::array<PyObject*, kTextClassCount> text_classes;  // tallador._errors, by TextClass (errors.hpp)
    PyObject* rut_class;                                  // tallador.rut.Rut, null until fetch_rut_maker
    PyObject* tuple_new;                                  // tuple.__new__, which makes a Rut from a pair
    PyObject* stream_type;                                // RutStream, made by add_generation
    PyObject* output_type;                                // cli.Output, made by add_output_type
};

// The state of the rs_text module `module` (a function's self).
TextState& text_state(PyObject* module) noexcept;

// Fetches tallador.rut.Rut and tuple.__new__ into `state` unless they are
// there: on the first stream of RUTs, not when the module is executed, as
// the class's NamedTuple machinery costs an import of tallador a third of
// its time.  False with an exception set on failure.
bool fetch_rut_maker(TextState& state);

// The submodule `part` of `module`, holding a function for each record of
// `methods`, bound to `self` and naming `public_name` (null: the
// submodule) as its __module__; registered in sys.modules and bound in
// `module`.  Null with an exception set on failure.
ptr new_submodule(PyObject* module, const char* part, const char* public_name, PyObject* self,
                  std::span<PyMethodDef> methods);

std::span<PyMethodDef> rut_text_methods() noexcept;
std::span<PyMethodDef> plate_text_methods() noexcept;
std::span<PyMethodDef> batch_methods() noexcept;
std::span<PyMethodDef> transform_methods() noexcept;
std::span<PyMethodDef> cli_methods() noexcept;

// Adds the type Output to the submodule `cli` of the rs_text module
// `module`; false with an exception set on failure.
bool add_output_type(PyObject* module, PyObject* cli);

// Whether `object` is an rs_text.cli.Output.
bool is_output(const TextState& state, PyObject* object) noexcept;

// The LineOutput of an Output, claimed for one call as its own methods
// claim it: while it is claimed, another call that would write it is
// refused, also once the claiming call has let the interpreter go.
class OutputClaim {
public:
    OutputClaim() noexcept = default;
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;
    ~OutputClaim();

    // Claims the Output `object`; false with a RuntimeError set while another call has it.
    bool take(PyObject* object) noexcept;
    LineOutput& output() const noexcept;

private:
    PyObject* self_ = nullptr;
};

// Adds the submodule `generation` (iter_ruts and its RutStream type) to the
// rs_text module `module`; false with an exception set on failure.
bool add_generation(PyObject* module);

// Adds the submodule `draws` (its DistinctDraws type) to the rs_text module
// `module`; false with an exception set on failure.
bool add_draws(PyObject* module);

}  // namespace tallador::py
