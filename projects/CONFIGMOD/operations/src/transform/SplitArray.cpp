// OPERATION_WRITE_SPLIT_ARRAY and OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP
// (TransformOperations.h): every logical drive of a mirrored array is split with the join/split
// command (5Eh, bBreakUpFlags 1); the chosen drive of each mirror pair (two of each group of
// three copies) stays with the logical drive, the other half becomes a new logical drive under the
// lowest free number. A backup's half is always hidden, then marked as a split-mirror backup with
// the run's time stamp and labelled. The chosen drives are checked against the mirror classes the
// controller's pair tables give before anything is sent.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/transform/MirrorSupport.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/PairedDriveGroups.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

// Mirror-group numbers a pair table may name for three copies.
constexpr std::uint16_t kSplitGroupNumbers = 96;

// The class's values are drive unique ids. The cardinality decides how many may be picked:
// BuildMirrorPairCapability passes single for one drive of two, BuildMirrorGroupCapability passes
// multiple for its groups of three.
TransformCapability NewSplitDriveClass(const char* cardinality) {
    return TransformCapability(new Core::CapabilityClass(
        Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE), Core::AttributeValue(cardinality),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

// Levels whose pair table names one partner per drive. BuildSplitChoices sends everything but the
// three-copy levels to the pair builder, so the filter has to turn down other levels first.
bool IsTwoWayLevel(const std::string& level) {
    return level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10;
}

// Levels whose pair table gives a mirror-group number instead of a partner. A level added here
// also moves the array to BuildMirrorGroupCapability, which reads the same entries in that other
// sense.
bool IsThreeWayLevel(const std::string& level) {
    return level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL;
}

// A spare that is too small does not stand in the way: the split sends an empty spare map, so no
// spare is carried over by the command.
bool ArrayStatusUsable(const Core::Device& array) {
    return array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
           array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL);
}

// Room for one new logical drive per logical drive of the array.
bool SplitRoomLeft(const Core::DevicePtr& controller, std::uint64_t drives) {
    // A controller that is not a BMICDevice gives a maximum of 0, so any array with a logical
    // drive is refused.
    const auto* transport = dynamic_cast<const BMICDevice*>(controller.Get());
    const std::uint64_t maximum = transport ? transport->GetMaxLogicalDrives() : 0;
    // A missing count is taken as one above the maximum, which makes the comparison below fail
    // even for zero drives: an unknown count means no room.
    const std::uint64_t count = controller->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT)
                                    ? Common::ParseUInt64Value(controller->GetAttributeString(
                                          ATTR_NAME_LOGICAL_DRIVE_COUNT))
                                    : maximum + 1;
    // With a maximum of 64 and 62 drives present, an array of two logical drives just fits (64 <=
    // 64), while one of three does not.
    return count + drives <= maximum;
}

// The per-logical-drive steps both filters share (status, levels, volatile keys); the backup's
// carry comments.
void CheckSplitLogicalDrives(Core::FilterReturn& answer, const TransformDeviceList& drives,
                             bool backup) {
    // Both flags gather over the whole array, so a mix is noticed at the first drive whose level
    // differs in copy count from an earlier one. RAID 1 beside RAID 10 is no mix, since both set
    // twoWay.
    bool twoWay = false, threeWay = false;
    for (const auto& ld : drives) {
        if (!answer.IsAvailable()) return;
        if (!ld->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
                 backup ? "The array status is not OK - ATTR_NAME_STATUS != OK" : nullptr);
            return;
        }
        // The backup tests the keys of each drive before its level, the plain split only after all
        // drives have passed status and level. A lone drive with volatile keys and an unsuitable
        // level is therefore reported for its keys by the backup and for its level by the plain
        // split.
        if (backup && !CheckSplitVolatileKeys(answer, *ld)) return;
        // A drive without a RAID attribute passes this step unjudged and sets neither flag.
        if (ld->HasAttribute(ATTR_NAME_RAID)) {
            const std::string level = ld->GetAttributeString(ATTR_NAME_RAID);
            twoWay = twoWay || IsTwoWayLevel(level);
            threeWay = threeWay || IsThreeWayLevel(level);
            if (!IsTwoWayLevel(level) && !IsThreeWayLevel(level)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_1_OR_RAID_10,
                     backup ? "The logical drive in this array is not RAID1 or RAID10" : nullptr);
                return;
            }
            if (twoWay && threeWay) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MIXED_RAID_LEVELS,
                     backup ? "The array contains both RAID10 and RAID10TVL volumes" : nullptr);
                return;
            }
        }
    }
    // The backup has already tested the keys in the loop above. The plain split reaches its own
    // key pass only when no drive failed there, because each failure returns.
    if (backup) return;
    for (const auto& ld : drives)
        if (!CheckSplitVolatileKeys(answer, *ld)) return;
}

}  // namespace

