// Common::shared_ptr: the counted handle through which shared objects are owned.
//
// A thin layer over std::shared_ptr: the count is atomic, so handles of one object may be copied
// and released on several threads (the object itself still needs its own lock). A handle built
// from a raw pointer takes ownership and deletes the object as the type it was built from. Two
// handles are equal when they point to the same object. Common::weak_ptr observes without owning
// (for objects that hand out handles on themselves).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace Common {

namespace SharedPtrDetail {

// A handle of T built from a U* owns the object as a T* when T's destructor is public and virtual:
// deleting it runs U's destructor all the same, and one kind of share count per T serves every
// class derived from it, where one per class would be compiled into every file that makes such a
// handle. An object that hands out handles on itself (std::enable_shared_from_this) keeps its own
// type, which the standard handle must see to link it to the object.
template <class U>
concept SharesItself = requires(U& u) {
    u.weak_from_this();
};

template <class T, class U>
inline constexpr bool kOwnsAsBase =
    std::has_virtual_destructor_v<T>&& std::is_destructible_v<T> && !SharesItself<U>;

// Inlined in every build: a function per class would cost what the shared count saves.
template <class T, class U>
[[gnu::always_inline]] inline std::conditional_t<kOwnsAsBase<T, U>, T*, U*> Owned(U* p) noexcept {
    return p;
}

}  // namespace SharedPtrDetail

template <class T>
class shared_ptr {
public:
    using element_type = T;

    shared_ptr() noexcept = default;
    shared_ptr(std::nullptr_t) noexcept {}
    // Takes ownership of p (null gives an empty handle).
    template <class U>
    requires std::is_convertible_v<U*, T*>
    [[gnu::always_inline]] explicit shared_ptr(U* p) : handle_(SharedPtrDetail::Owned<T>(p)) {}
    // Shares the object of a handle of a derived type.
    template <class U>
    requires std::is_convertible_v<U*, T*> shared_ptr(const shared_ptr<U>& other)
    noexcept : handle_(other.Std()) {}
    // Adopts a standard handle (for objects built with std::make_shared or shared_from_this).
    template <class U>
    requires std::is_convertible_v<U*, T*> shared_ptr(std::shared_ptr<U> other)
    noexcept : handle_(std::move(other)) {}

    shared_ptr(const shared_ptr&) noexcept = default;
    shared_ptr(shared_ptr&&) noexcept = default;
    shared_ptr& operator=(const shared_ptr&) noexcept = default;
    shared_ptr& operator=(shared_ptr&&) noexcept = default;
    ~shared_ptr() = default;

    // Releases the object; the handle becomes empty.
    void Reset() noexcept { handle_.reset(); }
    // Releases the object and takes ownership of p.
    template <class U>
    requires std::is_convertible_v<U*, T*>
    void Reset(U* p) { handle_.reset(SharedPtrDetail::Owned<T>(p)); }
    // Releases the object and shares other's.
    void Reset(const shared_ptr& other) noexcept { handle_ = other.handle_; }
    // Same as Reset().
    void Clear() noexcept { handle_.reset(); }

    // The object pointer (null for an empty handle).
    T* Get() const noexcept { return handle_.get(); }
    T* operator->() const noexcept { return handle_.get(); }
    std::add_lvalue_reference_t<T> operator*() const noexcept { return *handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    // True for an empty handle.
    bool IsNull() const noexcept { return handle_ == nullptr; }
    // Number of handles sharing the object (0 for an empty handle).
    long UseCount() const noexcept { return handle_.use_count(); }
    // The underlying standard handle.
    const std::shared_ptr<T>& Std() const noexcept { return handle_; }

private:
    std::shared_ptr<T> handle_;
};

template <class T, class U>
bool operator==(const shared_ptr<T>& a, const shared_ptr<U>& b) noexcept {
    return a.Get() == b.Get();
}
template <class T>
bool operator==(const shared_ptr<T>& a, std::nullptr_t) noexcept {
    return a.Get() == nullptr;
}
// Orders handles by object address (for sets and maps of handles).
template <class T, class U>
bool operator<(const shared_ptr<T>& a, const shared_ptr<U>& b) noexcept {
    return std::less<const void*>()(a.Get(), b.Get());
}

// A handle on the same object as U, or an empty handle when the object is not a U.
template <class U, class T>
shared_ptr<U> DynamicPointerCast(const shared_ptr<T>& p) noexcept {
    return shared_ptr<U>(std::dynamic_pointer_cast<U>(p.Std()));
}
template <class U, class T>
shared_ptr<U> StaticPointerCast(const shared_ptr<T>& p) noexcept {
    return shared_ptr<U>(std::static_pointer_cast<U>(p.Std()));
}

// Observes an object owned by shared_ptr handles without keeping it alive.
template <class T>
class weak_ptr {
public:
    weak_ptr() noexcept = default;
    template <class U>
    requires std::is_convertible_v<U*, T*> weak_ptr(const shared_ptr<U>& p)
    noexcept : handle_(p.Std()) {}

    // A handle on the object, or an empty handle when it is gone.
    shared_ptr<T> Lock() const noexcept { return shared_ptr<T>(handle_.lock()); }
    bool Expired() const noexcept { return handle_.expired(); }
    void Reset() noexcept { handle_.reset(); }

private:
    std::weak_ptr<T> handle_;
};

}  // namespace Common

template <class T>
struct std::hash<Common::shared_ptr<T>> {
    std::size_t operator()(const Common::shared_ptr<T>& p) const noexcept {
        return std::hash<T*>()(p.Get());
    }
};
