// One command as the simulated devices see it, whatever transport carried it: the CDB, the data
// the host sent, the room it gave for data coming back, and the answer (data, SCSI status, sense,
// controller command status). Transports fill the request half, a device executes it, and the
// transport copies the answer back into the caller's packet, bounded by the room it gave.
//
// Also the fixed-format sense builder and the copy and text helpers every device encoder uses (the
// byte order of fields is COMMON's, COMMON/src/ByteOrder.h).
//
// Thread-safety: plain values, used by one thread (the machine's lock is held while executing).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/ScsiCodes.h"

namespace sim {

// Data direction of a request, as the transport declared it.
enum class DataDirection : std::uint8_t { None, In, Out, Both };

// The direction of a request that reads (data in) and writes (data out) as the flags say.
constexpr DataDirection DirectionOf(bool in, bool out) {
    return in && out ? DataDirection::Both
           : in      ? DataDirection::In
           : out     ? DataDirection::Out
                     : DataDirection::None;
}

// SCSI status values and sense keys the devices answer with (the platform's codes).
using Platform::Scsi::kAscInvalidFieldInCdb;
using Platform::Scsi::kSenseIllegalRequest;
using Platform::Scsi::kSenseMediumError;
using Platform::Scsi::kSenseNoSense;
using Platform::Scsi::kSenseNotReady;
using Platform::Scsi::kSenseRecoveredError;
using Platform::Scsi::kSenseUnitAttention;
using Platform::Scsi::kStatusCheckCondition;
using Platform::Scsi::kStatusGood;

// Controller command status values of the pass-through packet.
inline constexpr std::uint16_t kCommandSuccess = 0;
inline constexpr std::uint16_t kCommandTargetStatus = 1;
inline constexpr std::uint16_t kCommandDataUnderrun = 2;
inline constexpr std::uint16_t kCommandInvalid = 4;

struct Exchange {
    // Request.
    std::vector<std::uint8_t> cdb;
    DataDirection direction = DataDirection::None;
    std::vector<std::uint8_t> dataOut;  // what the host sent (directions Out and Both)
    std::uint32_t room = 0;             // bytes the host can take back (directions In and Both)

    // Answer.
    std::vector<std::uint8_t> dataIn;  // full answer; the transport copies at most `room` bytes
    std::uint8_t scsiStatus = kStatusGood;
    std::vector<std::uint8_t> sense;
    std::uint16_t commandStatus = kCommandSuccess;
    bool answered = false;  // a device took the command (false: nobody at the address)

    std::uint8_t Cdb(std::size_t i) const { return i < cdb.size() ? cdb[i] : 0; }
    // Bytes that actually travel back to the host.
    std::uint32_t DataInCount() const {
        return static_cast<std::uint32_t>(std::min<std::size_t>(dataIn.size(), room));
    }
    // CHECK CONDITION with fixed-format sense (18 bytes); drops any data built so far.
    void Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
        dataIn.clear();
        scsiStatus = kStatusCheckCondition;
        commandStatus = kCommandTargetStatus;
        sense.assign(18, 0);
        sense[0] = 0x70;
        sense[2] = key & 0x0F;
        sense[7] = 10;
        sense[12] = asc;
        sense[13] = ascq;
    }
    // CHECK CONDITION with sense bytes given whole.
    void CheckWith(std::vector<std::uint8_t> senseBytes) {
        dataIn.clear();
        scsiStatus = kStatusCheckCondition;
        commandStatus = kCommandTargetStatus;
        sense = std::move(senseBytes);
    }
    void InvalidOpcode() { Check(kSenseIllegalRequest, 0x20, 0x00); }
    void InvalidField() { Check(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0x00); }
    void LbaOutOfRange() { Check(kSenseIllegalRequest, 0x21, 0x00); }
};

// Cuts the answer to the command's allocation length.
inline void Allot(Exchange& x, std::uint32_t allocation) {
    if (x.dataIn.size() > allocation) x.dataIn.resize(allocation);
}

// ---- byte helpers ---------------------------------------------------------------------------

// Sets bit `index` of a bit map of `bytes` bytes; an index beyond the map sets nothing.
inline void SetBit(std::uint8_t* map, std::size_t bytes, std::uint16_t index) {
    if (index / 8u < bytes)
        map[index / 8u] = static_cast<std::uint8_t>(map[index / 8u] | (1u << (index % 8u)));
}

// memcpy that accepts an empty copy with null pointers.
inline void CopyBytes(void* to, const void* from, std::size_t n) {
    if (n != 0) std::memcpy(to, from, n);
}

// Copies text into a fixed field, padding with `pad` (SCSI texts pad with blanks).
inline void PutText(std::uint8_t* p, std::size_t width, std::string_view text, char pad = ' ') {
    const std::size_t n = std::min(width, text.size());
    CopyBytes(p, text.data(), n);
    std::memset(p + n, static_cast<unsigned char>(pad), width - n);
}

}  // namespace sim