// Returns false exactly when it has put a failure into answer; on true the answer is untouched, so
// callers can simply stop on false.
bool CheckSplitVolatileKeys(Core::FilterReturn& answer, const Core::Device& ld) {
    if (ld.IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_VOLUMES_ARE_VOLATILE,
             "Cannot split an array if it has logical volumes with volatile keys enabled");
        return false;
    }
    // A drive that does not report a key operation status counts as having none in progress. Any
    // reported value other than the no-op one blocks the split.
    if (ld.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS) &&
        !ld.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
                            ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING,
             "Volatile key operations are in progress");
        return false;
    }
    return true;
}

// Rollback support is looked at first, and only then does the split-mirror filter decide, its
// answer replacing the one prepared here. A null array leaves controller null and ends in the
// rollback reason.
Core::FilterReturn FilterMirrorBackupAndRollbackSupported::Apply(Core::DevicePtr array) {
    Core::FilterReturn answer;
    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED);
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (controller && controller->IsAttributeTrue(ATTR_NAME_IS_ROLLBACK_SUPPORTED))
        answer = FilterSplitMirrorSupported().Apply(controller);
    else
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ROLLBACK_NOT_SUPPORTED);
    return answer;
}

namespace {

// The split's filter; with backup set, the split-mirror backup's (its checks and comments).
class WriteSplitArrayFilter : public Core::Filter {
public:
    // The operation is kept as a plain pointer because Apply asks it for its capability; it must
    // outlive the filter.
    WriteSplitArrayFilter(WriteSplitArray* operation, bool backup)
        : operation_(operation), backup_(backup) {}

    // Runs from general to specific: controller and array state, then the logical drives, then the
    // pair tables. The returns between the stages matter, since later stages rely on the earlier
    // ones, for example on levels being uniform before a table is interpreted.
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
            return answer;
        }
        // On a controller with encryption support the plain split is refused outright and the
        // comment points to the backup command, which skips this test.
        if (!backup_ && controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SUPPORTED))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED,
                 "Use the new split-mirror backup command");
        Chain(answer, FilterIsDataLogicalDevice(), array);
        Chain(answer, FilterIsNotCaching(), array);
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        if (backup_) {
            Chain(answer, FilterMirrorBackupAndRollbackSupported(), array);
        } else {
            Chain(answer, FilterSplitMirrorSupported(), array);
            // The plain split is offered only while the Offline flag is set. The backup has no
            // such condition.
            if (answer.IsAvailable() && !WriteSetCapabilityMask::Offline)
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED);
        }
        if (!answer.IsAvailable()) return answer;
        if (!ArrayStatusUsable(*array))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK,
                 backup_ ? "The array status is not OK - ATTR_NAME_STATUS != OK or "
                           "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL"
                         : nullptr);
        // An initializing array also fails ArrayStatusUsable, as its status is neither of the two
        // accepted there. Both tests run before the return below, the more specific reason coming
        // last.
        if (array->AttributeEquals(ATTR_NAME_STATUS,
                                   ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE,
                 backup_ ? "The array status is Initializing - ATTR_NAME_STATUS = "
                           "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE"
                         : nullptr);
        if (!answer.IsAvailable()) return answer;
        const TransformDeviceList drives = Schema::FindLogicalDrives(array);
        // Each branch needs a new logical drive number for every existing one. The backup settles
        // an empty array first and asks for room only after the drives have passed; the plain
        // split asks for room and emptiness before it looks at the drives.
        if (backup_) {
            if (drives.Empty()) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED,
                     "The array logical drive count is 0");
                return answer;
            }
            CheckSplitLogicalDrives(answer, drives, true);
            if (answer.IsAvailable() && !SplitRoomLeft(controller, drives.Size()))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED,
                     "The maximum number or logical drives for this controller has been reached");
            Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
        } else {
            if (!SplitRoomLeft(controller, drives.Size()))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED);
            if (drives.Empty()) Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED);
            if (answer.IsAvailable()) CheckSplitLogicalDrives(answer, drives, false);
        }
        if (!answer.IsAvailable()) return answer;
        // Kept for last because it reads a pair table for every logical drive. A reason set on the
        // capability's root means the tables gave no usable choice, and it becomes the filter's
        // own reason.
        const TransformCapability capability = operation_->GetCapability(array);
        if (capability && capability->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            Fail(answer, capability->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
        return answer;
    }

private:
    WriteSplitArray* operation_;
    bool backup_;
};

