// OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE (TransformOperations.h): a logical drive changes its RAID
// level, stripe size and parity-group count in place on the drives its array already has. The
// capability offers only the combinations that keep the present size, fit the transformation
// memory and the controller's stripe limits; the body refuses anything else before planning.
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using MigrateCapability = Common::shared_ptr<Core::Capability>;
using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

MigrateCapability MigrateClass(const char* name) {
    return MigrateCapability(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

MigrateCapability MigrateInstance(const std::string& value, bool isDefault, bool isCurrent) {
    return MigrateCapability(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

bool IsDefaultMarked(const Core::Capability& node) {
    return node.AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

// The last instance becomes the default when none is.
MigrateCapability DefaultToLast(const MigrateCapability& choices) {
    MigrateCapability last, marked;
    for (auto it = choices->ChildrenBegin(); it != choices->ChildrenEnd(); ++it) {
        last = *it;
        if (IsDefaultMarked(**it)) marked = *it;
    }
    if (!marked && last)
        last->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                           Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
    return marked;
}

bool HasNoStripeLimit(const std::string& level) {
    return level == ATTR_VALUE_RAID_0 || level == ATTR_VALUE_RAID_1 ||
           level == ATTR_VALUE_RAID_10 || level == ATTR_VALUE_RAID_1E ||
           level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL;
}

bool IsNvmeInterface(const std::string& interface) {
    return interface == ATTR_VALUE_INTERFACE_NVME_HDD ||
           interface == ATTR_VALUE_INTERFACE_NVME_HDD_4K ||
           interface == ATTR_VALUE_INTERFACE_NVME_SSD ||
           interface == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
}

// The levels the controller offers, each with its stripe sizes (ATTR_NAME_STRIPE_SIZE_KB).
MigrateCapability ControllerLevels(const Core::DevicePtr& controller) {
    if (!controller ||
        !controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return MigrateCapability();
    const auto info = controller->GetOperation(OPERATION_READ_ARRAY_CONTROLLER_INFO);
    const auto capability = info ? info->GetCapability(controller) : MigrateCapability();
    return capability ? capability->FindCapability(ATTR_NAME_RAID) : capability;
}

// What one capability build reads once from the logical drive, its array and controller.
struct MigrateInputs {
    Core::DevicePtr drive, array, controller;
    Schema::ArrayController* schemaController = nullptr;
    Schema::LogicalDrive* schemaDrive = nullptr;
    std::uint16_t n = 0;
    std::uint16_t blockSize = 0;
    std::uint64_t available = 0;
    std::uint64_t usable = 0;
    std::string level, stripeText;
    std::uint8_t groups = 0, sectors = 0;
    bool nvme = false;
    bool skipRaid0 = false;
};

bool ReadMigrateInputs(const Core::DevicePtr& drive, MigrateInputs& in) {
    in.drive = drive;
    in.array = drive ? Schema::FindOwningArray(drive) : Core::DevicePtr();
    in.controller = drive ? Schema::FindOwningController(drive) : Core::DevicePtr();
    auto* schemaArray = dynamic_cast<Schema::Array*>(in.array.Get());
    in.schemaDrive = dynamic_cast<Schema::LogicalDrive*>(drive.Get());
    if (!schemaArray || !in.controller || !in.schemaDrive) return false;
    in.schemaController = dynamic_cast<Schema::ArrayController*>(in.controller.Get());
    in.n = static_cast<std::uint16_t>(schemaArray->GetDataDriveMap().CountSetBits());
    in.blockSize = in.array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    const std::int64_t freeBlocks =
        Common::ParseInt64Value(in.array->GetAttributeString(ATTR_NAME_FREE_BLOCKS));
    in.available = drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) +
                   static_cast<std::uint64_t>(freeBlocks > 0 ? freeBlocks : 0);
    in.usable = drive->GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    in.level = drive->GetAttributeString(ATTR_NAME_RAID);
    in.stripeText = drive->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB);
    in.groups =
        static_cast<std::uint8_t>(drive->GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT));
    in.sectors = static_cast<std::uint8_t>(drive->GetAttributeAsUInt16(ATTR_NAME_SECTORS));
    in.nvme = in.controller->HasAttribute(ATTR_NAME_NVME_MAX_STRIPSIZE_KB) &&
              IsNvmeInterface(in.array->GetAttributeString(ATTR_NAME_INTERFACE));
    // RAID 0 cannot take roaming spares back unless predictive spare rebuild is on.
    in.skipRaid0 = in.controller->IsAttributeTrue(ATTR_NAME_ROAMING_SPARES_SUPPORTED) &&
                   schemaArray->GetSpareRebuildMode() == 1 &&
                   !in.controller->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                                   ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    // Without a block size no stripe converts to blocks: nothing is offered.
    return in.available != 0 && in.blockSize != 0;
}

// Whether a stripe of k KiB (s blocks) suits level on d data drives in g groups.
bool StripeFits(MigrateInputs& in, const std::string& level, std::uint16_t g, std::uint16_t d,
                std::uint16_t k, std::uint16_t s) {
    if (!in.schemaController) return false;
    const std::uint64_t size = Schema::LogicalDrive::ComputeSizeBlocks(
        in.available, in.n, s, d, in.sectors, in.schemaController->IsLargeVolumeSupported());
    if (size < in.usable) return false;
    if (d == 0 || in.available < in.usable / d * in.n) return false;
    if (!in.schemaDrive->FitsTransformationCache(in.n, level, g, k)) return false;
    if (in.nvme && k > in.controller->GetAttributeAsUInt16(ATTR_NAME_NVME_MAX_STRIPSIZE_KB))
        return false;
    if (in.controller->HasAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB) &&
        !HasNoStripeLimit(level) &&
        std::uint64_t{k} * RaidGroupWidth(in.n, level, g) >
            in.controller->GetAttributeAsUInt64(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB))
        return false;
    return true;
}

// One level with one group count: adds it to levels when some stripe size passes.
void OfferMigrateTry(MigrateInputs& in, const Core::Capability& controllerLevel,
                     const std::string& level, std::uint16_t g, const MigrateCapability& levels,
                     MigrateCapability& levelInstance, MigrateCapability& groupClass) {
    std::uint16_t d = 0;
    if (!ValidateRaidDriveCount(level, in.n, g, d)) return;
    const bool grouped = level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
    const bool currentLevel = level == in.level;
    const MigrateCapability blocks = MigrateClass(ATTR_NAME_STRIPE_SIZE);
    const MigrateCapability kilobytes = MigrateClass(ATTR_NAME_STRIPE_SIZE_KB);
    const auto offered = controllerLevel.FindCapability(ATTR_NAME_STRIPE_SIZE_KB);
    if (!offered) return;
    for (auto it = offered->ChildrenBegin(); it != offered->ChildrenEnd(); ++it) {
        const std::string text = (*it)->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB);
        const auto k = static_cast<std::uint16_t>(Common::ParseUInt64Value(text));
        const auto s = static_cast<std::uint16_t>(std::uint32_t{k} * 1024 / in.blockSize);
        if (!StripeFits(in, level, g, d, k, s)) continue;
        const bool isDefault = IsDefaultMarked(**it);
        const bool isCurrent = currentLevel && text == in.stripeText;
        Core::CapabilitySubscriber::AddCapability(
            blocks, MigrateInstance(std::to_string(s), isDefault, isCurrent));
        Core::CapabilitySubscriber::AddCapability(
            kilobytes, MigrateInstance(std::to_string(k), isDefault, isCurrent));
    }
    if (blocks->ChildCount() == 0) return;
    DefaultToLast(blocks);
    const MigrateCapability kbDefault = DefaultToLast(kilobytes);
    if (in.nvme) {
        // The KiB default of NVMe arrays follows the array's own rule.
        if (kbDefault) kbDefault->RemoveAttribute(ATTR_NAME_DEFAULT_VALUE);
        if (auto* schemaArray = dynamic_cast<Schema::Array*>(in.array.Get()))
            Schema::Array::MarkDefaultStripeSize(in.controller, *schemaArray, kilobytes);
    }
    const bool firstTry = !levelInstance;
    if (firstTry) levelInstance = MigrateInstance(level, false, currentLevel);
    if (grouped) {
        const bool firstCount = !groupClass;
        if (firstCount) groupClass = MigrateClass(ATTR_NAME_PARITY_GROUP_COUNT);
        const MigrateCapability count =
            MigrateInstance(std::to_string(g), firstCount, currentLevel && g == in.groups);
        Core::CapabilitySubscriber::AddCapability(count, blocks);
        Core::CapabilitySubscriber::AddCapability(count, kilobytes);
        Core::CapabilitySubscriber::AddCapability(groupClass, count);
        if (firstCount) Core::CapabilitySubscriber::AddCapability(levelInstance, groupClass);
    } else {
        Core::CapabilitySubscriber::AddCapability(levelInstance, blocks);
        Core::CapabilitySubscriber::AddCapability(levelInstance, kilobytes);
    }
    // Once per level: a grouped level holds every count that passed.
    if (firstTry) Core::CapabilitySubscriber::AddCapability(levels, levelInstance);
}

// The offered level instance of the capability for level (and its group count), or null.
MigrateCapability OfferedChoice(const MigrateCapability& capability, const std::string& level,
                                std::uint16_t groups) {
    const auto levels = capability->FindCapability(ATTR_NAME_RAID);
    MigrateCapability choice = levels ? levels->FindInstanceByValue(level) : levels;
    if (!choice || !(level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60)) return choice;
    const auto counts = choice->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT);
    return counts ? counts->FindInstanceByValue(std::to_string(groups)) : counts;
}

