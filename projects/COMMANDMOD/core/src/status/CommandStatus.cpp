#include "COMMANDMOD/core/src/status/CommandStatus.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "platform/src/WinErrors.h"

namespace {

struct LowLevelRow {
    std::uint32_t code;
    const char* text;
};

struct StatusRow {
    std::uint16_t commandStatus;
    std::uint8_t scsiStatus;
    std::uint8_t senseKey;
    std::uint8_t asc;
    std::uint8_t ascq;
    const char* text;

    bool SameKey(const StatusRow& o) const {
        return commandStatus == o.commandStatus && scsiStatus == o.scsiStatus &&
               senseKey == o.senseKey && asc == o.asc && ascq == o.ascq;
    }
};

template <class Row>
void Register(std::vector<Row>& rows, const Row& row) {
    auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
        if constexpr (std::is_same_v<Row, StatusRow>)
            return r.SameKey(row);
        else
            return r.code == row.code;
    });
    if (same != rows.end()) rows.erase(same);
    rows.push_back(row);
}

// Both tables behind one lock: registrations are rare (start-up), lookups frequent.
struct Tables {
    Common::Synchronization::SharedTableMutex mutex;
    std::vector<LowLevelRow> lowLevel;
    std::vector<StatusRow> status;

    Tables() {
        Register(lowLevel, LowLevelRow{0, ATTR_VALUE_STATUS_SUCCESS});
        Register(lowLevel,
                 LowLevelRow{Platform::kErrorBusy, ATTR_VALUE_STATUS_COMMUNICATION_ERROR});
        Register(status, StatusRow{0x0000, 0x00, 0x00, 0x00, 0x00, ATTR_VALUE_STATUS_SUCCESS});
        // A short or long transfer counts as success when the device answered GOOD; with a CHECK
        // CONDITION it falls through to the failure text.
        Register(status, StatusRow{0x0002, 0x00, SCSIStatus::kAnyByte, SCSIStatus::kAnyByte,
                                   SCSIStatus::kAnyByte, ATTR_VALUE_STATUS_SUCCESS});
        Register(status, StatusRow{0x0003, 0x00, SCSIStatus::kAnyByte, SCSIStatus::kAnyByte,
                                   SCSIStatus::kAnyByte, ATTR_VALUE_STATUS_SUCCESS});
        Register(status,
                 StatusRow{0x0004, SCSIStatus::kAnyByte, SCSIStatus::kAnyByte, SCSIStatus::kAnyByte,
                           SCSIStatus::kAnyByte, ATTR_VALUE_STATUS_FAILURE});
    }
};

Tables& GetTables() {
    // Never destroyed: commands may run while the process shuts down.
    static Tables* tables = new Tables();
    return *tables;
}

bool ByteMatches(std::uint8_t column, std::uint8_t value) {
    return column == SCSIStatus::kAnyByte || column == value;
}

}  // namespace

std::uint8_t SenseByte(const std::uint8_t* sense, std::uint32_t length, std::uint32_t index) {
    if (sense == nullptr || index >= std::min(length, kCommandSenseSize)) return 0;
    return sense[index];
}

void SCSIStatus::AddStatusMapping(std::uint16_t commandStatus, std::uint8_t scsiStatus,
                                  std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq,
                                  const char* text) {
    Tables& t = GetTables();
    std::unique_lock lock(t.mutex);
    Register(t.status, StatusRow{commandStatus, scsiStatus, senseKey, asc, ascq, text});
}

void SCSIStatus::AddLowLevelStatusMapping(std::uint32_t code, const char* text) {
    Tables& t = GetTables();
    std::unique_lock lock(t.mutex);
    Register(t.lowLevel, LowLevelRow{code, text});
}

namespace {

// Text of the first status row matching the figures, null when none matches.
const char* FindStatusText(std::uint16_t commandStatus, std::uint8_t scsiStatus,
                           std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
    Tables& t = GetTables();
    std::shared_lock lock(t.mutex);
    for (const StatusRow& row : t.status) {
        if ((row.commandStatus == SCSIStatus::kAnyCommandStatus ||
             row.commandStatus == commandStatus) &&
            ByteMatches(row.scsiStatus, scsiStatus) && ByteMatches(row.senseKey, senseKey) &&
            ByteMatches(row.asc, asc) && ByteMatches(row.ascq, ascq))
            return row.text ? row.text : "";
    }
    return nullptr;
}

}  // namespace

