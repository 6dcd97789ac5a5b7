#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

using Handle = Common::shared_ptr<Core::Device>;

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
std::string_view TextOf(const Core::Device& device, const Keyed& name, std::string& made) {
    const Core::AttributeValue* value = name.Find(device);
    if (value == nullptr) return {};
    if (const std::string* held = value->Get<std::string>()) return *held;
    made = value->ToString();
    return made;
}

const Keyed& ArrayType() {
    static const Keyed name(ATTR_NAME_ARRAY_TYPE);
    return name;
}

bool IsEncrypted(const Handle& ld) {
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
    const Handle self = controller.GetSelf();
    const std::vector<Handle> logicalDrives =
        Schema::DevicesOfType(self, ATTR_VALUE_TYPE_LOGICAL_DRIVE);

    // The devices above an encrypted logical drive: an array among them holds one. Taken from the
    // one listing of the controller's logical drives, not a search below each array. Each drive's
    // encryption is asked once, for the counts below too.
    std::vector<bool> encrypted(logicalDrives.size());
    std::unordered_set<const Core::Device*> aboveEncrypted;
    for (std::size_t i = 0; i < logicalDrives.size(); ++i) {
        const Handle& ld = logicalDrives[i];
        encrypted[i] = IsEncrypted(ld);
        if (!encrypted[i]) continue;
        for (Handle up = ld->GetParent(); up && up.Get() != self.Get(); up = up->GetParent())
            if (!aboveEncrypted.insert(up.Get()).second) break;
    }

    for (const Handle& device : Schema::DevicesOfType(self, ATTR_VALUE_TYPE_ARRAY)) {
        ++arrays;
        if (ArrayType().Equals(*device, ATTR_VALUE_ARRAY_TYPE_CACHE)) ++cacheArrays;
        auto* array = dynamic_cast<Schema::Array*>(device.Get());
        if (!array || aboveEncrypted.count(device.Get()) == 0) continue;
        encryptionDrives =
            static_cast<std::uint16_t>(encryptionDrives + array->GetDataDriveMap().CountSetBits());
    }

    static const Keyed logicalDriveType(ATTR_NAME_LOGICAL_DRIVE_TYPE);
    static const Keyed accelerator(ATTR_NAME_ARRAY_ACCELERATOR);
    for (std::size_t i = 0; i < logicalDrives.size(); ++i) {
        const Handle& ld = logicalDrives[i];
        if (logicalDriveType.Find(*ld) == nullptr) continue;
        std::string made;
        const std::string_view type = TextOf(*ld, logicalDriveType, made);
        if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA) {
            ++dataLds;
            if (encrypted[i]) ++encryptedLds;
        } else if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE) {
            ++cacheLds;
        }
        if (accelerator.Equals(*ld, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED)) ++cachedLds;
    }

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
    for (const Handle& drive : Schema::DevicesOfType(self, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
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
    }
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
    for (const Handle& ld : logicalDrives) {
        if (!ld->AttributeEquals(ATTR_NAME_CACHE_WRITE_POLICY,
                                 ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK))
            continue;
        Core::AttributeSubscriber::SetAttributeUnlessEmpty(
            controller,
            Core::Attribute(ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING,
                            Core::AttributeValue(ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE)));
        break;
    }
}

}  // namespace Operations
