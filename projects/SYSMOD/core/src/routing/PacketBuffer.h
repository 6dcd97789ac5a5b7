// PacketBuffer: the zero-filled buffer one I/O control packet is built in. Packets up to
// kInPlace bytes (every command but large data transfers) live in the object itself, on the
// sender's stack, so a command needs no allocation; larger ones go to the heap.
//
// Thread-safety: one object per send.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Interface::SysMod::Command {

class PacketBuffer {
public:
    static constexpr std::size_t kInPlace = 8192 + 512;

    explicit PacketBuffer(std::size_t size) : size_(size) {
        if (size > kInPlace)
            heap_.assign(size, 0);
        else
            std::memset(inPlace_.data(), 0, size);
    }
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    std::uint8_t* data() { return size_ > kInPlace ? heap_.data() : inPlace_.data(); }
    const std::uint8_t* data() const { return size_ > kInPlace ? heap_.data() : inPlace_.data(); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::array<std::uint8_t, kInPlace> inPlace_;
    std::vector<std::uint8_t> heap_;
};

}  // namespace Interface::SysMod::Command
