// Filling hand-built firmware replies at literal offsets, for the controller-read tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"

namespace buffers {

// value little-endian in width bytes at at.
template <class T>
void Put(Common::copy_ptr<T>& buffer, std::size_t at, std::uint64_t value, int width) {
    Common::WriteInteger({buffer.Bytes(), buffer.ByteSize()}, at, static_cast<unsigned>(width),
                         std::endian::little, value);
}

// The bytes of text at at.
template <class T>
void PutText(Common::copy_ptr<T>& buffer, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        buffer.Bytes()[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace buffers
