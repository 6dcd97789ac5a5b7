/*
 * Builds the tree of choices offered for creating a logical drive on an array. GetCapability finds
 * the controller and its RAID levels, and BuildCreateLogicalDriveCapability combines them with the
 * options the array and controller allow. Under each RAID level hang the parity group counts (RAID
 * 50 and 60 only), then stripe sizes, sector counts and volume sizes, with sizes given once in
 * blocks and once in KB. A branch in which no size fits is left out. Nodes are often attached to
 * their parent before they are filled, so the code depends on parent and caller sharing the same
 * node.
 */
#include "CONFIGMOD/operations/src/create/LogicalDriveParameters.h"

#include <algorithm>
#include <functional>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

using LdCap = Common::shared_ptr<Core::Capability>;

// Smallest volume, in blocks, offered with 63 and with 32 sectors; a geometry whose largest size
// falls below its minimum is not offered. With 512-byte blocks they come to 16065 KB and 16320 KB.
constexpr std::uint64_t kLdMin63 = 32130;
constexpr std::uint64_t kLdMin32 = 32640;

// Makes the node that names a parameter; its values are added as children. Closed classes here
// list their values, while open ones also get bounds through LdRange.
LdCap LdClass(const char* name, const char* type, const char* range) {
    return LdCap(new Core::CapabilityClass(Core::AttributeValue(name), Core::AttributeValue(type),
                                           Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                           Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                           Core::AttributeValue(range)));
}

LdCap LdInstance(const std::string& value, bool isDefault = false, bool isCurrent = false) {
    return LdCap(new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

// A closed text class with its instances; the instance at defaultIndex is marked default.
LdCap LdChoice(const char* name, std::initializer_list<const char*> values, int defaultIndex) {
    LdCap choice = LdClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // Positions count from 0, and an index outside the list leaves the choice without a default.
    int index = 0;
    for (const char* value : values)
        choice->ReceiveCapability(LdInstance(value, index++ == defaultIndex));
    return choice;
}

// The maximum comes before the minimum. Both have the same type, so swapped arguments would
// compile and publish a reversed range.
void LdRange(const LdCap& range, std::uint64_t maximum, std::uint64_t minimum) {
    range->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::to_string(maximum)));
    range->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::to_string(minimum)));
}

// Looks at the direct children only; defaults deeper in the tree belong to other parameters.
bool LdHasDefault(const LdCap& parameter) {
    for (auto it = parameter->ChildrenBegin(); it != parameter->ChildrenEnd(); ++it)
        if ((*it)->GetAttributeString(ATTR_NAME_DEFAULT_VALUE) == ATTR_VALUE_DEFAULT_VALUE_TRUE)
            return true;
    return false;
}

// Gives a list a default when none of its values was marked, for instance because the controller's
// default stripe size was filtered out. An existing default is kept, and the early return on an
// empty list also keeps last from being null below.
void LdMarkLastDefault(const LdCap& parameter) {
    if (parameter->ChildCount() == 0 || LdHasDefault(parameter)) return;
    LdCap last;
    for (auto it = parameter->ChildrenBegin(); it != parameter->ChildrenEnd(); ++it) last = *it;
    last->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                       Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
}

bool LdIsOneOf(const std::string& text, std::initializer_list<const char*> values) {
    for (const char* value : values)
        if (text == value) return true;
    return false;
}

// Adds the number of equal volumes to create, and whether the chosen size means the total or each
// volume. Both hang under one sector count, because the limit is worked out from the largest size
// of that geometry.
void PublishLdVolumeCounts(const LdCap& sectors, std::uint64_t largest,
                           const LogicalDriveSizeInputs& in) {
    if (WriteSetCapabilityMask::Zem) return;
    LdCap volumes = LdClass(ATTR_NAME_VOLUMES_TO_CREATE, ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                            ATTR_VALUE_INSTANCE_RANGE_OPEN);
    LdRange(volumes, MostVolumes(largest, in.alignmentBlocks, in.volumeLimit, in.logicalDriveCount),
            1);
    volumes->ReceiveCapability(LdInstance("1", true));
    sectors->ReceiveCapability(volumes);
    sectors->ReceiveCapability(LdChoice(
        ATTR_NAME_USEABLE_BLOCKS_MODIFIER,
        {ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_TOTAL, ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME},
        0));
}

