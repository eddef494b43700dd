// The two exceptions a domain operation may throw (besides std::bad_alloc);
// the call frame turns each into a Python exception with what() as its
// message.
//
//   InternalFault  a broken invariant: the module's internal-fault exception,
//                  which `except Exception` does not catch.
//   SystemFault    a call to the operating system failed with an errno
//                  value: OSError (or the subclass of that errno).
#pragma once

#include <stdexcept>
#include <string>

namespace tallador {

class InternalFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SystemFault : public std::runtime_error {
public:
    // `what` says what could not be done and ends with the system's message.
    SystemFault(const std::string& what, int error) : std::runtime_error(what), error_(error) {}

    int error() const noexcept { return error_; }

private:
    int error_;
};

}  // namespace tallador
