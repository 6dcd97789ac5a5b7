// Fixed-size buffers that BMIC traits carry by name: the logical-drive block buffers of the
// first-block updates and the logical-drive configuration. Their field layouts live in the
// structure catalogue ("LOGICAL_DRIVE_CONFIG"); these types only fix the size.
//
// Thread-safety: types only.
#pragma once

#include <cstdint>

// One 512-byte logical-drive block.
struct _READ_WRITE_BUFFER_512 {
    std::uint8_t bytes[512];
};

// One 4096-byte logical-drive block.
struct _READ_WRITE_BUFFER_4K {
    std::uint8_t bytes[4096];
};

// The controller's logical-drive configuration (1024 bytes, little-endian).
struct _LOGICAL_DRIVE_CONFIG {
    std::uint8_t bytes[1024];
};

static_assert(sizeof(_READ_WRITE_BUFFER_512) == 512 && sizeof(_READ_WRITE_BUFFER_4K) == 4096 &&
              sizeof(_LOGICAL_DRIVE_CONFIG) == 1024);