// Enhanced support settles the question whatever the array holds. Plain support also needs an
// array without logical drives whose data drives and spares are all capable.
bool IsRapidParityInitializationAllowed(Schema::Array& array, Core::Device& controller) {
    if (controller.AttributeEquals(ATTR_NAME_ENHANCED_RPI_SUPPORTED,
                                   ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE))
        return true;
    if (!controller.AttributeEquals(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
                                    ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE) ||
        !array.GetLogicalDriveMap().IsEmpty())
        return false;
    // The required flag decides what a missing or empty association means: no data drives refuses,
    // no spares is fine. In a list that has entries, a null handle refuses just like a drive that
    // is not capable.
    auto allCapable = [&array](const char* association, bool required) {
        if (!array.HasAssociation(association)) return !required;
        const auto drives = array.GetAssociation(association);
        if (!drives || drives->DevicesBegin() == drives->DevicesEnd()) return !required;
        for (auto it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it)
            if (!*it || !(*it)->AttributeEquals(ATTR_NAME_RPI_CAPABLE, ATTR_VALUE_RPI_CAPABLE_TRUE))
                return false;
        return true;
    };
    return allCapable(ASSOCIATION_DATA_DRIVE, true) && allCapable(ASSOCIATION_SPARE_DRIVE, false);
}

}  // namespace

// Counts how many smallest 32-sector volumes fit when each must start on an alignment boundary,
// then caps that at the controller's free volume slots. An alignment of 0 is taken as 1, which
// keeps the modulo valid.
std::uint64_t MostVolumes(std::uint64_t largest, std::uint64_t alignmentBlocks,
                          std::uint64_t volumeLimit, std::uint64_t logicalDriveCount) {
    const std::uint64_t a = std::max<std::uint64_t>(alignmentBlocks, 1);
    std::uint64_t count = 0;
    if (kLdMin32 % a != 0) {
        // Rounds the minimum up to the next multiple of the alignment: with 512 blocks, 32640
        // leaves a remainder of 384, so a unit is 32640 + 512 - 384 = 32768.
        const std::uint64_t unit = kLdMin32 + a - kLdMin32 % a;
        count = largest / unit;
        // The last volume needs no padding behind it. With units of 32768, 98200 blocks hold two
        // units and leave 32664, which is enough for a third volume of 32640.
        if (largest - unit * count >= kLdMin32) ++count;
    } else {
        count = largest / kLdMin32;
    }
    // A controller already past its limit offers none rather than a wrapped count.
    const std::uint64_t slots =
        volumeLimit > logicalDriveCount ? volumeLimit - logicalDriveCount : 0;
    return std::min(count, slots);
}

