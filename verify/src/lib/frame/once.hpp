// OnceSlot: a process-wide object created exactly once, on first need.
//
// The first thread to need the object creates it while attached to the
// interpreter.  A thread that arrives meanwhile waits for the creator with
// the interpreter released (PyEval_SaveThread), so that the creator can go
// on running interpreter code, and re-attaches before it continues.  A
// filled slot is read without a lock; a failed creation leaves the slot
// empty, so a later call tries again.
#pragma once

#include <Python.h>

#include <atomic>
#include <mutex>

namespace tallador::py {

class OnceSlot {
public:
    // The stored object (borrowed), creating it with `create` if the slot is
    // empty.  `create` returns a new reference, or null with an exception
    // set (or throws); either failure leaves the slot empty.
    template <class Create>
    PyObject* get(Create&& create) {
        if (PyObject* object = object_.load(std::memory_order_acquire)) return object;
        return fill(create);
    }

private:
    template <class Create>
    PyObject* fill(Create& create) {
        if (!creating_.try_lock()) {
            PyThreadState* attached = PyEval_SaveThread();
            creating_.lock();
            PyEval_RestoreThread(attached);
        }
        std::lock_guard<std::mutex> held(creating_, std::adopt_lock);
        if (PyObject* object = object_.load(std::memory_order_acquire)) return object;
        PyObject* made = create();
        if (made != nullptr) object_.store(made, std::memory_order_release);
        return made;
    }

    std::atomic<PyObject*> object_{nullptr};
    std::mutex creating_;
};

}  // namespace tallador::py
