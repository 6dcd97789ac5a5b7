#include "STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ReuseFields.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/RereadState.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/DriveMapFields.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/SubtreeText.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Operations {

namespace {

constexpr std::uint8_t kPdTapeKind = 1;  // physical-device table: devices not listed as disks
constexpr std::uint64_t kPdTransformationUnderWay = 0x02;  // bConfigurationFlags
constexpr std::uint8_t kDirectAccess = 0x00;
constexpr std::uint8_t kZonedBlock = 0x14;

constexpr auto kPdAssignedDrives = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wAssignedDrives">;
constexpr auto kPdConfigurationFlags =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bConfigurationFlags">;

// The maps of one pass, all laid out for the controller.
struct PassMaps {
    explicit PassMaps(const BMICDevice& t)
        : enclosure(t),
          data(t),
          spare(t),
          activeSpare(t),
          preTransformation(t),
          arrayData(t),
          arraySpare(t),
          unassigned(t),
          transient(t),
          unsupported(t) {}
    PhysicalDriveMap enclosure, data, spare, activeSpare, preTransformation, arrayData, arraySpare,
        unassigned, transient, unsupported;
};

// The boxes' installed drives: boxes 0, 1, ... until bEnclosureCount answered, 15 at most.
void CollectBoxDrives(BMICDevice& transport, const IdentifyData& identify, DriveMap& map) {
    const auto count =
        ReplyNumber(identify, CatalogueField<"IDENTIFY_CONTROLLER", "bEnclosureCount">());
    std::uint64_t found = 0;
    for (std::uint8_t i = 0; i < kMaxBoxCount && found < count; ++i) {
        SenseControllerCommand<SenseBusParametersTrait> probe(i);
        if (!probe.Execute(transport)) continue;
        const BusParametersReply reply = probe.GetBuffer();
        if (!BoxAnswers(reply)) continue;
        ++found;
        map.Or(SenseBusInstalledDriveMap(transport, reply));
    }
}

void CollectArrayMaps(Core::Device& visited, PassMaps& maps) {
    const auto self = visited.GetSelf();
    if (!self) return;
    // The arrays hang below the controller, also when the pass runs on one of its enclosures;
    // the controller and each box ask, so they are listed once per pass.
    const auto controller = Schema::FindOwningController(self);
    for (const auto& device :
         Schema::FindDevicesOfType(controller ? controller : self, ATTR_VALUE_TYPE_ARRAY)) {
        auto* array = dynamic_cast<Schema::Array*>(device.Get());
        if (array == nullptr || !array->GetLogicalDriveMap().IsEmpty() ||
            array->IsConfigurationChanged())
            continue;
        maps.arrayData.Or(array->GetDataDriveMap());
        maps.arraySpare.Or(array->GetSpareDriveMap());
    }
}

// What the configured logical drives give a pass: the same for the controller and each of its
// boxes, so read once per reenumeration (Core::PassMemo) when the reads succeeded.
struct LogicalDriveMaps {
    explicit LogicalDriveMaps(const BMICDevice& t)
        : data(t), spare(t), activeSpare(t), preTransformation(t) {}
    PhysicalDriveMap data, spare, activeSpare, preTransformation;
    // What the verify mode excuses in them: their controller moving on by itself meanwhile.
    Common::Reuse::Made made;
};

// ORs the configured logical drives' maps in; false when a read failed (recorded in result).
bool ReadLogicalDriveMaps(BMICDevice& transport, const IdentifyData& identify,
                          LogicalDriveMaps& maps, Core::OperationReturn& result) {
    const std::uint16_t configured = ConfiguredLogicalDriveCount(identify);
    const std::uint16_t maximum = transport.GetMaxLogicalDrives();
    std::uint16_t seen = 0;
    for (std::uint32_t n = 0; result.IsSuccess() && n < maximum && seen < configured; ++n) {
        const auto number = static_cast<std::uint16_t>(n);
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
        if (!ExecuteAndReport(config, &transport, result)) break;
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
        if (!ExecuteAndReport(status, &transport, result)) break;
        const auto& configuration = config.GetBuffer();
        if (kPdAssignedDrives().Number(configuration) == 0) continue;
        maps.data.Or(LogicalDriveConfigDataDriveMap(transport, configuration));
        maps.spare.Or(LogicalDriveConfigSpareDriveMap(transport, configuration));
        LogicalDriveStatusActiveSpareMap active(transport);
        active.ReadFromStructure(status.GetBytes(), status.GetBufferSize());
        maps.activeSpare.Or(active);
        if (kPdConfigurationFlags().Number(configuration) & kPdTransformationUnderWay) {
            SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> original(number);
            if (ExecuteAndReport(original, &transport, result) &&
                kPdAssignedDrives().Number(original.GetBuffer()) != 0)
                maps.preTransformation.Or(
                    LogicalDriveConfigDataDriveMap(transport, original.GetBuffer()));
        }
        ++seen;
    }
    return result.IsSuccess();
}

// The key of the controller that carries transport's commands; empty when it has no address.
std::string LogicalDriveMapsKey(BMICDevice& transport) {
    const BMICDevice::Route route = transport.ResolveRoute();
    const auto* controller = dynamic_cast<const ConcreteBMICDevice*>(route.transport);
    if (controller == nullptr) return {};
    return "logical drive maps\n" + controller->GetDevicePath() + "\n" +
           std::to_string(transport.GetMaxLogicalDrives());
}

// The maps as the verify mode compares kept ones with fresh ones.
const Common::Reuse::Fields<LogicalDriveMaps, 4> kLogicalDriveMapsFields = {{
    DriveMapField<LogicalDriveMaps, &LogicalDriveMaps::data>("data drives"),
    DriveMapField<LogicalDriveMaps, &LogicalDriveMaps::spare>("spare drives"),
    DriveMapField<LogicalDriveMaps, &LogicalDriveMaps::activeSpare>("active spares"),
    DriveMapField<LogicalDriveMaps, &LogicalDriveMaps::preTransformation>(
        "drives before the transformation"),
}};

bool CollectLogicalDriveMaps(BMICDevice& transport, const IdentifyData& identify, PassMaps& maps,
                             Core::OperationReturn& result) {
    const std::string key = result.IsSuccess() ? LogicalDriveMapsKey(transport) : std::string();
    Core::PassMemo::Reuse<LogicalDriveMaps> memo(
        key, {}, CommandCache::ChangeCountEverywhere(),
        [&](const LogicalDriveMaps&) { return !key.empty(); }, [&] { return key; });
    std::shared_ptr<const LogicalDriveMaps> known = memo.Served();
    if (!known) {
        auto read = std::make_shared<LogicalDriveMaps>(transport);
        const Common::Reuse::Making making([&] {
            return key.empty() ? std::string()
                               : DeviceAddress::Parsed(key.substr(key.find('\n') + 1))
                                     .Field(DeviceAddress::kNodePath);
        });
        if (!ReadLogicalDriveMaps(transport, identify, *read, result)) return false;
        read->made = making.Done();
        known = memo.Made(std::move(read), !key.empty(), kLogicalDriveMapsFields);
    }
    maps.data.Or(known->data);
    maps.spare.Or(known->spare);
    maps.activeSpare.Or(known->activeSpare);
    maps.preTransformation.Or(known->preTransformation);
    return true;
}

bool IsBitSet(const DriveMap& map, std::uint64_t bit) {
    return bit < map.BitCapacity() && map.IsBitSet(bit);
}

// Whether the visited device places drive d: the controller those outside every box, a cage
// those of its map.
bool PlacedHere(bool onCage, bool onController, const DriveMap& enclosure, std::uint64_t d) {
    if (onController) return !IsBitSet(enclosure, d);
    if (onCage) return IsBitSet(enclosure, d);
    return false;
}

// What decides the attributes a drive reported again is left with (besides its own number and id):
// the merge empties it and copies the report's in (Schema::PhysicalDrive::UpdateFrom), and the
// report holds its type code and LUN 0 and the two marks set below.
enum class ActiveSpare : std::uint8_t { None, No, Yes };
struct FoundInputs {
    std::uint32_t driveType = PhysicalDriveType::Unassigned;
    bool transient = false;
    ActiveSpare spare = ActiveSpare::None;
    bool operator==(const FoundInputs&) const = default;
};

}  // namespace