// Fills two parallel trees with the same geometries, one sized in blocks and one in KB. Both are
// replaced with new nodes on entry and gain children together, so they have no children when not
// even the 63-sector minimum fits; the caller tests for that.
void PublishSectorGeometries(std::uint16_t n, std::uint16_t d, const LogicalDriveSizeInputs& in,
                             LdCap& blockTree, LdCap& kbTree) {
    blockTree = LdClass(ATTR_NAME_SECTORS, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    kbTree = LdClass(ATTR_NAME_SECTORS, ATTR_VALUE_INSTANCE_TYPE_STRING,
                     ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const std::uint64_t blockSize = in.blockSize ? in.blockSize : 512;
    const std::uint64_t max63 = Schema::LogicalDrive::ComputeSizeBlocks(
        in.freeBlocks, n, in.sizeStripe, d, 63, in.largeVolumes);
    const std::uint64_t max32 = Schema::LogicalDrive::ComputeSizeBlocks(
        in.freeBlocks, n, in.sizeStripe, d, 32, in.largeVolumes);
    const bool offer63 = max63 >= kLdMin63;
    // 32 sectors are offered only alongside 63, and then become the default. With 63 alone,
    // !offer32 makes that one the default, so a tree that has entries has exactly one.
    const bool offer32 = offer63 && max32 >= kLdMin32;
    struct Geometry {
        const char* sectors;
        bool offered;
        std::uint64_t largest;
        std::uint64_t minimum;
        bool isDefault;
    };
    for (const Geometry& g : {Geometry{"63", offer63, max63, kLdMin63, !offer32},
                              Geometry{"32", offer32, max32, kLdMin32, true}}) {
        if (!g.offered) continue;
        LdCap blocks = LdInstance(g.sectors, g.isDefault);
        blockTree->ReceiveCapability(blocks);
        LdCap useable = LdClass(ATTR_NAME_USEABLE_BLOCKS, ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                                ATTR_VALUE_INSTANCE_RANGE_OPEN);
        LdRange(useable, g.largest, g.minimum);
        useable->ReceiveCapability(LdInstance(std::to_string(g.largest), true));
        blocks->ReceiveCapability(useable);
        PublishLdVolumeCounts(blocks, g.largest, in);

        LdCap kb = LdInstance(g.sectors, g.isDefault);
        kbTree->ReceiveCapability(kb);
        LdCap size = LdClass(ATTR_NAME_VOLUME_SIZE_KB, ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                             ATTR_VALUE_INSTANCE_RANGE_OPEN);
        // Multiplying before dividing matters, since 512 / 1024 would be 0. The result rounds
        // down: 32641 blocks of 512 bytes give 16320 KB, so the KB size never exceeds the size in
        // blocks.
        const std::uint64_t largestKb = blockSize * g.largest / 1024;
        LdRange(size, largestKb, blockSize * g.minimum / 1024);
        size->ReceiveCapability(LdInstance(std::to_string(largestKb), true));
        kb->ReceiveCapability(size);
    }
}

// Keeps those of the controller's levels that this array's drive count, free space and stripe
// limits can carry. Without a controller or its level list the class comes back empty, which the
// caller takes as no volume possible.
LdCap PublishRaidLevels(Schema::Array& array, Common::shared_ptr<Core::Device> controller,
                        LdCap controllerRaid) {
    LdCap raid =
        LdClass(ATTR_NAME_RAID, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    if (!controllerRaid || !controller) return raid;
    const auto n = static_cast<std::uint16_t>(array.GetDataDriveMap().CountSetBits());
    LogicalDriveSizeInputs in;
    in.blockSize =
        Common::StringToUInt16(array.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    // Must come before the divisions by the block size below, which a missing or unreadable
    // attribute would turn into divisions by zero.
    if (in.blockSize == 0) in.blockSize = 512;
    in.freeBlocks = static_cast<std::uint64_t>(
        Common::ParseInt64Value(array.GetAttributeString(ATTR_NAME_FREE_BLOCKS)));
    // The attribute is in bytes and the size inputs need blocks: 262144 bytes at 512 bytes a block
    // give 512. Anything below one block becomes 1.
    in.alignmentBlocks = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(
            Common::ParseInt64Value(array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE))) /
            in.blockSize,
        1);
    auto* arrayController = dynamic_cast<Schema::ArrayController*>(controller.Get());
    in.largeVolumes = arrayController && arrayController->IsLargeVolumeSupported();
    in.sizeStripe = Schema::ArrayController::GetMaxStripeSizeKB(controller);
    in.volumeLimit = static_cast<std::uint64_t>(
        Common::ParseInt64Value(controller->GetAttributeString(ATTR_NAME_MAX_LOGICAL_VOLUMES)));
    in.logicalDriveCount = static_cast<std::uint64_t>(
        Common::ParseInt64Value(controller->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT)));

    const std::string interface = array.GetAttributeString(ATTR_NAME_INTERFACE);
    // The NVMe stripe limit counts only when the controller states one and the array's drives are
    // NVMe; otherwise nvmeMax is read but not used.
    const bool nvme =
        controller->HasAttribute(ATTR_NAME_NVME_MAX_STRIPSIZE_KB) &&
        LdIsOneOf(interface, {ATTR_VALUE_INTERFACE_NVME_HDD, ATTR_VALUE_INTERFACE_NVME_HDD_4K,
                              ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_INTERFACE_NVME_SSD_4K});
    const std::uint64_t nvmeMax = static_cast<std::uint64_t>(
        Common::ParseInt64Value(controller->GetAttributeString(ATTR_NAME_NVME_MAX_STRIPSIZE_KB)));
    // Presence is kept apart from the value, so that a controller stating no full-stripe limit is
    // not treated as having a limit of 0.
    const bool safeLimit = controller->HasAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB);
    const std::uint64_t safeMax = static_cast<std::uint64_t>(Common::ParseInt64Value(
        controller->GetAttributeString(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB)));
    // Depends on the array and controller but not on the level, so it is settled once before the
    // loop.
    const bool rpi = IsRapidParityInitializationAllowed(array, *controller);
    const bool allRaidRpi = arrayController && arrayController->IsAllRaidRpiSupported();

    for (auto levelIt = controllerRaid->ChildrenBegin(); levelIt != controllerRaid->ChildrenEnd();
         ++levelIt) {
        const std::string level = (*levelIt)->GetAttributeString(ATTR_NAME_RAID);
        const LdCap stripes = (*levelIt)->FindCapability(ATTR_NAME_STRIPE_SIZE_KB);
        if (level.empty() || !stripes) continue;
        const bool grouped = LdIsOneOf(level, {ATTR_VALUE_RAID_50, ATTR_VALUE_RAID_60});
        const bool parity =
            LdIsOneOf(level, {ATTR_VALUE_RAID_5, ATTR_VALUE_RAID_50, ATTR_VALUE_RAID_51,
                              ATTR_VALUE_RAID_6, ATTR_VALUE_RAID_60, ATTR_VALUE_RAID_61});
        const bool mirrorOrPlain =
            LdIsOneOf(level, {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_10,
                              ATTR_VALUE_RAID_1E, ATTR_VALUE_RAID_1TVL, ATTR_VALUE_RAID_10TVL});
        LdCap levelInstance, countClass;
        const std::uint16_t firstK = grouped ? 2 : 0;
        // Grouped levels try each parity group count from 2 up to one below the number of data
        // drives, and no further than 254; 12 drives try 2 to 11. Other levels run the body
        // exactly once, with k at 0.
        for (std::uint16_t k = firstK; grouped ? (k < n && k < 255) : k == 0; ++k) {
            std::uint16_t d = 0;
            // A layout with no data drive (or a wrapped count) has no size to offer.
            if (!ValidateRaidDriveCount(level, n, k, d) || d == 0 || d > n) continue;

            LdCap blockStripes = LdClass(ATTR_NAME_STRIPE_SIZE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                         ATTR_VALUE_INSTANCE_RANGE_CLOSED);
            LdCap kbStripes = LdClass(ATTR_NAME_STRIPE_SIZE_KB, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                      ATTR_VALUE_INSTANCE_RANGE_CLOSED);
            for (auto s = stripes->ChildrenBegin(); s != stripes->ChildrenEnd(); ++s) {
                const std::uint64_t kb = static_cast<std::uint64_t>(
                    Common::ParseInt64Value((*s)->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB)));
                if (kb == 0) continue;
                bool offered = true;
                // The limit is on the full stripe, so the stripe size is multiplied by the group's
                // width: a width of 8 at 256 KB is compared as 2048 KB. RAID 0 and the mirrored
                // levels listed above are exempt.
                if (safeLimit && !mirrorOrPlain)
                    offered = RaidGroupWidth(n, level, k) * kb <= safeMax;
                // For NVMe arrays this comparison alone decides, replacing the full-stripe result.
                if (nvme) offered = kb <= nvmeMax;
                if (!offered) continue;
                LdCap blockTree, kbTree;
                PublishSectorGeometries(n, d, in, blockTree, kbTree);
                // Not even the smallest volume fits this layout. Testing one tree is enough,
                // because both are filled in step.
                if (blockTree->ChildCount() == 0) continue;
                // The mere presence of the attribute marks the controller's default; its value is
                // not looked at.
                const bool isDefault = (*s)->HasAttribute(ATTR_NAME_DEFAULT_VALUE);
                // The same stripe in blocks: 256 KB is 512 blocks of 512 bytes, or 64 blocks of
                // 4096.
                LdCap blockInstance =
                    LdInstance(std::to_string(static_cast<std::uint32_t>(kb * 1024 / in.blockSize)),
                               isDefault);
                // No KB default is set here on NVMe, because MarkDefaultStripeSize is called for
                // that list once it is complete.
                LdCap kbInstance =
                    LdInstance(std::to_string(static_cast<std::uint32_t>(kb)), isDefault && !nvme);
                blockInstance->ReceiveCapability(blockTree);
                kbInstance->ReceiveCapability(kbTree);
                blockStripes->ReceiveCapability(blockInstance);
                kbStripes->ReceiveCapability(kbInstance);
            }
            // Skipping here, before the level instance is made, keeps a level without any usable
            // stripe out of the tree.
            if (blockStripes->ChildCount() == 0) continue;

            // Still null until a layout of this level proves usable. Grouped levels then reuse the
            // one instance for each further group count, and the level-wide options below are
            // added a single time.
            const bool firstPass = !levelInstance;
            if (grouped) {
                if (firstPass) {
                    levelInstance = LdInstance(level);
                    countClass =
                        LdClass(ATTR_NAME_PARITY_GROUP_COUNT, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                ATTR_VALUE_INSTANCE_RANGE_CLOSED);
                    levelInstance->ReceiveCapability(countClass);
                    raid->ReceiveCapability(levelInstance);
                }
                // The first usable count is the default, which need not be 2 when smaller counts
                // were rejected.
                LdCap count = LdInstance(std::to_string(k), firstPass);
                count->ReceiveCapability(blockStripes);
                count->ReceiveCapability(kbStripes);
                countClass->ReceiveCapability(count);
            } else {
                levelInstance = LdInstance(level);
                levelInstance->ReceiveCapability(blockStripes);
                levelInstance->ReceiveCapability(kbStripes);
                raid->ReceiveCapability(levelInstance);
            }
            LdMarkLastDefault(blockStripes);
            if (nvme)
                Schema::Array::MarkDefaultStripeSize(controller, array, kbStripes);
            else
                LdMarkLastDefault(kbStripes);
            // The options below belong to the level, not to a group count; without this check RAID
            // 50 would get them again for each further count.
            if (!firstPass) continue;
            // Rapid initialization is normally for parity levels; a controller supporting it for
            // all RAID levels extends it to the others.
            if (rpi && (parity || allRaidRpi))
                levelInstance->ReceiveCapability(
                    LdChoice(ATTR_NAME_PARITY_INITIALIZATION_METHOD,
                             {ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT,
                              ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID},
                             0));
            if (parity && WriteSetCapabilityMask::ExperimentalFeaturesEnabled) {
                levelInstance->ReceiveCapability(
                    LdChoice(ATTR_NAME_PARITY_DISTRIBUTION,
                             {ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC,
                              ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC,
                              ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC,
                              ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC},
                             0));
                // The default, every 16 stripes, is also what ParityShiftCode falls back to, so
                // leaving the option out and taking the default give the same code.
                levelInstance->ReceiveCapability(LdChoice(
                    ATTR_NAME_PARITY_SHIFT,
                    {ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE, ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES,
                     ATTR_VALUE_PARITY_SHIFT_NEVER},
                    1));
            }
        }
    }
    return raid;
}

