// SensorData: the table of an array controller's temperature sensors, read once when it is built.
//
// The constructor sends Sense Sensor Info for the temperature group (78h, group 1 in the index,
// through ExecuteAndReport with a result of its own that nobody reads) and keeps a copy of each
// 47-byte record of the reply: record i from byte 12 + 47 x i. The record size is fixed whatever
// dwSizeOfSensorInfoStructure says. dwNumberOfSensors above 32 (more than the 1,504-byte data
// area holds) keeps no record; so does a failed read (the buffer starts zeroed) or a device that
// is not an array controller. GetSensor answers null for an index at or beyond the count.
//
// SensorInfo is one record, copied byte for byte; its readers take the fields the sensor
// discovery uses: the current reading (bytes 4-7), the location code (10), the word that marks a
// reading the controller's temperature may come from (13-14) and the highest reading since power
// on (15-18), all little-endian and unaligned.
//
// Thread-safety: built, read and destroyed on one thread (the reenumeration that asks); no lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {
class Device;
}

namespace Schema {
class ArrayController;
}

namespace Operations {

class SensorData : public Core::AttributePublisher {
public:
    static constexpr std::uint32_t kRecordBytes = 47;
    static constexpr std::uint32_t kMaxSensors = 32;

    class SensorInfo {
    public:
        explicit SensorInfo(const std::uint8_t* record);
        std::uint32_t GetCurrentValue() const;
        std::uint8_t GetLocation() const;
        std::uint16_t GetValidWord() const;
        std::uint32_t GetMaxValueSincePowerOn() const;
        const std::array<std::uint8_t, kRecordBytes>& Bytes() const { return bytes_; }

    private:
        std::array<std::uint8_t, kRecordBytes> bytes_{};
    };

    explicit SensorData(Common::shared_ptr<Core::Device> controller);
    ~SensorData() override;
    SensorData(const SensorData&) = delete;
    SensorData& operator=(const SensorData&) = delete;

    std::uint32_t GetCount() const { return count_; }
    // The record stored under index; null when there is none.
    const SensorInfo* GetSensor(unsigned index) const;

private:
    void Read();

    Schema::ArrayController* controller_ = nullptr;
    std::uint32_t count_ = 0;
    std::vector<std::unique_ptr<SensorInfo>> records_;
};

}  // namespace Operations
