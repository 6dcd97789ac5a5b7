// Random: the process-wide random source of values that become secrets (suggested master keys),
// drawn from the operating system's entropy source so that a suggestion cannot be predicted from
// an earlier one.
//
// Thread-safety: callable from any thread (its own mutex).
#pragma once

#include <cstdint>

namespace Platform {

// The next 32 random bits.
std::uint32_t Random();

}  // namespace Platform