namespace {

// Returns false only when the callback stopped the walk. A missing association, an empty one and
// null handles all count as nothing to object to, so callers needing at least one drive must check
// that themselves.
bool LdEachDrive(Core::Device& array, const char* association,
                 const std::function<bool(Core::Device&)>& keepGoing) {
    if (!array.HasAssociation(association)) return true;
    const auto drives = array.GetAssociation(association);
    if (!drives) return true;
    for (auto it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it)
        if (*it && !keepGoing(**it)) return false;
    return true;
}

}  // namespace

// Offers plaintext volumes only where encryption is on, mixed volumes are allowed and one-button
// mode is off. What else is asked depends on whether a login is already in force.
void PublishEncryptionOptions(Common::shared_ptr<Core::Device> controller,
                              Schema::ArrayController& controllerObject, const LdCap& root) {
    if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE) ||
        !controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED) ||
        !controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED))
        return;
    Encryption engine(&controllerObject);
    // The default is FALSE, so a plaintext volume has to be asked for explicitly.
    const LdCap plaintext = LdChoice(ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME,
                                     {ATTR_VALUE_ENCRYPTION_CREATE_PLAINTEXT_VOLUME_TRUE,
                                      ATTR_VALUE_ENCRYPTION_CREATE_PLAINTEXT_VOLUME_FALSE},
                                     1);
    if (engine.IsLoggedIn() && engine.IsLoginCurrent()) {
        // A current login speaks for the caller: no password is asked, but its role must allow
        // plaintext volumes.
        if (engine.LoggedInRoleHasPermission(kPlaintextVolumePermission))
            root->ReceiveCapability(plaintext);
        // Returns whether or not the role was allowed: a current login without the permission gets
        // no option at all, rather than a password prompt.
        return;
    }
    // Relies on TRUE being first in the list above. Role and password hang under that value, so
    // they apply only when plaintext is chosen; reordering the list would attach them to FALSE.
    const LdCap plaintextTrue = *plaintext->ChildrenBegin();
    if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET))
        plaintextTrue->ReceiveCapability(
            LdChoice(ATTR_NAME_ENCRYPTION_MYROLE,
                     {ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, ATTR_VALUE_ENCRYPTION_MYROLE_USER}, 0));
    LdCap password = LdClass(ATTR_NAME_ENCRYPTION_PASSWORD, ATTR_VALUE_INSTANCE_TYPE_STRING,
                             ATTR_VALUE_INSTANCE_RANGE_OPEN);
    LdRange(password, 16, 8);
    password->ReceiveCapability(LdInstance(""));
    plaintextTrue->ReceiveCapability(password);
    root->ReceiveCapability(plaintext);
}

