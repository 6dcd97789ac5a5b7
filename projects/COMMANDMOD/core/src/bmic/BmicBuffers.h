// Fixed-size buffers that BMIC traits carry by name: the logical-drive block buffers of the
// first-block updates and the logical-drive configuration, and the catalogue names of the replies
// whose drive maps are read in place (_IDENTIFY_CONTROLLER and the like: the byte blocks of their
// traits under the catalogue's name). Their field layouts live in the structure catalogue; these
// types only fix the size.
//
// Thread-safety: types only.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicTrait.h"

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

// Replies known by their catalogue names; each is the byte block of its trait's size.
using _IDENTIFY_CONTROLLER = BmicBytes<1024>;     // IdentifyControllerTrait
using _LOGICAL_DRIVE_STATUS = BmicBytes<3584>;    // SenseLogicalDriveStatusTrait
using _MIRROR_DRIVE_PAIR_INFO = BmicBytes<1536>;  // MirrorDrivePairInfoTrait
using _SENSE_BUS_PARAMETERS = BmicBytes<1537>;    // SenseBusParametersTrait
using _CACHE_CONFIG_STATUS = BmicBytes<512>;      // SenseControllerCacheConfigStatusTrait
using _ERASE_STATE = BmicBytes<1024>;             // SenseDriveEraseProgressTrait
using _PHYSICAL_DRIVE_STATUS = BmicBytes<3072>;   // IdentifyPhysicalDriveTrait
using _SURFACE_STATUS = BmicBytes<7168>;          // SenseSurfaceStatusTrait
using _REORDER_LOGICAL_DRIVES = BmicBytes<512>;   // ReorderLogicalDriveTrait