class WriteMigrateLogicalDriveFilter : public Core::Filter {
public:
    explicit WriteMigrateLogicalDriveFilter(const WriteMigrateLogicalDrive* operation)
        : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr drive) override {
        Core::FilterReturn answer;
        Chain(answer, FilterIsDataLogicalDevice(false), drive);
        Chain(answer, FilterIsNotCaching(), drive);
        Chain(answer, FilterControllerStatus(), drive);
        Chain(answer, FilterOFAStatus(1), drive);
        Chain(answer, FilterTransformationCapable(), drive);
        Chain(answer, FilterCacheStatus(false), drive);
        if (!answer.IsAvailable()) return answer;
        const Core::DevicePtr array = Schema::FindOwningArray(drive);
        if (!array) {
            ConfigFilterShape::FailMissingDevice(answer, "No array above the logical drive");
            return answer;
        }
        for (const auto& ld : Schema::FindLogicalDrives(array)) {
            if (ld->IsAttributeTrue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM);
                answer.SetUnavailableComment(
                    "The array has a logical volume with a stripe size too large to transform");
                return answer;
            }
        }
        if (!ArrayAllowsLogicalDriveChange(answer, array, drive)) return answer;
        Chain(answer, FilterArrayLDStatus(), array);
        if (!answer.IsAvailable()) return answer;
        const auto capability =
            const_cast<WriteMigrateLogicalDrive*>(operation_)->GetCapability(drive);
        if (!capability || capability->ChildCount() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE);
        return answer;
    }

