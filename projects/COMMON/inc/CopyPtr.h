// Common::copy_ptr<T>: one owned heap buffer that is copied deeply with its owner.
//
// A buffer has one of two forms: one element (storage for exactly one T, zero-filled on
// construction) or a byte array of a given size, which may be larger or smaller than a T (zero-
// filled too). The byte size is what every copy moves; read a T through Get() only when
// ByteSize() >= sizeof(T). Assignment gives the target the source's form and a copy of its bytes;
// a failed allocation throws std::bad_alloc and leaves the target unchanged.
// No locking: a buffer belongs to one owner; copies are independent and may go to other threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "COMMON/src/TextHelpers.h"

namespace Common {

template <class T>
class copy_ptr {
    static_assert(std::is_trivially_copyable_v<T>,
                  "copy_ptr holds plain structures copied byte by byte");

public:
    // One element, zero-filled.
    copy_ptr() : data_(Allocate(false, sizeof(T))), isArray_(false), byteSize_(sizeof(T)) {}
    // A byte array of byteSize bytes, zero-filled.
    explicit copy_ptr(std::uint64_t byteSize)
        : data_(Allocate(true, byteSize)), isArray_(true), byteSize_(byteSize) {}

    copy_ptr(const copy_ptr& other)
        : data_(CopyOf(other)), isArray_(other.isArray_), byteSize_(other.byteSize_) {}
    // Takes from's buffer, form and size without a copy. from is left without a buffer (Get()
    // null, ByteSize() 0): give it one again (Swap or assignment) before anything else reads it.
    struct TakeOver {};
    copy_ptr(TakeOver, copy_ptr& from) noexcept
        : data_(from.data_), isArray_(from.isArray_), byteSize_(from.byteSize_) {
        from.data_ = nullptr;
        from.byteSize_ = 0;
    }
    copy_ptr& operator=(const copy_ptr& other) {
        if (this != &other) {
            T* copy = CopyOf(other);  // may throw: nothing changed yet
            Release();
            data_ = copy;
            isArray_ = other.isArray_;
            byteSize_ = other.byteSize_;
        }
        return *this;
    }
    // Same as assignment.
    copy_ptr& Assign(const copy_ptr& other) { return *this = other; }
    // Exchanges the two buffers (forms and sizes with them): nothing is allocated or copied.
    void Swap(copy_ptr& other) noexcept {
        T* const data = data_;
        data_ = other.data_;
        other.data_ = data;
        const bool isArray = isArray_;
        isArray_ = other.isArray_;
        other.isArray_ = isArray;
        const std::uint64_t byteSize = byteSize_;
        byteSize_ = other.byteSize_;
        other.byteSize_ = byteSize;
    }
    ~copy_ptr() { Release(); }

    // The element (also the first byte of a byte array).
    T* Get() const { return data_; }
    T* operator->() const { return data_; }
    T& operator*() const { return *data_; }
    unsigned char* Bytes() const { return reinterpret_cast<unsigned char*>(data_); }
    // Number of valid bytes at Get().
    std::uint64_t ByteSize() const { return byteSize_; }
    // True for the byte-array form.
    bool IsArray() const { return isArray_; }
    // Element count; 1 for every buffer.
    std::uint64_t Count() const { return 1; }

private:
    static T* Allocate(bool isArray, std::uint64_t byteSize) {
        if (isArray) {
            if (byteSize > SIZE_MAX) throw std::bad_alloc();
            // Value-initialised: zero bytes.
            return reinterpret_cast<T*>(new unsigned char[static_cast<std::size_t>(byteSize)]());
        }
        T* element = new T;
        std::memset(static_cast<void*>(element), 0, sizeof(T));
        return element;
    }
    static T* CopyOf(const copy_ptr& source) {
        T* copy = Allocate(source.isArray_, source.byteSize_);
        SafeMemCopy(copy, static_cast<std::size_t>(source.byteSize_), source.data_,
                    static_cast<std::size_t>(source.byteSize_), __FILE__, __LINE__);
        return copy;
    }
    void Release() {
        if (data_ == nullptr) return;
        if (isArray_)
            delete[] reinterpret_cast<unsigned char*>(data_);
        else
            delete data_;
        data_ = nullptr;
    }

    T* data_;
    bool isArray_;
    std::uint64_t byteSize_;
};

}  // namespace Common
