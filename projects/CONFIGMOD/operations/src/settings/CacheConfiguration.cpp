#include "CONFIGMOD/operations/src/settings/CacheConfiguration.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"

#include <algorithm>
#include <cstdlib>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/settings/CacheKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

namespace CacheField = Schema::Field;

constexpr char kCacheRatioPrefix[] = "ATTR_VALUE_CACHE_RATIO_";

// The leading decimal number of text (0 without one).
double LeadingNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::uint64_t ReadCacheField(const CacheStatusBuffer& status,
                             const StructureCatalogue::FieldPlace& field) {
    return CacheField::Read(status.Bytes(), status.ByteSize(), field);
}

void WriteCacheField(CacheStatusBuffer& status, const StructureCatalogue::FieldPlace& field,
                     std::uint64_t value) {
    CacheField::Write(status.Bytes(), status.ByteSize(), field, value);
}

}  // namespace

bool ControllerHasCachingLogicalDrives(Common::shared_ptr<Core::Device> controller) {
    if (!controller) return false;
    for (const auto& array : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY))
        for (const auto& drive : Schema::FindLogicalDrives(array))
            if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                       ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN) ||
                drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                       ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
                return true;
    return false;
}

bool IsAcceleratorSelectable(const Core::Device& drive, bool& ioBypass) {
    const bool data =
        drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA);
    const bool primary = drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                               ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN);
    ioBypass = drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                     ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
    const bool misconnected =
        drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED);
    return data && !primary && !ioBypass && !misconnected;
}

void MarkAcceleratorEnabledDrives(const Common::shared_ptr<Core::Device>& controller, DriveMap& map,
                                  bool includeAll) {
    if (!controller) return;
    for (const auto& drive : Schema::FindLogicalDrives(controller)) {
        if (!drive->HasAttribute(ATTR_NAME_DRIVE_NUMBER)) continue;
        bool ioBypass = false;
        if (!includeAll && IsAcceleratorSelectable(*drive, ioBypass)) continue;
        if (!drive->AttributeEquals(ATTR_NAME_ARRAY_ACCELERATOR,
                                    ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED))
            continue;
        map.SetBit(Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER)));
    }
}

bool ParseCacheRatio(const std::string& text, double& read, double& write) {
    read = 0;
    write = 0;
    // A text without the prefix is no ratio (it used to be cut blindly, past its end).
    if (text.rfind(kCacheRatioPrefix, 0) != 0) return false;
    const std::string rest = text.substr(sizeof kCacheRatioPrefix - 1);
    const std::size_t split = rest.find('_');
    read = LeadingNumber(rest.substr(0, split));
    if (split != std::string::npos) write = LeadingNumber(rest.substr(split + 1));
    return true;
}

void AdjustCacheRatioToLimits(const Common::shared_ptr<Core::Device>& controller,
                              BMICDevice& transport, Core::OperationReturn& result) {
    CacheStatusSense sense;
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &transport, result)) return;
    CacheStatusBuffer status = sense.GetBuffer();
    if (ReadCacheField(status, CacheField::CacheConfigStatus<"bDisableFlag">()) == 1) return;
    const CacheRatio ratio = ComputeCacheRatio(status.Bytes(), status.ByteSize());
    const int kind =
        (ReadCacheField(status, CacheField::CacheConfigStatus<"bCacheConfigurationFlags">()) & 0x02)
            ? 0
            : 1;
    const auto maximum = static_cast<std::uint64_t>(::GetDirEvizuRatioPercent(controller, kind));
    const std::uint64_t write = ratio.writePercent;
    if (write % 5 == 0 && write <= maximum) return;
    const std::uint64_t adjusted = std::min(maximum, write / 5 * 5);
    const std::uint64_t total =
        ReadCacheField(status, CacheField::CacheConfigStatus<"wTotalMemorySize">());
    const std::uint64_t writeSize = total * adjusted / 100;
    WriteCacheField(status, CacheField::CacheConfigStatus<"wWriteCacheSize">(), writeSize);
    WriteCacheField(status, CacheField::CacheConfigStatus<"wReadCacheSize">(), total - writeSize);
    CacheStatusSet set(status);
    ExecuteAndReport(set, &transport, result);
}

bool WriteAcceleratorMap(CacheStatusBuffer& status, const DriveMap& enabled) {
    CacheConfigStatusCacheDisabledMap disabled(status);
    disabled.Reset();
    const bool none = enabled.CountSetBits() == 0 || disabled.GetSize() == 0;
    for (std::uint64_t n = 0; n < disabled.BitCapacity(); ++n)
        if (none || !enabled.IsBitSet(n)) disabled.SetBit(n);
    const bool extended =
        ReadCacheField(status, CacheField::CacheConfigStatus<"dwFixedStructureLength">()) > 9;
    const auto& offsetField = CacheField::CacheConfigStatus<"wOffsetToExtendedCacheDisabledMap">();
    // The place comes from the device: a map it puts outside the structure is refused whole.
    if (!disabled.WriteToStructure(status)) return false;
    if (extended) {
        WriteCacheField(status, CacheField::CacheConfigStatus<"dwCacheDisabledMap">(), 0);
    } else {
        const std::uint64_t offset = ReadCacheField(status, offsetField);
        if (offset != 0 && offset < status.ByteSize()) WriteCacheField(status, offsetField, 0);
    }
    WriteCacheField(status, CacheField::CacheConfigStatus<"bDisableFlag">(), none ? 1 : 0);
    return true;
}

// The bits of numbers no logical drive has are set whenever a map is written; a map the
// controller holds with them clear is the same selection.
CacheStatusBuffer HeldMapAsWritten(const CacheStatusBuffer& held,
                                   const Common::shared_ptr<Core::Device>& controller) {
    CacheStatusBuffer copy = held;
    const CacheConfigStatusCacheDisabledMap disabled(copy);
    CacheConfigStatusCacheDisabledMap enabled(copy);
    enabled.Reset();
    for (const auto& drive : Schema::FindLogicalDrives(controller)) {
        if (!drive->HasAttribute(ATTR_NAME_DRIVE_NUMBER)) continue;
        const std::uint16_t n = Schema::GetDriveNumber(*drive);
        if (!disabled.IsBitSet(n)) enabled.SetBit(n);
    }
    return WriteAcceleratorMap(copy, enabled) ? copy : held;
}

Core::OperationReturn SetArrayAcceleratorForDrives(Common::shared_ptr<Core::Device> controller,
                                                   bool enable,
                                                   const Common::list<std::uint16_t>& drives,
                                                   bool* sent) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (sent != nullptr) *sent = false;
    auto* transport = dynamic_cast<Schema::ArrayController*>(controller.Get());
    CacheStatusSense sense;
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, transport, result)) return result;
    CacheStatusBuffer status = sense.GetBuffer();
    CacheConfigStatusCacheDisabledMap enabled(status);
    enabled.Reset();
    MarkAcceleratorEnabledDrives(controller, enabled, true);
    for (const std::uint16_t n : drives) {
        if (enable)
            enabled.SetBit(n);
        else
            enabled.ClearBit(n);
    }
    if (!WriteAcceleratorMap(status, enabled)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
        return result;
    }
    const CacheStatusBuffer held = HeldMapAsWritten(sense.GetBuffer(), controller);
    if (Held::Same(status, held)) return result;
    if (sent != nullptr) *sent = true;
    CacheStatusSet set(status);
    ExecuteAndReport(set, transport, result);
    return result;
}

}  // namespace Operations
