// FunctionRef<R(Args...)>: a call to a function object its caller owns, for a callee that
// calls it only while it runs (a progress display, the image of an operator's input).
// Unlike std::function it neither copies the object nor allocates: it is a pointer to the
// object and a pointer to a function that calls it. So it must not outlive the object:
// take it as a parameter, never keep one made from a temporary. Made from nullptr (or
// default-made) it is empty and false.
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;
    FunctionRef(std::nullptr_t) {}
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...> &&
                 !std::is_pointer_v<std::remove_cvref_t<F>> && !std::is_function_v<std::remove_reference_t<F>>)
    FunctionRef(F&& f)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    void* object_ = nullptr;
    R (*call_)(void* object, Args... args) = nullptr;
};
