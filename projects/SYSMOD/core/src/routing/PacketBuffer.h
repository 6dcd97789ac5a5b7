// PacketBuffer: the zero-filled buffer one I/O control packet is built in. Packets up to
// kInPlace bytes (every command but large data transfers) live in the object itself, on the
// sender's stack, so a command needs no allocation; larger ones go to the heap. A sender whose
// packet's tail is never read before the device writes it (a read's data area) may have only
// the head cleared.
//
// Thread-safety: one object per send.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Interface::SysMod::Command {

class PacketBuffer {
public:
    static constexpr std::size_t kInPlace = 8192 + 512;

    explicit PacketBuffer(std::size_t size) : PacketBuffer(size, size) {}
    // The first `cleared` bytes zero, the rest unset.
    PacketBuffer(std::size_t size, std::size_t cleared) : size_(size) {
        if (size > kInPlace) heap_.reset(new std::uint8_t[size]);
        std::memset(data(), 0, std::min(cleared, size));
    }
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    std::uint8_t* data() { return size_ > kInPlace ? heap_.get() : inPlace_.data(); }
    const std::uint8_t* data() const { return size_ > kInPlace ? heap_.get() : inPlace_.data(); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::array<std::uint8_t, kInPlace> inPlace_;
    std::unique_ptr<std::uint8_t[]> heap_;
};

}  // namespace Interface::SysMod::Command