// Adds no checks of its own; it only fixes the backup flag to true, which selects the other order,
// comments and rollback test in the base class.
class WriteCreateSplitMirrorBackupFilter final : public WriteSplitArrayFilter {
public:
    explicit WriteCreateSplitMirrorBackupFilter(WriteCreateSplitMirrorBackup* operation)
        : WriteSplitArrayFilter(operation, true) {}
};

}  // namespace

// ---- WriteSplitArray ----

WriteSplitArray::WriteSplitArray() : Core::DeviceOperation(7) {}
WriteSplitArray::~WriteSplitArray() = default;

// The const_cast is needed because this method is const while the filter stores a non-const
// pointer for calling GetCapability.
Common::shared_ptr<Core::Filter> WriteSplitArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new WriteSplitArrayFilter(const_cast<WriteSplitArray*>(this), false));
}

// Translates a drive number from a pair table into the unique id that choices are made by. An
// empty string stands for no controller or no drive of that number below it.
std::string WriteSplitArray::FindPhysicalDriveUniqueId(const Core::DevicePtr& controller,
                                                       std::uint16_t index) {
    if (!controller) return std::string();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DEVICE_NUMBER,
                        Core::AttributeValue(Common::UInt16ToString(index)));
    const Core::DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    return drive ? drive->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string();
}

// Takes the partner of each data drive from the first logical drive's table and requires the later
// ones to agree, because one choice of drives serves the whole array. With data drives 0 to 3 and
// entries 0->2 and 1->3 it offers the pairs {0,2} and {1,3}. Returns true only if all tables agree
// and at least one pair had both drives found.
bool WriteSplitArray::BuildMirrorPairCapability(const PhysicalDriveMap& dataDrives,
                                                const TransformDeviceList& lds,
                                                const Core::DevicePtr& controller,
                                                const TransformCapability& root) {
    bool match = true, found = false, first = true;
    std::map<std::uint16_t, std::uint16_t> partners;
    // Pairs wait here until the last table has agreed, so a mismatch leaves root without any
    // choices.
    std::vector<TransformCapability> pending;
    const std::uint64_t capacity = dataDrives.BitCapacity();
    for (auto ld = lds.Begin(); ld != lds.End() && match; ++ld) {
        auto* drive = dynamic_cast<Schema::LogicalDrive*>(ld->Get());
        PairedDriveTable table;
        if (!drive || !table.Read(*drive)) {
            match = false;
            break;
        }
        // Each logical drive needs a fresh copy, since the loop clears bits as it pairs drives
        // off.
        PhysicalDriveMap remaining = PhysicalDriveMap::CopyFrom(dataDrives);
        for (std::uint64_t j = 0; j < capacity && match; ++j) {
            if (!remaining.IsBitSet(j)) continue;
            std::uint16_t p = 0;
            // A drive whose entry lies outside the reply cannot be paired.
            if (!table.Entry(j, p)) {
                match = false;
                break;
            }
            // Clearing both halves makes each pair come up once, from the drive met first;
            // otherwise its partner would offer the same pair again.
            remaining.ClearBit(j);
            // An entry may name a number beyond the map, so it is checked before it is used as a
            // bit index.
            if (p < capacity) remaining.ClearBit(p);
            const auto index = static_cast<std::uint16_t>(j);
            if (first) {
                // Recorded before the ids are looked up, so later tables are compared even for a
                // pair that is left out because a drive was not found.
                partners[index] = p;
                const std::string primary = FindPhysicalDriveUniqueId(controller, index);
                const std::string partner = FindPhysicalDriveUniqueId(controller, p);
                if (primary.empty() || partner.empty()) continue;
                found = true;
                // Exactly one drive of the pair is to be chosen; the drive met first is the one
                // whose instance gets the true flag.
                const TransformCapability pair = NewSplitDriveClass(ATTR_VALUE_CARDINALITY_SINGLE);
                Core::CapabilitySubscriber::AddCapability(
                    pair, NewTransformInstance(primary, true, false));
                Core::CapabilitySubscriber::AddCapability(
                    pair, NewTransformInstance(partner, false, false));
                pending.push_back(pair);
            } else {
                const auto recorded = partners.find(index);
                match = p == (recorded == partners.end() ? 0 : recorded->second);
            }
        }
        first = false;
    }
    if (match && found)
        for (const auto& pair : pending) Core::CapabilitySubscriber::AddCapability(root, pair);
    return match && found;
}