// Needs an array without volumes and one of the listed SSD interfaces, besides the controller's
// support. A null controller means no.
bool IsOverprovisioningOptimizationAllowed(Schema::Array& array,
                                           Common::shared_ptr<Core::Device> controller) {
    if (!array.GetLogicalDriveMap().IsEmpty()) return false;
    if (!LdIsOneOf(array.GetAttributeString(ATTR_NAME_INTERFACE),
                   {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_SATA_SSD,
                    ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_INTERFACE_NVME_SSD_4K}))
        return false;
    return controller &&
           controller->IsAttributeTrue(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED);
}

// The same flag marks the default and the current value, so exactly one of the two instances
// carries both.
void PublishOverprovisioningOption(bool offer, bool enabledByDefault, const LdCap& root) {
    if (!offer) return;
    LdCap option = LdClass(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED,
                           ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    option->ReceiveCapability(LdInstance(ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE,
                                         enabledByDefault, enabledByDefault));
    option->ReceiveCapability(LdInstance(ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_FALSE,
                                         !enabledByDefault, !enabledByDefault));
    root->ReceiveCapability(option);
}

// Offers the cache switch, enabled by default, when the controller reports cache operations. Two
// firmware families also qualify through a total cache size other than the text "0". An array on
// the accelerated I/O path is refused in either case.
void PublishArrayAcceleratorOption(Core::Device& array, Core::Device& controller,
                                   const LdCap& root) {
    bool cache = controller.IsAttributeTrue(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED);
    if (LdIsOneOf(controller.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY),
                  {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN,
                   ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER}) &&
        controller.GetAttributeString(ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC) != "0")
        cache = true;
    if (!cache || array.AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                                        ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH))
        return;
    root->ReceiveCapability(
        LdChoice(ATTR_NAME_ARRAY_ACCELERATOR,
                 {ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED}, 0));
}

