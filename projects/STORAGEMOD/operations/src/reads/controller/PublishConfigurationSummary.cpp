#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

void Count(Schema::ArrayController& controller, const char* name, std::uint16_t count) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        controller, Core::Attribute(name, Core::AttributeValue(Common::UInt16ToString(count))));
}

// A name looked up on every drive or logical drive, with its key made once.
struct Keyed {
    explicit Keyed(const char* n) : name(n), key(Core::AttributeNameKey(n)) {}
    bool Equals(const Core::Device& device, std::string_view text) const {
        return device.AttributeEquals(name, key, text);
    }
    const Core::AttributeValue* Find(const Core::Device& device) const {
        return device.FindAttribute(name, key);
    }
    std::string_view name;
    std::uint64_t key;
};

// The attribute's text as GetAttributeString gives it, read in place when the value holds one
// (made, else, holds the text): the counts below ask it of every drive.
std::string_view TextOf(const Core::AttributeValue& value, std::string& made) {
    if (const std::string* held = value.Get<std::string>()) return *held;
    made = value.ToString();
    return made;
}

std::string_view TextOf(const Core::Device& device, const Keyed& name, std::string& made) {
    const Core::AttributeValue* value = name.Find(device);
    return value == nullptr ? std::string_view() : TextOf(*value, made);
}

const Keyed& ArrayType() {
    static const Keyed name(ATTR_NAME_ARRAY_TYPE);
    return name;
}

bool IsEncrypted(const Core::DevicePtr& ld) {
    static const Keyed name(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION);
    return name.Equals(*ld, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
}

// A data drive serves a cache array when one of the arrays it is associated with is one.
bool ServesCacheArray(Core::Device& drive) {
    static const std::string name(ASSOCIATION_DATA_DRIVE);
    const Common::shared_ptr<Core::DeviceAssociation> association = drive.GetAssociation(name);
    if (!association) return false;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it && ArrayType().Equals(**it, ATTR_VALUE_ARRAY_TYPE_CACHE)) return true;
    return false;
}

}  // namespace

void PublishConfigurationSummary(Schema::ArrayController& controller) {
    for (const char* name :
         {ATTR_NAME_ARRAY_COUNT, ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT,
          ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT, ATTR_NAME_CACHE_ARRAY_COUNT,
          ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT,
          ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT,
          ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT,
          ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT})
        controller.RemoveAttribute(name);

    std::uint16_t arrays = 0, dataLds = 0, cachedLds = 0, cacheArrays = 0, cacheLds = 0,
                  encryptedLds = 0, dataDrives = 0, cacheDrives = 0, spares = 0, unassigned = 0,
                  hbaMode = 0, encryptionDrives = 0;
    const Core::DevicePtr self = controller.GetSelf();

    // One look at each logical drive: its counts, and the devices above an encrypted one (an
    // array among them holds one), taken from the one listing of the controller's logical
    // drives, not a search below each array.
    std::unordered_set<const Core::Device*> aboveEncrypted;
    static const Keyed logicalDriveType(ATTR_NAME_LOGICAL_DRIVE_TYPE);
    static const Keyed accelerator(ATTR_NAME_ARRAY_ACCELERATOR);
    Schema::EachDeviceOfType(self, ATTR_VALUE_TYPE_LOGICAL_DRIVE, [&](const Core::DevicePtr& ld) {
        const bool encrypted = IsEncrypted(ld);
        if (encrypted)
            for (Core::DevicePtr up = ld->GetParent(); up && up.Get() != self.Get();
                 up = up->GetParent())
                if (!aboveEncrypted.insert(up.Get()).second) break;
        const Core::AttributeValue* typeValue = logicalDriveType.Find(*ld);
        if (typeValue == nullptr) return;
        std::string made;
        const std::string_view type = TextOf(*typeValue, made);
        if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA) {
            ++dataLds;
            if (encrypted) ++encryptedLds;
        } else if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE) {
            ++cacheLds;
        }
        if (accelerator.Equals(*ld, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED)) ++cachedLds;
    });

    Schema::EachDeviceOfType(self, ATTR_VALUE_TYPE_ARRAY, [&](const Core::DevicePtr& device) {
        ++arrays;
        if (ArrayType().Equals(*device, ATTR_VALUE_ARRAY_TYPE_CACHE)) ++cacheArrays;
        if (aboveEncrypted.empty()) return;
        auto* array = dynamic_cast<Schema::Array*>(device.Get());
        if (!array || aboveEncrypted.count(device.Get()) == 0) return;
        encryptionDrives =
            static_cast<std::uint16_t>(encryptionDrives + array->GetDataDriveMap().CountSetBits());
    });

    Count(controller, ATTR_NAME_ARRAY_COUNT, arrays);
    Count(controller, ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, dataLds);
    Count(controller, ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT, cachedLds);
    Count(controller, ATTR_NAME_CACHE_ARRAY_COUNT, cacheArrays);
    Count(controller, ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, cacheLds);
    Count(controller, ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, encryptedLds);

    controller.RemoveAttribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR);
    if (cacheArrays > 1)
        Core::AttributeSubscriber::SetAttributeUnlessEmpty(
            controller,
            Core::Attribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR,
                            Core::AttributeValue(ATTR_VALUE_CACHE_ARRAY_COUNT_ERROR_TRUE)));

    static const Keyed driveType(ATTR_NAME_DRIVE_TYPE);
    static const Keyed exposedToOs(ATTR_NAME_DRIVE_EXPOSED_TO_OS);
    Schema::EachDeviceOfType(
        self, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, [&](const Core::DevicePtr& drive) {
            std::string made;
            const std::string_view type = TextOf(*drive, driveType, made);
            // Asked only of the types it counts for.
            const auto exposed = [&drive] {
                return exposedToOs.Equals(*drive, ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE);
            };
            if (type == ATTR_VALUE_DRIVE_TYPE_DATA) {
                if (ServesCacheArray(*drive))
                    ++cacheDrives;
                else
                    ++dataDrives;
            } else if (type == ATTR_VALUE_DRIVE_TYPE_SPARE) {
                ++spares;
            } else if (type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE) {
                ++hbaMode;
            } else if (type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING) {
                if (exposed()) ++hbaMode;
            } else if (type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED) {
                ++unassigned;
                if (exposed()) ++hbaMode;
            }
        });
    Count(controller, ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, dataDrives);
    Count(controller, ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, cacheDrives);
    Count(controller, ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT, spares);
    Count(controller, ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, unassigned);
    Count(controller, ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT, hbaMode);
    if (controller.AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                   ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Count(controller, ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, encryptionDrives);

    // SSD caching that runs write-back without a battery behind it.
    controller.RemoveAttribute(ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING);
    if (!controller.AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                    ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED) ||
        controller.AttributeEquals(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK) ||
        !controller.AttributeEquals(ATTR_NAME_SSD_CACHING_SUPPORTED,
                                    ATTR_VALUE_SSD_CACHING_SUPPORTED_TRUE) ||
        controller.GetAttributeString(ATTR_NAME_SSD_CACHING_VERSION) == "1")
        return;
    bool writeback = false;
    Schema::EachDeviceOfType(self, ATTR_VALUE_TYPE_LOGICAL_DRIVE, [&](const Core::DevicePtr& ld) {
        writeback = writeback || ld->AttributeEquals(ATTR_NAME_CACHE_WRITE_POLICY,
                                                     ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK);
    });
    if (writeback)
        Core::AttributeSubscriber::SetAttributeUnlessEmpty(
            controller,
            Core::Attribute(ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING,
                            Core::AttributeValue(ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE)));
}

}  // namespace Operations
