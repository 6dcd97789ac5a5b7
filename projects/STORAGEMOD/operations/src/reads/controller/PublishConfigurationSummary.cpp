#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "COMMON/src/ReuseFields.h"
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

const Keyed& EncryptionName() {
    static const Keyed name(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION);
    return name;
}

// What the summary takes of one logical drive or drive, by the device's attribute content
// stamp. A stamp is never given twice and stays while no entry changes, so what was read under
// it holds while the device answers it: while a ConfigurationSummaryKept is open the lookups are
// not made again. Not with an attribute read log open: it must see every lookup.
struct SummaryShare {
    std::uint8_t kind = 0;  // the type's entry in the lists below, 0 for none
    bool encrypted = false;
    bool flag = false;  // a logical drive's accelerator enabled, a drive exposed to the OS
};

using SummaryKept = std::vector<std::pair<std::uint64_t, SummaryShare>>;

const Common::Reuse::Fields<SummaryShare, 3> kShareFields = {{
    Common::Reuse::NumberField<SummaryShare, &SummaryShare::kind>("kind"),
    Common::Reuse::FlagField<SummaryShare, &SummaryShare::encrypted>("encrypted"),
    Common::Reuse::FlagField<SummaryShare, &SummaryShare::flag>("flag"),
}};

struct SummaryKeptOnThread {
    int open = 0;
    // By controller object: a controller made again at a freed one's address meets only stamps
    // it never gave, so it takes nothing that is not its own.
    std::unordered_map<const Core::Device*, SummaryKept> byController;
};

SummaryKeptOnThread& KeptOnThread() {
    thread_local SummaryKeptOnThread kept;
    return kept;
}

class SummaryShares {
public:
    // What was kept for controller, in the order the walks asked, which the next summary mostly
    // asks in again.
    explicit SummaryShares(const Core::Device& controller) {
        SummaryKeptOnThread& onThread = KeptOnThread();
        if (onThread.open == 0 || Core::AttributeReadLog::AnyOpen()) return;
        kept_ = &onThread.byController[&controller];
        last_.swap(*kept_);
        kept_->reserve(last_.size() + 8);
    }
    SummaryShares(const SummaryShares&) = delete;
    SummaryShares& operator=(const SummaryShares&) = delete;

    template <class Read>
    SummaryShare Of(const Core::Device& device, Read read) {
        if (!kept_) return read();
        const std::uint64_t stamp = device.ContentStamp();
        // The next few entries after the last one taken: a device joined or left since shifts
        // the rest by as many.
        for (std::size_t at = next_; at < last_.size() && at < next_ + 4; ++at)
            if (last_[at].first == stamp) {
                next_ = at + 1;
                // Read from the device's entries alone: nothing excuses a difference.
                SummaryShare& share = last_[at].second;
                share = Common::Reuse::Reused(
                    Common::Reuse::Kind::SummaryShare, {},
                    [&] { return device.GetAttributeString(ATTR_NAME_UNIQUE_ID); }, share, read,
                    kShareFields);
                kept_->push_back(last_[at]);
                return share;
            }
        const SummaryShare share = read();
        // Kept only when nothing changed meanwhile (a lookup does not change the entries).
        if (device.ContentStamp() == stamp) kept_->emplace_back(stamp, share);
        return share;
    }

private:
    SummaryKept* kept_ = nullptr;
    SummaryKept last_;
    std::size_t next_ = 0;
};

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

ConfigurationSummaryKept::ConfigurationSummaryKept() {
    ++KeptOnThread().open;
}

ConfigurationSummaryKept::~ConfigurationSummaryKept() {
    SummaryKeptOnThread& onThread = KeptOnThread();
    if (--onThread.open == 0)
        std::unordered_map<const Core::Device*, SummaryKept>().swap(onThread.byController);
}

bool ConfigurationSummaryKept::Open() {
    return KeptOnThread().open > 0;
}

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
    SummaryShares shares(controller);
    // Kinds: 1 no type, 2 data, 3 cache, 4 another type.
    const auto readLogicalDrive = [](const Core::Device& ld) {
        SummaryShare share;
        share.encrypted = EncryptionName().Equals(ld, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
        const Core::AttributeValue* typeValue = logicalDriveType.Find(ld);
        if (typeValue == nullptr) {
            share.kind = 1;
            return share;
        }
        std::string made;
        const std::string_view type = TextOf(*typeValue, made);
        share.kind = type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA    ? 2
                     : type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE ? 3
                                                                   : 4;
        share.flag = accelerator.Equals(ld, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
        return share;
    };
    Schema::EachDeviceOfType(self, ATTR_VALUE_TYPE_LOGICAL_DRIVE, [&](const Core::DevicePtr& ld) {
        const SummaryShare share = shares.Of(*ld, [&] { return readLogicalDrive(*ld); });
        if (share.encrypted)
            for (Core::DevicePtr up = ld->GetParent(); up && up.Get() != self.Get();
                 up = up->GetParent())
                if (!aboveEncrypted.insert(up.Get()).second) break;
        if (share.kind == 1) return;
        if (share.kind == 2) {
            ++dataLds;
            if (share.encrypted) ++encryptedLds;
        } else if (share.kind == 3) {
            ++cacheLds;
        }
        if (share.flag) ++cachedLds;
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
    // Kinds: 1 data, 2 spare, 3 HBA mode, 4 HBA mode pending, 5 unassigned, 6 another; exposed
    // asked only of the kinds it counts for.
    const auto readDrive = [](const Core::Device& drive) {
        SummaryShare share;
        std::string made;
        const std::string_view type = TextOf(drive, driveType, made);
        share.kind = type == ATTR_VALUE_DRIVE_TYPE_DATA               ? 1
                     : type == ATTR_VALUE_DRIVE_TYPE_SPARE            ? 2
                     : type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE         ? 3
                     : type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING ? 4
                     : type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED       ? 5
                                                                      : 6;
        if (share.kind == 4 || share.kind == 5)
            share.flag = exposedToOs.Equals(drive, ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE);
        return share;
    };
    Schema::EachDeviceOfType(
        self, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, [&](const Core::DevicePtr& drive) {
            const SummaryShare share = shares.Of(*drive, [&] { return readDrive(*drive); });
            // The arrays a data drive serves are looked at each time: they are other devices.
            if (share.kind == 1) {
                if (ServesCacheArray(*drive))
                    ++cacheDrives;
                else
                    ++dataDrives;
            } else if (share.kind == 2) {
                ++spares;
            } else if (share.kind == 3) {
                ++hbaMode;
            } else if (share.kind == 4) {
                if (share.flag) ++hbaMode;
            } else if (share.kind == 5) {
                ++unassigned;
                if (share.flag) ++hbaMode;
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
