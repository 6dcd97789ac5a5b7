/*
 * Supplies random bytes from the kernel through one shared stateless object, or from a queue of
 * prepared draws guarded by a mutex.
 */
#include "platform/src/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

class KernelRandom final : public Random {
public:
    bool Fill(void* bytes, std::size_t size) override {
        auto* out = static_cast<unsigned char*>(bytes);
        std::size_t got = 0;
        while (got < size) {
            // getrandom may give fewer bytes than asked, so each pass asks for the rest behind
            // what has arrived.
            const ssize_t n = ::getrandom(out + got, size - got, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
};

}  // namespace

Random& SystemRandom() {
    static KernelRandom random;
    return random;
}

void ScriptedRandom::Queue(std::uint32_t draw) {
    std::lock_guard<std::mutex> lock(mutex_);
    draws_.push_back(draw);
}

bool ScriptedRandom::Fill(void* bytes, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto take = [this] {
        if (!draws_.empty()) {
            last_ = draws_.front();
            draws_.pop_front();
        }
        // Repeats of the last draw are counted as well.
        ++drawn_;
        return last_;
    };
    // Any four-byte request takes one whole draw. Other sizes take one draw per byte: with 0x1FF
    // and 2 queued, three bytes become FF, 02, 02 and Drawn grows by 3.
    if (size == sizeof(std::uint32_t)) {
        const std::uint32_t draw = take();
        std::memcpy(bytes, &draw, sizeof draw);
        return true;
    }
    auto* out = static_cast<unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(take() & 0xFF);
    return true;
}

std::size_t ScriptedRandom::Drawn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
}

}  // namespace Platform
