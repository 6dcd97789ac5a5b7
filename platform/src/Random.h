// Random: unpredictable bytes for tokens and generated secrets, behind an interface so tests
// replace the system source (getrandom) with a scripted one (ScriptedRandom).
//
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Platform {

class Random {
public:
    virtual ~Random() = default;
    // Fills `size` bytes; false (contents unspecified) when no randomness is available.
    virtual bool Fill(void* bytes, std::size_t size) = 0;
    // One 32-bit draw; false as for Fill.
    bool Next(std::uint32_t& value) { return Fill(&value, sizeof value); }
};

// The kernel's source (getrandom, blocking until seeded, EINTR retried).
Random& SystemRandom();

// A Random for tests: hands out the queued draws, one per Next (Fill takes the low bytes of draws,
// one byte per draw), then repeats the last; nothing queued: zeros.
class ScriptedRandom final : public Random {
public:
    void Queue(std::uint32_t draw);
    bool Fill(void* bytes, std::size_t size) override;
    // Draws handed out so far.
    std::size_t Drawn() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::uint32_t> draws_;
    std::uint32_t last_ = 0;
    std::size_t drawn_ = 0;
};

}  // namespace Platform
