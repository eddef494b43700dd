// ptr: the owner of one strong reference to a Python object.
//
// A ptr made from a new reference releases it when it goes out of scope;
// get() lends the object without giving up ownership, release() hands the
// reference on to a caller that steals it.  This keeps every early return
// free of hand-paired Py_DECREF calls.
#pragma once

#include <Python.h>

#include <utility>

namespace tallador::py {

class ptr {
public:
    ptr() noexcept = default;
    explicit ptr(PyObject* owned) noexcept : object_(owned) {}
    ptr(const ptr&) = delete;
    ptr& operator=(const ptr&) = delete;
    ptr(ptr&& other) noexcept : object_(other.release()) {}
    ptr& operator=(ptr&& other) noexcept {
        ptr(std::move(other)).swap(*this);
        return *this;
    }
    ~ptr() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    void swap(ptr& other) noexcept { std::swap(object_, other.object_); }

private:
    PyObject* object_ = nullptr;
};

}  // namespace tallador::py