// A drive's last discovery: the report's inputs and the attributes the drive held right after. The
// report is made of answers asked afresh each time, so no change counter is needed: a write shows
// in its inputs.
struct FoundDrive {
    FoundInputs inputs;
    Core::AttributeSource merged;
    // What the verify mode excuses in it: a planted fault's answer among those it was merged from.
    Common::Reuse::Made made;
};

namespace {

// The visited device's physical drive children by device number, the first of each as
// ReceiveDevice would find it.
class DriveChildren {
public:
    explicit DriveChildren(Core::Device& visited) {
        byNumber_.reserve(static_cast<std::size_t>(
            std::distance(visited.ChildrenBegin(), visited.ChildrenEnd())));
        for (auto it = visited.ChildrenBegin(); it != visited.ChildrenEnd(); ++it)
            if (auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get()))
                byNumber_.emplace_back(drive->GetDeviceNumber(), drive);
        // Mostly in number order already; a stable sort keeps the first of a number before the
        // others, which is the one Find answers.
        if (!std::is_sorted(byNumber_.begin(), byNumber_.end(), ByNumber))
            std::stable_sort(byNumber_.begin(), byNumber_.end(), ByNumber);
    }
    Schema::PhysicalDrive* Find(std::uint32_t number) const {
        const auto found = std::lower_bound(
            byNumber_.begin(), byNumber_.end(), number,
            [](const Entry& entry, std::uint32_t wanted) { return entry.first < wanted; });
        return found != byNumber_.end() && found->first == number ? found->second : nullptr;
    }

private:
    using Entry = std::pair<std::uint32_t, Schema::PhysicalDrive*>;
    static bool ByNumber(const Entry& a, const Entry& b) { return a.first < b.first; }
    // One entry a drive: a sorted array, not a node of a hash map for each.
    std::vector<Entry> byNumber_;
};