// A drive with no owning controller is judged by its own attributes; a controller that is found
// must have managed encryption enabled. One refusal flag is enough to reject the drive, and it
// must also be Opal or Enterprise.
bool IsDriveManagedSEDCapable(Common::shared_ptr<Core::Device> drive) {
    if (!drive) return false;
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(drive);
    if (controller && !controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        return false;
    if (!drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED)) return false;
    for (const char* refusal :
         {ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED, ATTR_NAME_DRIVE_MANAGED_SED_IS_LOCKED_OUT,
          ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE,
          ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED})
        if (drive->IsAttributeTrue(refusal)) return false;
    return drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL) ||
           drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE);
}

void PublishManagedSEDOption(const LdCap& root, Common::shared_ptr<Core::Device> controller,
                             Common::shared_ptr<Core::Device> array) {
    if (!controller || !array ||
        !controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED))
        return;
    // Opal and Enterprise drives are never mixed in one encrypted array.
    std::size_t opal = 0, enterprise = 0;
    // The counts are captured by reference and carry over from the data drives to the spares. Four
    // Opal data drives followed by one Enterprise spare give 4 and 1, which stops the walk.
    const auto eligible = [&](Core::Device& drive) {
        if (!IsDriveManagedSEDCapable(drive.GetSelf())) return false;
        if (drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL)) ++opal;
        if (drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE)) ++enterprise;
        return opal == 0 || enterprise == 0;
    };
    if (!LdEachDrive(*array, ASSOCIATION_DATA_DRIVE, eligible) ||
        !LdEachDrive(*array, ASSOCIATION_SPARE_DRIVE, eligible))
        return;
    // Encryption can be chosen only before the array holds its first volume, and not while the
    // controller waits for its master key.
    if (!Schema::FindLogicalDrives(array).Empty() ||
        controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY))
        return;
    root->ReceiveCapability(LdChoice(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE,
                                     {ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE,
                                      ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_FALSE},
                                     0));
}

