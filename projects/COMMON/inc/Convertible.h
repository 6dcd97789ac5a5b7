// Base classes shared by the value, container and lock classes.
//
// Convertible is the base of every printable value class: ToString answers the empty text unless
// a derived class overrides it. NonCopyable forbids copying (mutexes, scoped locks).
// Neither class holds state; both are safe to use from any thread.
#pragma once

#include <string>

namespace Common {

class Convertible {
public:
    Convertible() = default;
    Convertible(const Convertible&) = default;
    Convertible& operator=(const Convertible&) = default;
    virtual ~Convertible() = default;

    // Text form of the value; the base answers the empty text.
    virtual std::string ToString() const { return std::string(); }
};

class NonCopyable {
public:
    NonCopyable() = default;
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
    virtual ~NonCopyable() = default;
};

}  // namespace Common