// The unique id of the adapter the ids of the visited device's drives begin with. A drive's
// adapter is found from its parent up (Schema::IdAdapterOf), the same for every drive of the
// pass, which changes nothing above them: taken from the first drive kept, as its id was made.
class DriveIdAdapter {
public:
    bool Known() const { return known_; }
    void Take(Schema::PhysicalDrive& drive) {
        known_ = true;
        const auto adapter = Schema::IdAdapterOf(drive);
        present_ = static_cast<bool>(adapter);
        if (adapter) id_ = adapter->GetUniqueId();
    }
    // Null when the drives have none.
    const std::string* Id() const { return present_ ? &id_ : nullptr; }

private:
    bool known_ = false;
    bool present_ = false;
    std::string id_;
};

// The merge last found for drive, when it may stand now: of the same inputs, the drive's type code
// the report's already. Null otherwise.
const FoundDrive* StandingMerge(Schema::PhysicalDrive& drive, const FoundInputs& inputs) {
    const FoundDrive* last = RereadState::Drive(drive).found.get();
    if (!last || !(last->inputs == inputs) || drive.GetDriveType() != inputs.driveType)
        return nullptr;
    return last;
}

// A known drive reported again with the inputs of its last discovery (StandingMerge) takes what
// that merge left it, without a report made and merged (which would give the same, as the inputs
// decide it). The id that merge left stands when it is the drive's id text below the pass's adapter
// (it is made again otherwise). False, and nothing done, otherwise.
bool KeepRefoundDrive(Core::Device& visited, Schema::PhysicalDrive& drive, const FoundDrive* last,
                      DriveIdAdapter& adapter) {
    if (!last) return false;
    if (!adapter.Known()) {
        if (!visited.KeepRefoundChild(drive, last->merged)) return false;
        adapter.Take(drive);
        return true;
    }
    if (!drive.HoldsIdText(last->merged, adapter.Id()))
        return visited.KeepRefoundChild(drive, last->merged);
    // What that does but for making the id again: the drive is the visited device's child (the
    // caller found it there), so the keep below does the rest.
    drive.ReplaceAttributes(last->merged);
    return visited.KeepRefoundChild(drive);
}