// Puts the whole tree together. When no RAID level fits, the level-dependent options are left out,
// but the general ones and the managed encryption choice can still appear.
LdCap BuildCreateLogicalDriveCapability(Schema::Array& array,
                                        Common::shared_ptr<Core::Device> controller,
                                        LdCap controllerRaid) {
    LdCap root(new Core::Capability());
    if (!WriteSetCapabilityMask::Zem) {
        root->ReceiveCapability(LdChoice(ATTR_NAME_AUTO_REENUMERATE, {"YES", "NO"}, 1));
        root->ReceiveCapability(
            LdChoice(ATTR_NAME_VOLUME_VISIBLE,
                     {ATTR_VALUE_VOLUME_VISIBLE_TRUE, ATTR_VALUE_VOLUME_VISIBLE_FALSE}, 0));
    }
    const bool overprovisioning = IsOverprovisioningOptimizationAllowed(array, controller);
    const LdCap raid = PublishRaidLevels(array, controller, controllerRaid);
    if (raid->ChildCount() != 0) {
        if (auto* controllerObject = dynamic_cast<Schema::ArrayController*>(controller.Get()))
            PublishEncryptionOptions(controller, *controllerObject, root);
        root->ReceiveCapability(raid);
        // The last level listed becomes the default, so the controller's order decides which one
        // that is. PublishRaidLevels marks no level itself, which keeps this default the only one.
        LdCap last;
        for (auto it = raid->ChildrenBegin(); it != raid->ChildrenEnd(); ++it) last = *it;
        last->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                           Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
        PublishOverprovisioningOption(overprovisioning, false, root);
        // Dereferencing the controller is valid here because PublishRaidLevels returns an empty
        // class for a null one, and this branch needs at least one level.
        PublishArrayAcceleratorOption(array, *controller, root);
        LdCap name = LdClass(ATTR_NAME_LOGICAL_DRIVE_NAME, ATTR_VALUE_INSTANCE_TYPE_STRING,
                             ATTR_VALUE_INSTANCE_RANGE_OPEN);
        // The upper bound of 64 matches the length at which LabelFor cuts a name.
        LdRange(name, 64, 0);
        name->ReceiveCapability(LdInstance("", true, true));
        root->ReceiveCapability(name);
    }
    PublishManagedSEDOption(root, controller, array.GetSelf());
    return root;
}

Common::shared_ptr<Core::Capability> WriteCreateLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    auto* array = dynamic_cast<Schema::Array*>(device.Get());
    if (!array || !controller || !dynamic_cast<Schema::ArrayController*>(controller.Get()))
        return LdCap(new Core::Capability());
    // Stays null when the controller lacks the read operation or that operation yields no levels;
    // the tree is then built without RAID choices.
    LdCap controllerRaid;
    if (const auto info = controller->GetOperation(OPERATION_READ_ARRAY_CONTROLLER_INFO))
        if (const auto levels = info->GetCapability(controller))
            controllerRaid = levels->FindCapability(ATTR_NAME_RAID);
    return BuildCreateLogicalDriveCapability(*array, controller, controllerRaid);
}

}  // namespace Operations
