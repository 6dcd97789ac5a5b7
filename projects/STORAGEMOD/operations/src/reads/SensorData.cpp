/*
 * Fetches a controller's sensor table with one command during construction and serves it from
 * private copies afterwards. Read sends the command, takes the sensor count from the reply and
 * stores each record as a SensorInfo, whose getters decode a field when asked. The controller
 * pointer is set only while the constructor runs, so the table never refreshes; a newer reading
 * needs a new object.
 */
#include "STORAGEMOD/operations/src/reads/SensorData.h"

#include <algorithm>
#include <span>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

namespace {

// Places within one sensor record.
constexpr std::size_t kSensorCurrentValueAt = 4;
constexpr std::size_t kSensorLocationAt = 10;
constexpr std::size_t kSensorValidWordAt = 13;
constexpr std::size_t kSensorMaxValueAt = 15;

}  // namespace

SensorData::SensorInfo::SensorInfo(const std::uint8_t* record) {
    // Takes exactly 47 bytes from record, so the caller must have checked that many are there;
    // Read does so before building one.
    std::copy_n(record, kRecordBytes, bytes_.begin());
}

std::uint32_t SensorData::SensorInfo::GetCurrentValue() const {
    return Common::GetLe32(bytes_, kSensorCurrentValueAt);
}

std::uint8_t SensorData::SensorInfo::GetLocation() const {
    return bytes_[kSensorLocationAt];
}

std::uint16_t SensorData::SensorInfo::GetValidWord() const {
    return Common::GetLe16(bytes_, kSensorValidWordAt);
}

std::uint32_t SensorData::SensorInfo::GetMaxValueSincePowerOn() const {
    return Common::GetLe32(bytes_, kSensorMaxValueAt);
}

SensorData::SensorData(Common::shared_ptr<Core::Device> controller)
    : controller_(dynamic_cast<Schema::ArrayController*>(controller.Get())) {
    Read();
    // The handle is released here: the table keeps no hold on the controller.
    controller_ = nullptr;
}

SensorData::~SensorData() = default;

const SensorData::SensorInfo* SensorData::GetSensor(unsigned index) const {
    return index < records_.size() ? records_[index].get() : nullptr;
}

void SensorData::Read() {
    if (controller_ == nullptr) return;
    SenseSensorInfoTemps command(1);
    Core::OperationReturn ignored;
    ExecuteAndReport(command, controller_, ignored);
    const std::span<const std::uint8_t> reply(command.GetBytes(), command.GetBufferSize());
    const auto& countField =
        StructureCatalogue::CatalogueField<"SENSOR_INFO", "dwNumberOfSensors">();
    const auto& data = StructureCatalogue::CatalogueField<"SENSOR_INFO", "bData">();
    count_ = static_cast<std::uint32_t>(StructureCatalogue::ReadField(reply, countField));
    // A count above 32 drops the whole table instead of being cut to 32.
    if (count_ > kMaxSensors) count_ = 0;
    for (std::uint32_t i = 0; i < count_; ++i) {
        // With bData at byte 12, record 2 starts at 12 + 47 x 2 = 106 and needs a reply of at
        // least 153 bytes.
        const std::uint64_t at = data.offset + std::uint64_t{kRecordBytes} * i;
        // The reply holds every record of a count up to 32; never read past it all the same.
        if (at + kRecordBytes > reply.size()) {
            // Lowering the count to the records stored so far keeps count_ equal to
            // records_.size().
            count_ = i;
            break;
        }
        records_.push_back(std::make_unique<SensorInfo>(reply.data() + at));
    }
}

}  // namespace Operations