private:
    const WriteMigrateLogicalDrive* operation_;
};

// The drive already has the level, parity groups and stripe (blocks) asked for, and the parity
// settings given, if any, are its own.
bool KeepsMigrationLayout(const Schema::LogicalDrive& drive, const Core::DeviceOperation& request,
                          const std::string& level, std::uint8_t groups, std::int64_t stripe) {
    const auto same = [&](const char* name) {
        return !request.HasAttribute(name) ||
               request.GetAttributeString(name) == drive.GetAttributeString(name);
    };
    const std::uint8_t currentGroups =
        drive.HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
            ? static_cast<std::uint8_t>(drive.GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT))
            : 0;
    return drive.AttributeEquals(ATTR_NAME_RAID, level) && groups == currentGroups &&
           stripe == drive.GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE) &&
           same(ATTR_NAME_PARITY_DISTRIBUTION) && same(ATTR_NAME_PARITY_SHIFT);
}

}  // namespace

WriteMigrateLogicalDrive::WriteMigrateLogicalDrive() : Core::DeviceOperation(7) {}
WriteMigrateLogicalDrive::~WriteMigrateLogicalDrive() = default;

Common::shared_ptr<Core::Filter> WriteMigrateLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteMigrateLogicalDriveFilter(this));
}

Common::shared_ptr<Core::Capability> WriteMigrateLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> drive) {
    MigrateCapability root(new Core::Capability());
    MigrateInputs in;
    if (!ReadMigrateInputs(drive, in)) return root;
    const MigrateCapability candidates = ControllerLevels(in.controller);
    if (!candidates) return root;
    const MigrateCapability levels = MigrateClass(ATTR_NAME_RAID);
    for (auto it = candidates->ChildrenBegin(); it != candidates->ChildrenEnd(); ++it) {
        const std::string level = (*it)->GetAttributeString(ATTR_NAME_RAID);
        if (level == ATTR_VALUE_RAID_0 && in.skipRaid0) continue;
        const bool grouped = level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
        MigrateCapability levelInstance, groupClass;
        if (!grouped) {
            OfferMigrateTry(in, **it, level, 0, levels, levelInstance, groupClass);
            continue;
        }
        for (std::uint16_t g = 2; g < in.n && g < 255; ++g)
            OfferMigrateTry(in, **it, level, g, levels, levelInstance, groupClass);
    }
    if (levels->ChildCount() == 0) return root;
    Core::CapabilitySubscriber::AddCapability(root, levels);
    // A drive whose own level the controller does not list gets no level proposed: the user
    // chooses one.
    if (!levels->FindInstanceByValue(in.level)) return root;
    MigrateCapability last;
    for (auto it = levels->ChildrenBegin(); it != levels->ChildrenEnd(); ++it) last = *it;
    last->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                       Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
    return root;
}

