// InternalFault: a broken invariant or a failure of the operating system
// that is none of the domain's error kinds.  It is the one exception a domain
// operation may throw (besides std::bad_alloc); the call frame turns it into
// the module's internal-fault exception with what() as its message.
#pragma once

#include <stdexcept>

namespace tallador {

class InternalFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tallador
