// The question that a long domain loop asks between steps: whether to stop.
#pragma once

namespace tallador {

// Asked between steps of a loop whether to stop: by default never.  A
// function and its context rather than a template parameter, so that a
// loop is compiled once for every caller; loops ask it seldom enough (a
// round of draws, a write) that an indirect call costs nothing.
class StopCheck {
public:
    using Function = bool (*)(void* context);

    constexpr StopCheck() noexcept = default;
    constexpr StopCheck(Function function, void* context) noexcept : function_(function), context_(context) {}

    bool operator()() const { return function_ != nullptr && function_(context_); }

private:
    Function function_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace tallador