// A known drive (null: none) takes the merge last found for it when that stands (StandingMerge,
// KeepRefoundDrive): true, nothing more to do. In the verify mode it does not, and verified gets
// that merge, use its reuse, for a comparison with the one made afresh (KeepDriveMerge).
bool TakeStandingMerge(Core::Device& visited, Schema::PhysicalDrive* known,
                       const FoundInputs& inputs, DriveIdAdapter& adapter,
                       std::shared_ptr<const FoundDrive>& verified,
                       std::optional<Common::Reuse::Use>& use) {
    const FoundDrive* standing = known ? StandingMerge(*known, inputs) : nullptr;
    if (!standing) return false;
    use.emplace(Common::Reuse::Kind::DriveMerge, standing->made,
                [&] { return known->GetAttributeString(ATTR_NAME_UNIQUE_ID); });
    if (use->Serves()) return KeepRefoundDrive(visited, *known, standing, adapter);
    verified = RereadState::Drive(*known).found;
    Common::Reuse::PlantInCopy(*use, Core::kAttributeFields, verified, &FoundDrive::merged);
    return false;
}

// Keeps for the drive a merge just made, where rereads come again soon; forgets an older one
// elsewhere. A null drive is none known. verified: the kept merge the verify mode compares this one
// with (in use); making: the merge's.
void KeepDriveMerge(Schema::PhysicalDrive* drive, const FoundInputs& inputs,
                    const FoundDrive* verified, std::optional<Common::Reuse::Use>& use,
                    const Common::Reuse::Making& making) {
    if (drive == nullptr) return;
    if (verified && use)
        Common::Reuse::Judge(*use, Core::kAttributeFields, verified->merged,
                             static_cast<const Core::AttributeSource&>(*drive));
    std::shared_ptr<const FoundDrive>& kept = RereadState::Drive(*drive).found;
    if (!Core::DecodedReadsKept::Open()) {
        kept.reset();
        return;
    }
    auto found = std::make_shared<FoundDrive>();
    found->inputs = inputs;
    found->merged = *drive;
    found->made = making.Done();
    kept = std::move(found);
}

// Whether the controller is in HBA mode (pending: will be after its next reboot).
bool InHbaMode(Schema::ArrayController& controller, bool pending) {
    const char* name = pending ? ATTR_NAME_PENDING_CONTROLLER_MODE : ATTR_NAME_CONTROLLER_MODE;
    const char* hba =
        pending ? ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA : ATTR_VALUE_CONTROLLER_MODE_HBA;
    return controller.HasAttribute(name) ? controller.AttributeEquals(name, hba)
                                         : controller.IsAttributeTrue(ATTR_NAME_HBA_MODE_ENABLED);
}

void Hand(Core::Device& visited, Schema::PhysicalDrive* drive) {
    visited.ReceiveDevice(Common::shared_ptr<Core::Device>(drive));
}

}  // namespace

DiscoverPhysicalDrive::DiscoverPhysicalDrive() : Core::DeviceOperation(7) {}

DiscoverPhysicalDrive::~DiscoverPhysicalDrive() = default;

Common::shared_ptr<Core::Filter> DiscoverPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverPhysicalDriveFilter());
}

Core::OperationReturn DiscoverPhysicalDrive::visit(Schema::ArrayController& controller) {
    return Pass(controller, controller);
}

Core::OperationReturn DiscoverPhysicalDrive::visit(Schema::DriveCage& cage) {
    return Pass(cage, cage);
}

