// Work done without the interpreter: a scope that detaches from it, as
// Py_BEGIN_ALLOW_THREADS does, and the stop checks of the domain's long
// loops, which run the interpreter's signal handlers.
//
// Other Python threads run while a Detached scope lives.  A C++ exception
// leaving the scope re-attaches on its way out, so the call frame always
// raises while attached.  Its stop check re-attaches briefly, at most once
// every kSignalInterval, to run the signal handlers: a Ctrl-C is seen within
// that time (plus the few milliseconds of a round of draws, or of a wait for
// the output), and another thread that holds the interpreter is asked for
// it only that often.  The handlers may run any Python code, so a domain
// loop asks its stop check only where its state is its own again.
#pragma once

#include <Python.h>

#include <chrono>

#include "utils/stop_check.hpp"

namespace tallador::py {

inline constexpr std::chrono::milliseconds kSignalInterval{10};

class Detached {
public:
    Detached() noexcept
        : state_(PyEval_SaveThread()), next_check_(std::chrono::steady_clock::now() + kSignalInterval) {}
    // Detaches only if `detach`: work too short to repay the switch stays attached.
    explicit Detached(bool detach) noexcept : state_(detach ? PyEval_SaveThread() : nullptr) {
        if (detach) next_check_ = std::chrono::steady_clock::now() + kSignalInterval;
    }
    Detached(const Detached&) = delete;
    Detached& operator=(const Detached&) = delete;
    ~Detached() {
        if (state_ != nullptr) PyEval_RestoreThread(state_);
    }

    // Re-attaches, runs the signal handlers and detaches again; false (with
    // the handler's exception set) when one raised.
    bool check_signals() noexcept {
        const bool detached = state_ != nullptr;
        if (detached) PyEval_RestoreThread(state_);
        const bool raised = PyErr_CheckSignals() < 0;
        if (detached) state_ = PyEval_SaveThread();
        next_check_ = std::chrono::steady_clock::now() + kSignalInterval;
        if (raised) stopped_ = true;
        return !raised;
    }

    // Runs `work` attached (re-attaching if detached), and detaches again however it ends.
    template <class Work>
    decltype(auto) attached(Work&& work) {
        if (state_ == nullptr) return work();
        PyEval_RestoreThread(state_);
        struct Detach {
            Detached& scope;
            ~Detach() { scope.state_ = PyEval_SaveThread(); }
        } detach{*this};
        return work();
    }

    // A stop check that runs check_signals() once kSignalInterval has passed.
    StopCheck stop_check() noexcept { return StopCheck(&Detached::stop_due, this); }

    // Whether a signal handler raised: the exception is set.
    bool stopped() const noexcept { return stopped_; }

private:
    static bool stop_due(void* self) noexcept {
        auto& scope = *static_cast<Detached*>(self);
        if (std::chrono::steady_clock::now() < scope.next_check_) return false;
        return !scope.check_signals();
    }

    PyThreadState* state_;  // null while attached
    std::chrono::steady_clock::time_point next_check_{};
    bool stopped_ = false;
};

// The stop check of a loop run attached: the signal handlers (a read of
// one flag when no signal came).
inline bool signal_raised(void*) noexcept { return PyErr_CheckSignals() < 0; }
inline constexpr StopCheck kAttachedStopCheck{&signal_raised, nullptr};

}  // namespace tallador::py