Core::OperationReturn WriteMigrateLogicalDrive::visit(Schema::LogicalDrive& drive) {
    const Core::DevicePtr self = drive.GetSelf();
    const Core::DevicePtr array = Schema::FindOwningArray(self);
    const bool secured = drive.IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
    const std::uint16_t blockSize =
        array ? array->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE) : 0;
    const std::string level = GetAttributeString(ATTR_NAME_RAID);
    std::uint8_t groups = HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
                              ? GetAttributeAsUInt8(ATTR_NAME_PARITY_GROUP_COUNT)
                              : 0;
    std::int64_t stripe = HasAttribute(ATTR_NAME_STRIPE_SIZE)
                              ? Common::ParseInt64Value(GetAttributeString(ATTR_NAME_STRIPE_SIZE))
                              : 0;
    if (HasAttribute(ATTR_NAME_STRIPE_SIZE_KB)) {
        // Without a block size no stripe converts to blocks.
        if (blockSize == 0) return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_STRIPE_SIZE_KB);
        stripe = static_cast<std::uint32_t>(
            Common::ParseInt64Value(GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB)) * 1024 /
            blockSize);
    }
    if (!array) return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_RAID);
    if (level.empty()) {
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_RAID);
        return result;
    }
    // The drive's own level, with its groups and stripe where none is given, asks for nothing,
    // whether or not the controller lists that level among those it migrates to.
    if (level == drive.GetAttributeString(ATTR_NAME_RAID) &&
        KeepsMigrationLayout(
            drive, *this, level,
            HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
                ? groups
                : static_cast<std::uint8_t>(
                      drive.GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT)),
            HasAttribute(ATTR_NAME_STRIPE_SIZE) || HasAttribute(ATTR_NAME_STRIPE_SIZE_KB)
                ? stripe
                : drive.GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE)))
        return Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_MIGRATE");
    // The plan divides by the data-drive count and the stripe: only an offered level and stripe
    // size reach it.
    const MigrateCapability capability = GetCapability(self);
    const bool grouped = level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
    // A grouped level without a count, or no stripe at all, takes the offered default.
    if (grouped && !HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)) {
        const auto levels = capability->FindCapability(ATTR_NAME_RAID);
        const auto instance = levels ? levels->FindInstanceByValue(level) : levels;
        const auto counts =
            instance ? instance->FindCapability(ATTR_NAME_PARITY_GROUP_COUNT) : instance;
        if (counts)
            groups = static_cast<std::uint8_t>(Common::ParseUInt64Value(
                counts->GetDefaultValueText(ATTR_NAME_PARITY_GROUP_COUNT)));
    }
    const MigrateCapability choice = OfferedChoice(capability, level, groups);
    if (!choice) {
        return Core::OperationReturn::ArgumentInvalid(
            grouped && HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT) ? ATTR_NAME_PARITY_GROUP_COUNT
                                                                  : ATTR_NAME_RAID);
    }
    const auto stripes = choice->FindCapability(ATTR_NAME_STRIPE_SIZE);
    if (stripes && !HasAttribute(ATTR_NAME_STRIPE_SIZE) && !HasAttribute(ATTR_NAME_STRIPE_SIZE_KB))
        stripe = Common::ParseInt64Value(stripes->GetDefaultValueText(ATTR_NAME_STRIPE_SIZE));
    if (stripe <= 0 || stripe > 0xFFFF || !stripes ||
        !stripes->FindInstanceByValue(std::to_string(stripe)))
        return Core::OperationReturn::ArgumentInvalid(HasAttribute(ATTR_NAME_STRIPE_SIZE_KB)
                                                          ? ATTR_NAME_STRIPE_SIZE_KB
                                                          : ATTR_NAME_STRIPE_SIZE);
    if (KeepsMigrationLayout(drive, *this, level, groups, stripe))
        return Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_MIGRATE");
    std::string distribution, shift;
    if (!(level == ATTR_VALUE_RAID_0 || level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10 ||
          level == ATTR_VALUE_RAID_1E)) {
        distribution = HasAttribute(ATTR_NAME_PARITY_DISTRIBUTION)
                           ? GetAttributeString(ATTR_NAME_PARITY_DISTRIBUTION)
                           : drive.GetAttributeString(ATTR_NAME_PARITY_DISTRIBUTION);
        shift = HasAttribute(ATTR_NAME_PARITY_SHIFT)
                    ? GetAttributeString(ATTR_NAME_PARITY_SHIFT)
                    : drive.GetAttributeString(ATTR_NAME_PARITY_SHIFT);
    }
    VirtualArray::Lease plan(array);
    plan->MigrateLogicalDrive(Schema::GetDriveNumber(drive), level, groups,
                              static_cast<std::uint16_t>(stripe), shift, distribution);
    if (!plan->AnyChanged()) return Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_MIGRATE");
    Core::OperationReturn result = plan->ApplyConfiguration(false, secured);
    SayTransformationStarted(result, STR_NOTE_MIGRATION_STARTED);
    return result;
}

}  // namespace Operations
