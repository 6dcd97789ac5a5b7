// SensorData: an array controller's temperature sensors, read once when built (78h group 1, through
// ExecuteAndReport with a result nobody reads): a copy of each 47-byte record from byte 12 + 47 x
// i, whatever dwSizeOfSensorInfoStructure says. Over 32 sensors, a failed read (zeroed buffer) or a
// device that is no array controller keeps none; GetSensor answers null past the count. SensorInfo
// is one record; its readers take the current reading (bytes 4-7), location code (10), valid word
// (13-14) and highest reading since power-on (15-18), little-endian, unaligned.
// Built, read and destroyed on one thread; no lock.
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