// Here a table entry is a group number, and drives with the same number hold copies of the same
// data. Entries 0,1,0,1,0,1 for drives 0 to 5 give group 0 = {0,2,4} and group 1 = {1,3,5}. As
// with pairs, later logical drives must repeat the first one's grouping, and root is filled only
// after all agree.
bool WriteSplitArray::BuildMirrorGroupCapability(const PhysicalDriveMap& dataDrives,
                                                 const TransformDeviceList& lds,
                                                 const Core::DevicePtr& controller,
                                                 const TransformCapability& root) {
    bool match = true, found = false, first = true;
    std::array<std::vector<std::uint16_t>, kSplitGroupNumbers> groups;
    std::uint64_t members = 0;
    const std::uint64_t capacity = dataDrives.BitCapacity();
    for (auto ld = lds.Begin(); ld != lds.End() && match; ++ld) {
        auto* drive = dynamic_cast<Schema::LogicalDrive*>(ld->Get());
        PairedDriveTable table;
        if (!drive || !table.Read(*drive)) {
            match = false;
            break;
        }
        for (std::uint64_t u = 0; u < capacity && match; ++u) {
            if (!dataDrives.IsBitSet(u)) continue;
            std::uint16_t g = 0;
            if (!table.Entry(u, g)) {
                match = false;
                break;
            }
            found = true;
            // Keeps g a valid index into groups. Such a drive is neither recorded nor counted in
            // members, and is not compared for later logical drives.
            if (g >= kSplitGroupNumbers) continue;
            const auto index = static_cast<std::uint16_t>(u);
            if (first) {
                groups[g].push_back(index);
                ++members;
            } else {
                // Only membership counts, not the position within the group.
                match = std::find(groups[g].begin(), groups[g].end(), index) != groups[g].end();
            }
        }
        first = false;
    }
    if (!(match && found)) return false;
    // Six recorded drives make two classes, taken from group numbers 0 and 1. The second bound
    // keeps k inside the array.
    for (std::uint64_t k = 0; k < members / 3 && k < kSplitGroupNumbers; ++k) {
        const TransformCapability group = NewSplitDriveClass(ATTR_VALUE_CARDINALITY_MULTIPLE);
        Core::CapabilitySubscriber::AddCapability(root, group);
        // At most three drives are offered per group, the first two with the true flag, matching
        // the two copies that stay with the logical drive.
        for (std::size_t m = 0; m < groups[k].size() && m < 3; ++m)
            Core::CapabilitySubscriber::AddCapability(
                group, NewTransformInstance(FindPhysicalDriveUniqueId(controller, groups[k][m]),
                                            m < 2, false));
    }
    return true;
}