Core::OperationReturn DiscoverPhysicalDrive::Pass(Core::Device& visited, BMICDevice& transport) {
    Core::OperationReturn result;
    SenseControllerCommand<IdentifyControllerTrait> identifyCommand;
    if (!ExecuteAndReport(identifyCommand, &transport, result)) return result;
    const IdentifyData identify = identifyCommand.GetBuffer();

    const bool onCage = visited.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE);
    const bool onController =
        visited.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    PassMaps maps(transport);
    if (auto* cage = dynamic_cast<Schema::DriveCage*>(&visited); onCage && cage)
        maps.enclosure.Or(cage->GetDriveMap());
    else if (!onCage)
        CollectBoxDrives(transport, identify, maps.enclosure);
    CollectArrayMaps(visited, maps);
    if (!CollectLogicalDriveMaps(transport, identify, maps, result)) return result;

    const IdentifyControllerDrivePresentMap present(transport, identify);
    const IdentifyControllerNonDiskMap nonDisk(transport, identify);
    maps.unassigned.Or(present);
    for (const DriveMap* taken :
         {static_cast<const DriveMap*>(&nonDisk), static_cast<const DriveMap*>(&maps.data),
          static_cast<const DriveMap*>(&maps.arrayData), static_cast<const DriveMap*>(&maps.spare),
          static_cast<const DriveMap*>(&maps.arraySpare)})
        maps.unassigned.Remove(*taken);
    maps.transient.Or(maps.preTransformation);
    for (const DriveMap* taken :
         {&maps.data, &maps.arrayData, &maps.spare, &maps.arraySpare, &maps.activeSpare})
        maps.transient.Remove(*taken);
    maps.unsupported.Or(maps.enclosure);
    maps.unsupported.Remove(present);

    const auto controllerHandle = Schema::FindOwningController(visited.GetSelf());
    auto* controller = dynamic_cast<Schema::ArrayController*>(controllerHandle.Get());
    if (controller == nullptr) return result;
    const bool hbaMode = InHbaMode(*controller, false), hbaPending = InHbaMode(*controller, true);
    PhysicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(*controller));
    // One reply buffer for every drive's identify (see ReadPhysicalDriveIdentify).
    PhysicalDriveIdentify identifyDrive;
    const DriveChildren children(visited);
    DriveIdAdapter idAdapter;

    // The drives some map lists and this device places (the maps are all of one size): a walk
    // over their bits, not over every drive number the controller could have.
    PhysicalDriveMap placed(transport);
    if (onCage || onController) {
        for (const DriveMap* listed : {&maps.data, &maps.arrayData, &maps.transient, &maps.spare,
                                       &maps.arraySpare, &maps.unassigned, &maps.unsupported})
            placed.Or(*listed);
        if (onController)
            placed.Remove(maps.enclosure);
        else
            placed.And(maps.enclosure);
    }
    const std::uint64_t end = std::min<std::uint64_t>(maps.data.BitCapacity(), 0x10000);
    // The identifies' results are not looked at: each read resets it, one serves them all.
    Core::OperationReturn local;
    for (std::uint64_t d = placed.NextSetBit(0); d < end; d = placed.NextSetBit(d + 1)) {
        const bool inData = IsBitSet(maps.data, d), inArrayData = IsBitSet(maps.arrayData, d),
                   inTransient = IsBitSet(maps.transient, d), inSpare = IsBitSet(maps.spare, d),
                   inArraySpare = IsBitSet(maps.arraySpare, d);
        const auto index = static_cast<std::uint16_t>(d);
        const Common::Reuse::Making making;
        ReadPhysicalDriveIdentify(local, controllerHandle, transport, index, identifyDrive, 0);
        const auto luns = IdentifyField<"bMultiLUNDeviceLUNCount">(identifyDrive);
        const std::uint32_t number =
            luns >= 2 ? MultiActuatorDeviceNumber(index, 0) : std::uint32_t{index};
        // What the report of the drive holds, beyond its number and LUN 0.
        FoundInputs inputs;
        if (inData || inArrayData || inTransient) {
            inputs.driveType = inArrayData ? PhysicalDriveType::ArrayData : PhysicalDriveType::Data;
            inputs.transient = inTransient;
        } else if (inSpare || inArraySpare) {
            inputs.driveType =
                inArraySpare ? PhysicalDriveType::ArraySpare : PhysicalDriveType::Spare;
            inputs.spare = IsBitSet(maps.activeSpare, d) ? ActiveSpare::Yes : ActiveSpare::No;
        } else {
            inputs.driveType = hbaMode      ? PhysicalDriveType::HbaMode
                               : hbaPending ? PhysicalDriveType::HbaModePending
                                            : PhysicalDriveType::Unassigned;
        }
        Schema::PhysicalDrive* const known = luns >= 2 ? nullptr : children.Find(number);
        std::shared_ptr<const FoundDrive> verified;
        std::optional<Common::Reuse::Use> use;
        if (TakeStandingMerge(visited, known, inputs, idAdapter, verified, use)) continue;

        // The address serves only a report: a drive seen again keeps the one it was made with
        // (Schema::PhysicalDrive::UpdateFrom), so one kept above needs no lookup. Copied only
        // for a drive made new.
        const std::string* reported = table.FindAddress(index);
        std::string formed;
        if (reported == nullptr || reported->empty())
            table.AddByIndex(formed, *controller, index, 0);
        const std::string& address = reported && !reported->empty() ? *reported : formed;

        // The drive and its count in one allocation.
        const auto made =
            std::make_shared<Schema::PhysicalDrive>(address, number, inputs.driveType, 0);
        Schema::PhysicalDrive* const drive = made.get();
        const Common::shared_ptr<Core::Device> handle(made);
        if (inputs.transient)
            drive->SetAttribute(ATTR_NAME_TRANSIENT_DATA_DRIVE,
                                Core::AttributeValue(ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE));
        if (inputs.spare != ActiveSpare::None)
            drive->SetAttribute(ATTR_NAME_IS_ACTIVE_SPARE,
                                Core::AttributeValue(inputs.spare == ActiveSpare::Yes
                                                         ? ATTR_VALUE_IS_ACTIVE_SPARE_TRUE
                                                         : ATTR_VALUE_IS_ACTIVE_SPARE_FALSE));
        // A multi-actuator unit's device number is no bit of the drive maps: its index is.
        drive->SetDriveMapIndex(index);
        // A drive seen before takes the report over; else the report is the new child.
        const bool added = visited.ReceiveDevice(handle);
        if (luns < 2)
            KeepDriveMerge(known   ? known
                           : added ? drive
                                   : nullptr,
                           inputs, verified.get(), use, making);

        for (std::uint64_t lun = 1; luns >= 2 && lun < luns; ++lun) {
            const auto l = static_cast<std::uint8_t>(lun);
            auto* more = new Schema::PhysicalDrive(address, MultiActuatorDeviceNumber(index, l),
                                                   PhysicalDriveType::UnsupportedForRaid, l);
            more->SetDriveMapIndex(index);
            const Common::shared_ptr<Core::Device> moreHandle(more);
            visited.ReceiveDevice(moreHandle);
            more->SetAttribute(ATTR_NAME_LUN_NUMBER, Core::AttributeValue(l));
            ReadPhysicalDriveIdentify(local, controllerHandle, transport, index, identifyDrive, l);
        }
    }

    // The controller's non-disk entries that answer as block devices.
    for (auto it = table.Begin(kPdTapeKind); it != table.End(kPdTapeKind); ++it) {
        const std::uint16_t index = DeviceAddress::GetDeviceNumber(*it);
        if (!PlacedHere(onCage, onController, maps.enclosure, index)) continue;
        SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(index);
        if (!inquiry.Execute(transport)) continue;
        const auto peripheral =
            ReplyNumber(
                inquiry.GetBuffer(),
                CatalogueField<"PASS_THROUGH_SPECIAL_INQUIRY", "deviceInformationResponse">()
                    .Element(0)) &
            0x7F;
        if (peripheral != kDirectAccess && peripheral != kZonedBlock) continue;
        ReadPhysicalDriveIdentify(local, controllerHandle, transport, index, identifyDrive, 0);
        if (IdentifyField<"wLogicalBlockSize">(identifyDrive) == 0) continue;
        Hand(visited,
             new Schema::PhysicalDrive(*it, index, PhysicalDriveType::UnsupportedForRaid, 0));
    }
    return Core::OperationReturn();
}

}  // namespace Operations