bool SCSIStatus::IsKnownStatus() const {
    if (!delivered_) return true;
    return FindStatusText(commandStatus_, scsiStatus_, senseKey_, asc_, ascq_) != nullptr;
}

const char* SCSIStatus::GetStatusText() const {
    if (delivered_) {
        const char* text = FindStatusText(commandStatus_, scsiStatus_, senseKey_, asc_, ascq_);
        return text ? text : ATTR_VALUE_STATUS_FAILURE;
    }
    Tables& t = GetTables();
    std::shared_lock lock(t.mutex);
    for (const LowLevelRow& row : t.lowLevel)
        if (row.code == lowLevelStatus_) return row.text ? row.text : "";
    return ATTR_VALUE_STATUS_COMMUNICATION_ERROR;
}

void SCSIStatus::ResetStatus() {
    delivered_ = true;
    lowLevelStatus_ = 0;
    commandStatus_ = 0;
    scsiStatus_ = 0;
    senseKey_ = 0;
    asc_ = 0;
    ascq_ = 0;
    senseKeySpecific_[0] = senseKeySpecific_[1] = senseKeySpecific_[2] = 0;
}

void SCSIStatus::SetTransportFailure(std::uint32_t lowLevelStatus) {
    lowLevelStatus_ = lowLevelStatus;
    delivered_ = false;
}

void SCSIStatus::SetDeviceStatus(std::uint16_t commandStatus, std::uint8_t scsiStatus) {
    commandStatus_ = commandStatus;
    scsiStatus_ = scsiStatus;
}

void SCSIStatus::DecodeFixedSense(const std::uint8_t* sense, std::uint32_t length) {
    senseKey_ = SenseByte(sense, length, 2) & 0x0F;
    asc_ = SenseByte(sense, length, 12);
    ascq_ = SenseByte(sense, length, 13);
}

void SCSIStatus::DecodeSense(const std::uint8_t* sense, std::uint32_t length) {
    const std::uint8_t responseCode = SenseByte(sense, length, 0) & 0x7F;
    if (responseCode == 0x70 || responseCode == 0x71) {
        DecodeFixedSense(sense, length);
        for (std::uint32_t i = 0; i < 3; ++i)
            senseKeySpecific_[i] = SenseByte(sense, length, 15 + i);
    } else if (responseCode == 0x72 || responseCode == 0x73) {
        senseKey_ = SenseByte(sense, length, 1) & 0x0F;
        asc_ = SenseByte(sense, length, 2);
        ascq_ = SenseByte(sense, length, 3);
        // First descriptor a sense-key-specific one (type 2, length 6): its bytes 4 to 6.
        if (SenseByte(sense, length, 7) != 0 && SenseByte(sense, length, 8) == 0x02 &&
            SenseByte(sense, length, 9) == 0x06)
            for (std::uint32_t i = 0; i < 3; ++i)
                senseKeySpecific_[i] = SenseByte(sense, length, 12 + i);
    }
}

bool SCSIStatus::RecordAnswer(bool sent, std::uint32_t lowLevelStatus, std::uint16_t commandStatus,
                              std::uint8_t scsiStatus, const std::uint8_t* sense,
                              std::uint32_t senseLength, SenseFormat format) {
    if (lowLevelStatus != 0) {
        SetTransportFailure(lowLevelStatus);
        return false;
    }
    if (commandStatus == 0 && scsiStatus == 0) return sent;
    SetDeviceStatus(commandStatus, scsiStatus);
    if (senseLength > 1) {
        if (format == SenseFormat::Fixed)
            DecodeFixedSense(sense, senseLength);
        else
            DecodeSense(sense, senseLength);
    }
    return IsCompletedTransfer(commandStatus, scsiStatus);
}

bool SCSIStatus::IsCompletedTransfer(std::uint16_t commandStatus, std::uint8_t scsiStatus) {
    return (commandStatus == 2 || commandStatus == 3) && scsiStatus == 0;
}