// Shared by both capabilities and by the run, so what is offered and what is accepted come from
// the same tables. False means there is nothing to choose from, and root has then received no
// choices.
bool WriteSplitArray::BuildSplitChoices(const Core::DevicePtr& array,
                                        const TransformCapability& root) {
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    if (!schemaArray) return false;
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    const TransformDeviceList lds = Schema::FindLogicalDrives(array);
    const PhysicalDriveMap data = PhysicalDriveMap::CopyFrom(schemaArray->GetDataDriveMap());
    // The first logical drive's level speaks for the whole array, which holds because the filters
    // refuse a mix of two-way and three-way levels. An empty array goes to the pair builder, which
    // finds nothing and returns false.
    const bool triple =
        !lds.Empty() && IsThreeWayLevel((*lds.Begin())->GetAttributeString(ATTR_NAME_RAID));
    if (data.BitCapacity() == 0) return false;
    return triple ? BuildMirrorGroupCapability(data, lds, controller, root)
                  : BuildMirrorPairCapability(data, lds, controller, root);
}

// When the tables give no choices, the root carries only a reason, which WriteSplitArrayFilter
// turns into its answer. Otherwise it holds the drive classes followed by the hide choice.
Common::shared_ptr<Core::Capability> WriteSplitArray::GetCapability(Core::DevicePtr array) {
    TransformCapability root(new Core::Capability());
    if (!BuildSplitChoices(array, root)) {
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_MIRROR_DRIVE_PAIRS_DO_NOT_MATCH));
        return root;
    }
    // Exactly one of the two hide values gets the true flag: not hiding when Offline is set,
    // hiding when it is not.
    const bool offline = WriteSetCapabilityMask::Offline;
    const TransformCapability hide = NewTransformTypeClass(ATTR_NAME_HIDE_BACKUP_VOLUME);
    Core::CapabilitySubscriber::AddCapability(
        hide, NewTransformInstance(ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE, offline, false));
    Core::CapabilitySubscriber::AddCapability(
        hide, NewTransformInstance(ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE, !offline, false));
    Core::CapabilitySubscriber::AddCapability(root, hide);
    return root;
}

