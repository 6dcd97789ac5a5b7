#include "platform/src/Random.h"

#include <mutex>
#include <random>

namespace Platform {

std::uint32_t Random() {
    static std::mutex mutex;
    static std::random_device source;
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::uint32_t>(source());
}

}  // namespace Platform
