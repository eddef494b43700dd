// Outcome<T, E>: the result of a domain operation, either a value or one
// error kind of the operation's closed error set.  Domain operations return
// it instead of throwing, so the call frame decides how each error is raised.
//
// A tag and a union rather than std::variant: cheaper on the hot paths,
// which build, test and drop one per call (see bench/README.md).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "utils/fault.hpp"

namespace tallador {

namespace detail {

[[noreturn, gnu::cold, gnu::noinline]] inline void outcome_wrong_side(bool wanted_value) {
    throw InternalFault(wanted_value ? "Outcome holds an error, not a value." : "Outcome holds a value, not an error.");
}

}  // namespace detail

template <class T, class E>
class Outcome {
public:
    Outcome(T value) : ok_(true) { std::construct_at(&value_, std::move(value)); }
    // The value made in place from its fields, with no copy of it made first.
    template <class... Fields>
    explicit Outcome(std::in_place_t, Fields&&... fields) : ok_(true) {
        std::construct_at(&value_, std::forward<Fields>(fields)...);
    }
    Outcome(E error) : ok_(false) { std::construct_at(&error_, std::move(error)); }

    Outcome(const Outcome& other) : ok_(other.ok_) {
        if (ok_) std::construct_at(&value_, other.value_);
        else std::construct_at(&error_, other.error_);
    }
    Outcome(Outcome&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                      std::is_nothrow_move_constructible_v<E>)
        : ok_(other.ok_) {
        if (ok_) std::construct_at(&value_, std::move(other.value_));
        else std::construct_at(&error_, std::move(other.error_));
    }

    // Assignment rebuilds in place: copy first, so a throwing copy leaves `*this` intact.
    Outcome& operator=(const Outcome& other) {
        if (this != &other) *this = Outcome(other);
        return *this;
    }
    Outcome& operator=(Outcome&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                 std::is_nothrow_move_constructible_v<E>) {
        if (this == &other) return *this;
        destroy();
        ok_ = other.ok_;
        if (ok_) std::construct_at(&value_, std::move(other.value_));
        else std::construct_at(&error_, std::move(other.error_));
        return *this;
    }

    ~Outcome() { destroy(); }

    bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }

    T& value() & { return check(true), value_; }
    const T& value() const& { return check(true), value_; }
    T&& value() && { return check(true), std::move(value_); }

    E& error() & { return check(false), error_; }
    const E& error() const& { return check(false), error_; }
    E&& error() && { return check(false), std::move(error_); }

private:
    void check(bool wanted_value) const {
        if (ok_ != wanted_value) detail::outcome_wrong_side(wanted_value);
    }

    void destroy() noexcept {
        if (ok_) {
            if constexpr (!std::is_trivially_destructible_v<T>) std::destroy_at(&value_);
        } else {
            if constexpr (!std::is_trivially_destructible_v<E>) std::destroy_at(&error_);
        }
    }

    bool ok_;
    union {
        T value_;
        E error_;
    };
};

}  // namespace tallador
