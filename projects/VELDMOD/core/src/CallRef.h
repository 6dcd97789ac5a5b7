// Core::CallRef<R(Args...)>: a reference to a callable, for a function that only calls it during
// its own run (a walk's visitor, a pass's step). Unlike a std::function it copies nothing and
// never allocates: a lambda with a few captures would be moved to the heap by each std::function
// made of it, and a reread makes one for each device it goes through.
//
// The callable must outlive every call; a CallRef made from a temporary argument is valid until
// the end of the call it is passed to.
//
// Thread-safety: as the callable's.
#pragma once

#include <memory>
#include <type_traits>

namespace Core {

template <class Signature>
class CallRef;

template <class R, class... Args>
class CallRef<R(Args...)> {
public:
    // Not explicit: a lambda is passed as it would be to a std::function.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CallRef> &&
             std::is_invocable_r_v<R, F&, Args...>) CallRef(F&& callable)
    noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  static_cast<Args&&>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, static_cast<Args&&>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

}  // namespace Core