// Checks the chosen drives once, then splits the logical drives one by one with the same drive
// map. The first failure ends the run; logical drives split before it stay split, as nothing here
// joins them again.
Core::OperationReturn WriteSplitArray::SplitLogicalDrives(Schema::Array& array, bool backup) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = array.GetSelf();
    const Core::DevicePtr controller = Schema::FindOwningController(self);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);

    // Only drives the pair tables offer, one choice per pair (all but one per group of three):
    // any other map would take drives of both halves or of another array.
    TransformCapability choices(new Core::Capability());
    // Built anew from the current tables. If that fails, choices stays empty and the chosen ids
    // are checked against no choices at all.
    BuildSplitChoices(self, choices);
    const Common::list<std::string> ids = ChosenDriveIds(*this);
    if (!ChosenDrivesFitCapability(ids, choices, result)) return result;
    PhysicalDriveMap chosen(*transport);
    // Turns the ids into a bitmap by device number, the form the configuration takes. An id with
    // no drive or no number ends the run here, before any command is sent.
    for (const std::string& id : ids) {
        const Core::DevicePtr drive = FindDeviceById(controller, id);
        if (!drive || !drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            return result;
        }
        chosen.SetBit(drive->GetAttributeAsUInt16(ATTR_NAME_DEVICE_NUMBER));
    }
    const PhysicalDriveMap noSpares(*transport);
    // Read once and carried through the loop, where each new half draws its number from it.
    LogicalDriveMap used = UsedLogicalDriveNumbers(*transport, controller);
    const bool hide =
        backup || AttributeEquals(ATTR_NAME_HIDE_BACKUP_VOLUME, ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE);
    // Made before the loop, so every half of one backup bears the same stamp.
    std::uint32_t stamp = 0;
    MakeBackupTimestamp(stamp);

    const LogicalDriveMap& numbers = array.GetLogicalDriveMap();
    // The success test in the condition also catches a failed labelling, which has no break of its
    // own at the end of the body.
    for (std::uint64_t i = 0; i < numbers.BitCapacity() && result.IsSuccess(); ++i) {
        if (!numbers.IsBitSet(i)) continue;
        const auto source = static_cast<std::uint16_t>(i);
        MirrorConfig config;
        // The source's current configuration is the starting point, so fields not changed below go
        // back as they were read.
        if (!SenseMirrorConfig(*transport, source, config, result)) break;
        const std::uint64_t taken = TakeFreeLogicalDriveNumber(used);
        // A number at or past the map's capacity means none is free.
        if (taken >= used.BitCapacity()) {
            result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
            break;
        }
        const auto number = static_cast<std::uint16_t>(taken);
        PutConfigField<"wOtherVolumeDriveNumber">(config, number);
        if (hide) PutConfigBits(config, HiddenFlagField(), kHiddenFromHost, true);
        // The old mode is read before it is overwritten: 6 is sent as 2, every other mode as 0.
        PutConfigField<"wFaultToleranceMode">(
            config, GetConfigField<"wFaultToleranceMode">(config) == 6 ? 2 : 0);
        // Count and map both come from chosen, so they agree. Two pairs give 2 drives; two groups
        // of three, with two chosen from each, give 4.
        PutConfigField<"wAssignedDrives">(config, chosen.CountSetBits());
        if (!PutAssignedDrives(*transport, config, chosen) ||
            !PutAssignedSpares(*transport, config, noSpares)) {
            result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
            break;
        }
        PutConfigField<"bBreakUpFlags">(config, 1);
        PutConfigField<"dwOtherVolumeSignature">(config, MakeConfigTimestamp(number));
        // This command is addressed to the source's number; the new half's number travels inside
        // the configuration.
        if (!SendJoinSplit(*transport, source, config, result)) break;
        // An unhidden half needs nothing more. Only plain splits get here, because a backup sets
        // hide.
        if (!hide) continue;
        MirrorConfig split;
        // The new half's configuration is read from the controller under its own number, because
        // config still holds the fields prepared for the source.
        if (!SenseMirrorConfig(*transport, number, split, result)) break;
        if (backup) {
            // The map goes back at the controller's place; the template prepares the fields
            // that locate it.
            const PhysicalDriveMap drives = AssignedDrives(*transport, split);
            if (!PutAssignedDrives(*transport, split, drives)) {
                result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
                break;
            }
            PutConfigBits(split, BackupMarkField(), kSplitMirrorBackup, true);
            PutConfigField<"dwKVTScratchPadBackupTimestamp">(split, stamp);
        }
        // Sends the half's own configuration back, after the backup fields have been set in it, so
        // mark and stamp arrive together.
        if (!SendMirrorConfig(controller, *transport, number, split, result)) break;
        // Labels count from one while drive numbers count from zero: number 2 becomes "Logical
        // Drive 3".
        if (backup)
            LabelLogicalDrive(*transport, number, "Logical Drive " + std::to_string(number + 1),
                              result);
    }
    return result;
}

Core::OperationReturn WriteSplitArray::visit(Schema::Array& array) {
    return SplitLogicalDrives(array, false);
}

// ---- WriteCreateSplitMirrorBackup ----

WriteCreateSplitMirrorBackup::WriteCreateSplitMirrorBackup() : WriteSplitArray() {}
WriteCreateSplitMirrorBackup::~WriteCreateSplitMirrorBackup() = default;

Common::shared_ptr<Core::Filter> WriteCreateSplitMirrorBackup::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new WriteCreateSplitMirrorBackupFilter(const_cast<WriteCreateSplitMirrorBackup*>(this)));
}

// Offers the drive choices alone, without a hide class, because the run hides a backup's half
// whatever the settings say.
Common::shared_ptr<Core::Capability> WriteCreateSplitMirrorBackup::GetCapability(
    Core::DevicePtr array) {
    TransformCapability root(new Core::Capability());
    if (!BuildSplitChoices(array, root))
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_MIRROR_DRIVE_PAIRS_DO_NOT_MATCH));
    return root;
}

Core::OperationReturn WriteCreateSplitMirrorBackup::visit(Schema::Array& array) {
    return SplitLogicalDrives(array, true);
}

}  // namespace Operations
