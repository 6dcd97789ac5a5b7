// How a SEP behind an array controller is told apart before and after its reset: what the
// controller's identify data (15h) say of it (product, revision, SAS address, connector and box,
// the paths), and the identity a flash records from them before the reset.
//
// A connector counts when it is not empty, "  " or "??"; a box when it is 1 to 254. The active
// path counts only when its number is below 8 (the identify data keep eight paths) and its bit in
// the path map is set. A SAS address of sixteen zeros (a failed read) names no SEP.
//
// Thread-safety: plain values; the reads run on the calling thread through the adapter's BMIC
// transport.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

// What the waiter and the workers read of one identify reply.
struct SEPIdentifyPlace {
    std::string product;   // 16 characters at offset 20
    std::string revision;  // 8 characters at offset 92
    std::string wwid;      // 16 upper-case hexadecimal digits
    std::string port;
    std::uint8_t box = 0;
    bool activePath = false;
    std::string activePort;
    std::uint8_t activeBox = 0;
    std::uint32_t flags = 0;  // offset 1932
};

bool SEPPortPresent(const std::string& port);
bool SEPBoxPresent(std::uint8_t box);

// Reads the identify data of a device number behind the adapter (zero data when the read fails);
// answers whether the read succeeded.
bool ReadSEPIdentifyPlace(const Common::shared_ptr<Core::Device>& adapter, std::uint16_t number,
                          SEPIdentifyPlace& place);

// The identity of a SEP behind an array controller, recorded before its reset.
struct SEPRecordedIdentity {
    std::string wwid;
    std::string port;
    std::string alternatePort;
    std::uint8_t box = 0;
    std::uint8_t alternateBox = 0;

    // Recorded from the identify data: the alternate path only on a controller (found from the
    // adapter) with multi-path support.
    static SEPRecordedIdentity Record(const Common::shared_ptr<Core::Device>& adapter,
                                      const SEPIdentifyPlace& place);
    // The same SAS address (never sixteen zeros).
    bool MatchesAddress(const SEPIdentifyPlace& place) const;
    // The same connector and box, those of the active path when an alternate was recorded.
    bool MatchesLocation(const SEPIdentifyPlace& place) const;
};

}  // namespace Operations
