// The controller-cache writes the firmware takes besides the cache split: the flush (and disable)
// of the controller cache (C2h) and the changes and ends of SSD-cache pairs (C0h, unit byte 1).
//
// Thread-safety: as every firmware handler, under the machine's lock.
#pragma once

#include <cstdint>

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

// C2h FLUSH_DISABLE_CACHE: the dirty lines are written out; wDisableFlag 1 then turns the cache
// off (reported by C1h as disabled by command). A buffer shorter than the flag is refused.
void FlushDisableCache(BmicCall& call);

// C0h unit byte 1, sub-commands 2 (end the pair, its dirty lines dropped), 3 (write the dirty
// lines to the primary, then end the pair) and 5 (change the write policy and command limits
// from an LU_CACHE_CREATE naming the pair's primary). The unit must be a cache volume; anything
// else is refused and changes nothing.
void ChangeSsdCachePair(Controller& controller, std::uint32_t subCommand, std::uint16_t unit,
                        Exchange& exchange);

}  // namespace sim
