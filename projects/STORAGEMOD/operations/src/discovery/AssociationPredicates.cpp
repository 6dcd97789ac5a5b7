/*
 * Decides which devices belong together for the association operations. Match is the full test of
 * one source against one candidate. SourceKeys and CandidateKey express the same relation as
 * numbers, so that candidates can be found by key, and KeyKind names the numbering. SourceKeys
 * returning true with no keys means the source has no partners; returning false means candidates
 * must be tried with Match. Keys may admit too many candidates but must not miss one that Match
 * accepts. Some predicates read attributes and maps, others send controller commands, and the
 * spare and port predicates remember their last source.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/CrossCast.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

// The device as a To, or null (dynamic_cast): the predicates ask it of every candidate of every
// reread, mostly of one class, whose cast is found once (Common::CachedCrossCast).
template <class To>
To* DeviceAs(const Core::DevicePtr& device) {
    return device ? Common::CachedCrossCast<To>(*device) : nullptr;
}

// A drive index or device number as the predicates read it from an attribute.
std::uint16_t AssociationNumber(const Core::Device& device, const char* name) {
    return Common::ParseUInt16Value(device.GetAttributeString(name));
}

// What GetAttributeString answers for an entry found (or not: the empty text).
std::string EntryText(const Core::AttributeValue* value) {
    if (value == nullptr) return std::string();
    if (const std::string* held = value->Get<std::string>()) return *held;
    return value->ToString();
}

// The two entries' texts are equal (an absent entry reads as the empty text); two held texts are
// compared in place: a predicate runs for every pair of source and candidate.
bool SameEntryText(const Core::AttributeValue* valueA, const Core::AttributeValue* valueB) {
    const std::string* textA = valueA ? valueA->Get<std::string>() : nullptr;
    const std::string* textB = valueB ? valueB->Get<std::string>() : nullptr;
    // Entries that do not both hold a string are compared by their rendered texts. Two absent
    // entries therefore count as equal, as do an absent one and an empty text, so a caller to whom
    // absence matters must test for it first.
    if (textA && textB) return *textA == *textB;
    return EntryText(valueA) == EntryText(valueB);
}

bool SameAttributeText(const Core::Device& a, const char* nameA, const Core::Device& b,
                       const char* nameB) {
    return SameEntryText(a.FindAttribute(nameA), b.FindAttribute(nameB));
}

// Scans the group's member list for the drive's map index. A visited device of another class, or a
// candidate that is no physical drive, is simply no match.
template <class Group>
bool GroupHoldsDrive(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) {
    const Group* group = DeviceAs<Group>(visited);
    const auto* drive = DeviceAs<Schema::PhysicalDrive>(candidate);
    if (group == nullptr || drive == nullptr) return false;
    for (const std::uint16_t member : group->GetMemberList())
        if (member == drive->GetDriveMapIndex()) return true;
    return false;
}

// Which of an array's maps a predicate reads.
enum class ArrayMap { kData, kSpare, kTransient };

// Tests the one bit of the chosen map that stands for the drive: a drive with map index 5 belongs
// to the array's spares when bit 5 of the spare map is set. Devices of other classes do not match.
bool ArrayMapHoldsDrive(const Core::DevicePtr& visited, const Core::DevicePtr& candidate,
                        ArrayMap which) {
    auto* array = DeviceAs<Schema::Array>(visited);
    const auto* drive = DeviceAs<Schema::PhysicalDrive>(candidate);
    if (array == nullptr || drive == nullptr) return false;
    const PhysicalDriveMap& map = which == ArrayMap::kData    ? array->GetDataDriveMap()
                                  : which == ArrayMap::kSpare ? array->GetSpareDriveMap()
                                                              : array->GetTransientDriveMap();
    return map.IsBitSet(drive->GetDriveMapIndex());
}

// The keys of the names every drive is looked up by on every reread, made once.
std::uint64_t TypeNameKey() {
    static const std::uint64_t key = Core::AttributeNameKey(ATTR_NAME_TYPE);
    return key;
}
std::uint64_t PortNameKey() {
    static const std::uint64_t key = Core::AttributeNameKey(ATTR_NAME_PORT);
    return key;
}

// Predicates that return the same text must number their candidates in the same way. The array and
// group predicates share the drive map index, and all of them take it from DriveMapIndexKey; one
// that changes its numbering needs a text of its own.
constexpr char kDriveMapIndexKey[] = "drive map index";
constexpr char kDeviceNumberKey[] = "device number";
constexpr char kVolumeIdentifierKey[] = "volume unique identifier";
constexpr char kPortTextKey[] = "port text";

// A physical drive's key for the array and group predicates: its drive map index.
bool DriveMapIndexKey(const Core::DevicePtr& candidate, std::uint64_t& key) {
    const auto* drive = DeviceAs<Schema::PhysicalDrive>(candidate);
    // False leaves the candidate without a key. Nothing is lost, since the array and group
    // predicates refuse a device that is no physical drive in Match too.
    if (drive == nullptr) return false;
    key = drive->GetDriveMapIndex();
    return true;
}

// The drive map indexes set in one of the array's maps; none when visited is no array.
bool ArrayMapKeys(const Core::DevicePtr& visited, ArrayMap which,
                  std::vector<std::uint64_t>& keys) {
    auto* array = DeviceAs<Schema::Array>(visited);
    // True with no keys says that there are no partners. False would have every candidate tried
    // against a source that Match refuses anyway.
    if (array == nullptr) return true;
    const PhysicalDriveMap& map = which == ArrayMap::kData    ? array->GetDataDriveMap()
                                  : which == ArrayMap::kSpare ? array->GetSpareDriveMap()
                                                              : array->GetTransientDriveMap();
    const std::uint64_t capacity = map.BitCapacity();
    // Steps from one set bit to the next; a result at or past the capacity ends the walk. With
    // bits 2 and 5 set, keys receives 2 and then 5.
    for (std::uint64_t i = map.NextSetBit(0); i < capacity; i = map.NextSetBit(i + 1))
        keys.push_back(i);
    return true;
}

// The members of the group; none when visited is no such group.
template <class Group>
bool GroupKeys(const Core::DevicePtr& visited, std::vector<std::uint64_t>& keys) {
    const Group* group = DeviceAs<Group>(visited);
    if (group == nullptr) return true;
    for (const std::uint16_t member : group->GetMemberList()) keys.push_back(member);
    return true;
}

// Source and candidate must both go through this function for their keys to meet. std::hash is
// only sure to repeat its values within one run of the program, so the keys are not for storing.
std::uint64_t VolumeIdentifierKey(const std::string& identifier) {
    return std::hash<std::string>()(identifier);
}

// The connector names of an enclosure's paths as its box's bus parameters give them.
bool EnclosurePathNamed(const BusParametersReply& reply, bool longNames, const std::string& name) {
    // Paths marked as failed are counted along with those present, so an enclosure keeps its link
    // to a port whose path has failed.
    std::uint64_t paths = ReplyNumber(reply, BusField<"bRedundantPathPresentMap">()) |
                          ReplyNumber(reply, BusField<"bRedundantPathFailureMap">());
    // The active path is added even if neither map shows it. The mask keeps the shift within 0 to
    // 31. With maps 0x1 and 0x4 and active path 1, paths becomes 0x7, that is paths 0, 1 and 2.
    paths |= std::uint64_t{1} << (ReplyNumber(reply, BusField<"bActivePathNumber">()) & 0x1F);
    const auto& fixedLength = BusField<"dwFixedStructureLength">();
    const auto& extraPaths = BusField<"bConnectorMap">();
    // The extra map is read only if the structure length given in the reply reaches past the
    // field's offset; a shorter structure does not contain it.
    if (ReplyNumber(reply, fixedLength) > extraPaths.offset)
        paths |= ReplyNumber(reply, extraPaths);
    const std::string shortName = ReplyText(reply, BusField<"sPhysicalPort">());
    for (std::uint64_t i = 0; i < kBoxPaths; ++i) {
        if (!((paths >> i) & 1)) continue;
        // Long names differ from path to path and are read by path index. Without them every path
        // carries the one short name, so the first path found settles the answer.
        const std::string connector = longNames
                                          ? LongConnectorName(reply.Bytes(), reply.ByteSize(),
                                                              BusField<"bLongConnectorName">(), i)
                                          : shortName;
        if (connector == name) return true;
    }
    return false;
}

// A physical drive (RAID or not) matches the volume by model and serial number, else by WWID.
bool DriveMatchesVolume(const Core::Device& volume, const Core::Device& drive,
                        const std::string& identifier) {
    const std::string model = volume.GetAttributeString(ATTR_NAME_VOLUME_MODEL);
    const std::string serial = volume.GetAttributeString(ATTR_NAME_VOLUME_SERIAL_NUMBER);
    bool match = false;
    // The volume's model need only occur somewhere in the drive's trimmed model: "X100" is found
    // in "ACME X100". The empty tests matter because an empty text is found in every string, which
    // would leave the serial number to decide alone.
    if (!model.empty() && !serial.empty() && drive.HasAttribute(ATTR_NAME_DRIVE_MODEL) &&
        Common::Trim(drive.GetAttributeString(ATTR_NAME_DRIVE_MODEL)).find(model) !=
            std::string::npos) {
        // The second serial number is tried when the first is absent and also when it is present
        // but different.
        if (drive.HasAttribute(ATTR_NAME_SERIAL_NUMBER) &&
            serial == Common::Trim(drive.GetAttributeString(ATTR_NAME_SERIAL_NUMBER)))
            match = true;
        else if (drive.HasAttribute(ATTR_NAME_VPD80_SERIAL_NUMBER) &&
                 serial == Common::Trim(drive.GetAttributeString(ATTR_NAME_VPD80_SERIAL_NUMBER)))
            match = true;
    }
    // The WWID is the fallback when model and serial number gave no match. A drive without a WWID
    // reads as the empty text, so an empty identifier must not be compared, or it would match
    // every such drive.
    if (!match && !identifier.empty())
        match = drive.GetAttributeString(ATTR_NAME_WWID) == identifier;
    // Each LUN of a multi-actuator drive is its own volume.
    if (match && drive.IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE) &&
        drive.HasAttribute(ATTR_NAME_LUN_NUMBER) && volume.HasAttribute(ATTR_NAME_VOLUME_LUN_ID))
        match = drive.GetAttributeString(ATTR_NAME_LUN_NUMBER) ==
                volume.GetAttributeString(ATTR_NAME_VOLUME_LUN_ID);
    // For a drive that is not multi-actuator, or when either side lacks its LUN, the match found
    // above stands. Otherwise the LUN texts must be equal as well, which keeps the volumes of one
    // drive apart.
    return match;
}

}  // namespace

// The source plays no part: any unassigned drive offered is accepted, so the part of the tree the
// caller searches is what limits the result.
bool ArrayControllerUnassignedDrivePredicate::Match(const Core::DevicePtr&,
                                                    const Core::DevicePtr& candidate) {
    static const std::uint64_t driveTypeKey = Core::AttributeNameKey(ATTR_NAME_DRIVE_TYPE);
    return candidate && candidate->AttributeEquals(ATTR_NAME_DRIVE_TYPE, driveTypeKey,
                                                   ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
}

// SourceKeys lists the set bits of the same map that is tested here. The two must go on reading
// the same map, or drives would be missed in a search by key.
bool DataDrivePredicate::Match(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) {
    return ArrayMapHoldsDrive(visited, candidate, ArrayMap::kData);
}

bool SpareDrivePredicate::Match(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) {
    return ArrayMapHoldsDrive(visited, candidate, ArrayMap::kSpare);
}

bool TransientDataDrivePredicate::Match(const Core::DevicePtr& visited,
                                        const Core::DevicePtr& candidate) {
    return ArrayMapHoldsDrive(visited, candidate, ArrayMap::kTransient);
}

bool DataDriveMirrorGroupPredicate::Match(const Core::DevicePtr& visited,
                                          const Core::DevicePtr& candidate) {
    return GroupHoldsDrive<Schema::MirrorGroup>(visited, candidate);
}

bool DataDriveParityGroupPredicate::Match(const Core::DevicePtr& visited,
                                          const Core::DevicePtr& candidate) {
    return GroupHoldsDrive<Schema::ParityGroup>(visited, candidate);
}

// Asks one logical drive for its status and returns, for each active spare, the number of the
// drive it replaces. With bit 9 set in the spare map and entry 9 holding 3, the result holds 9 ->
// 3. The map is empty when the device is no logical drive or the command fails.
std::map<std::uint16_t, std::uint16_t> ActiveSpareReplacementMap(
    const Core::DevicePtr& logicalDrive) {
    std::map<std::uint16_t, std::uint16_t> replaced;
    auto* drive = dynamic_cast<Schema::LogicalDrive*>(logicalDrive.Get());
    if (drive == nullptr) return replaced;
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(Schema::GetDriveNumber(*drive));
    // Receives the command's report and is then dropped, so a logical drive that cannot be read
    // adds no replacements and the caller's own result is untouched.
    Core::OperationReturn local;
    if (!ExecuteAndReport(status, drive, local)) return replaced;
    const BMICDevice& transport = *drive;
    LogicalDriveStatusActiveSpareMap spares(transport);
    spares.ReadFromStructure(status.GetBytes(), status.GetBufferSize());
    const LogicalDriveStatusSpareToReplaceArray replacing(transport, status.GetBuffer());
    for (std::uint64_t i = 0; i < spares.BitCapacity(); ++i) {
        if (!spares.IsBitSet(i)) continue;
        // An entry beyond the reply stands for no drive.
        if (const auto entry = replacing.Entry(i))
            replaced[static_cast<std::uint16_t>(i)] = static_cast<std::uint16_t>(*entry);
    }
    return replaced;
}

// Returns whether the device is a spare with a device number; true can still come with an empty
// list. The list belongs to the predicate and is refilled when another spare is asked about, so
// callers must use it before the next such call.
bool ActiveSparePredicate::StandsInFor(const Core::DevicePtr& spare,
                                       const std::vector<std::uint16_t>*& drives) {
    // Set before the checks, so after a false return it may still point at the drives of an
    // earlier spare. Callers read it only after true.
    drives = &drives_;
    if (!spare || spare->GetAttributeString(ATTR_NAME_DRIVE_TYPE) != ATTR_VALUE_DRIVE_TYPE_SPARE ||
        !spare->HasAttribute(ATTR_NAME_DEVICE_NUMBER))
        return false;
    // Match runs for every pair, while the list depends on the spare alone. Remembering the spare
    // by address means its logical drives are asked for their status once and not again for each
    // candidate.
    if (spare_ == spare.Get()) return true;
    spare_ = spare.Get();
    drives_.clear();
    const std::uint16_t s = AssociationNumber(*spare, ATTR_NAME_DEVICE_NUMBER);
    for (const Core::DevicePtr& logicalDrive : Schema::FindDevicesOfType(
             Schema::FindOwningAdapter(spare), ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        const auto replaced = ActiveSpareReplacementMap(logicalDrive);
        const auto it = replaced.find(s);
        // Each logical drive can add an entry, so a number may appear twice: two logical drives
        // that both report 9 -> 3 give 3, 3 for spare 9. Match only asks whether a number is
        // present, so repeats do no harm.
        if (it != replaced.end()) drives_.push_back(it->second);
    }
    return true;
}

bool ActiveSparePredicate::Match(const Core::DevicePtr& spare, const Core::DevicePtr& candidate) {
    if (!spare || !candidate || spare.Get() == candidate.Get()) return false;
    // The candidate's attributes are tested before StandsInFor because that call may send a
    // command to each logical drive of the adapter.
    if (candidate->GetAttributeString(ATTR_NAME_DRIVE_TYPE) != ATTR_VALUE_DRIVE_TYPE_DATA ||
        !candidate->HasAttribute(ATTR_NAME_DEVICE_NUMBER))
        return false;
    const std::vector<std::uint16_t>* drives = nullptr;
    if (!StandsInFor(spare, drives)) return false;
    const std::uint16_t d = AssociationNumber(*candidate, ATTR_NAME_DEVICE_NUMBER);
    return std::find(drives->begin(), drives->end(), d) != drives->end();
}

// Pairs two entries for multi-actuator drives that sit in the same place but have different unique
// ids. Two entries at port 1I, box 1, bay 4 with ids A and B match; a third in bay 5 matches
// neither.
bool MADrivePredicate::Match(const Core::DevicePtr& visited, const Core::DevicePtr& candidate) {
    if (!DeviceAs<Schema::PhysicalDrive>(visited) || !DeviceAs<Schema::PhysicalDrive>(candidate))
        return false;
    for (const Core::DevicePtr* d : {&visited, &candidate}) {
        if (!(*d)->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE)) return false;
        // All three parts of the location must be present on both sides, because SameAttributeText
        // treats two absent attributes as equal and would pair drives with no known place.
        for (const char* name : {ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_BAY})
            if (!(*d)->HasAttribute(name)) return false;
    }
    // Keeps a drive from being paired with itself. Two drives that both lack the id also compare
    // as equal and are refused.
    if (SameAttributeText(*visited, ATTR_NAME_UNIQUE_ID, *candidate, ATTR_NAME_UNIQUE_ID))
        return false;
    for (const char* name : {ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_BAY})
        if (!SameAttributeText(*visited, name, *candidate, name)) return false;
    return true;
}

// The mode is settled here for the life of the predicate, and without a controller it is 0. It
// decides both how Match compares and whether SourceKeys can offer keys.
PortDevicePredicate::PortDevicePredicate(const std::string& associationName, std::uint32_t flags,
                                         Core::DevicePtr controller)
    : AssociationPredicateBase(associationName, flags),
      controller_(controller),
      mixedMode_(controller && controller->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                                           ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE)
                     ? 1
                     : 0) {}

bool PortDevicePredicate::Match(const Core::DevicePtr& port, const Core::DevicePtr& candidate) {
    if (!port || !candidate ||
        !candidate->AttributeEquals(ATTR_NAME_TYPE, TypeNameKey(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        return false;
    if (mixedMode_ != 0) {
        const Core::AttributeValue* number = port->FindAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER);
        const std::uint8_t* held = number ? number->Get<std::uint8_t>() : nullptr;
        const std::uint8_t connection = held ? *held : 0;
        auto* controller = dynamic_cast<Schema::ArrayController*>(controller_.Get());
        if (controller == nullptr) return false;
        // The connector bytes come from the candidate's identify data, which is asked for on each
        // call in mixed mode. The report in local is dropped, so a failed read does not reach the
        // operation's result.
        PhysicalDriveIdentify identify;
        Core::OperationReturn local;
        ReadPhysicalDriveIdentify(local, controller_, *controller,
                                  AssociationNumber(*candidate, ATTR_NAME_DEVICE_NUMBER), identify,
                                  0);
        // A failed identify leaves the connector bytes zero.
        const auto& connectors = Schema::Field::PhysicalDriveStatus<"bConnectorInfo">();
        // One equal byte is enough, since a drive can be reached through several connectors. With
        // bytes 0, 2 and connection number 2, the second byte gives the match.
        for (std::uint64_t i = 0; i < connectors.size; ++i)
            if (ReplyNumber(identify, connectors.Element(i)) == connection) return true;
        return false;
    }
    // The drive's port looked up once: every drive is offered to its port on every reread.
    const Core::AttributeValue* drivePort = candidate->FindAttribute(ATTR_NAME_PORT, PortNameKey());
    // The null test comes first because SameEntryText would take a drive without a port and a port
    // without a name as equal.
    return drivePort != nullptr && SameEntryText(PortName(*port), drivePort);
}

// Looks up the port's name entry once and reuses the pointer while the same port is asked about
// and its content stamp is unchanged. The stamp is needed because the pointer leads into the
// port's own attributes, which may change. A null result is remembered too, so a port without a
// name is not searched again for each drive.
const Core::AttributeValue* PortDevicePredicate::PortName(const Core::Device& port) {
    const std::uint64_t stamp = port.ContentStamp();
    if (namedPort_ != &port || namedStamp_ != stamp) {
        portName_ = port.FindAttribute(ATTR_NAME_PORT_NAME);
        namedPort_ = &port;
        namedStamp_ = stamp;
    }
    return portName_;
}

bool PortDevicePredicate::SourceKeys(const Core::DevicePtr& port, const std::string& partnerType,
                                     std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    // In mixed mode the match depends on the drive's identify data and not on an attribute, so no
    // key can stand for it and each candidate has to go through Match.
    if (mixedMode_ != 0) return false;
    if (port)
        keys.push_back(std::hash<std::string>()(port->GetAttributeString(ATTR_NAME_PORT_NAME)));
    return true;
}

// The key is the hash of the drive's port text and must be built from the same text that
// SourceKeys hashes for the port's name. Different texts can share a hash, so equal keys are no
// proof; Match compares the texts.
bool PortDevicePredicate::CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) {
    if (!candidate ||
        !candidate->AttributeEquals(ATTR_NAME_TYPE, TypeNameKey(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        return false;
    const Core::AttributeValue* drivePort = candidate->FindAttribute(ATTR_NAME_PORT, PortNameKey());
    if (drivePort == nullptr) return false;
    // A held text is hashed in place (std::hash gives a text and its view the same value).
    if (const std::string* held = drivePort->Get<std::string>())
        key = std::hash<std::string_view>()(*held);
    else
        key = std::hash<std::string>()(drivePort->ToString());
    return true;
}

const char* PortDevicePredicate::KeyKind() const {
    return kPortTextKey;
}

// Matches when one of the enclosure's paths, as reported by the controller for its box, carries
// the port's connector name. The type attributes are tested first, so that other pairs cost
// neither a search for the adapter nor a command.
bool StorageEnclosurePortPredicate::Match(const Core::DevicePtr& enclosure,
                                          const Core::DevicePtr& port) {
    if (!enclosure || !port ||
        enclosure->GetAttributeString(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_STORAGE_ENCLOSURE ||
        port->GetAttributeString(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_PORT)
        return false;
    const std::string name = port->GetAttributeString(ATTR_NAME_PORT_NAME);
    if (!dynamic_cast<Schema::StorageEnclosure*>(enclosure.Get())) return false;
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(enclosure);
    auto* transport = dynamic_cast<ConcreteBMICDevice*>(adapter.Get());
    // The cast gives null both when no adapter was found and when the adapter cannot carry the
    // command; either way there is no match.
    if (transport == nullptr) return false;
    // The box index selects the box whose bus parameters the command below reads.
    const std::uint8_t box =
        Common::StringToUInt8(enclosure->GetAttributeString(ATTR_NAME_BOX_INDEX));
    SenseControllerCommand<SenseBusParametersTrait> bus(box);
    if (!bus.Execute(*transport)) return false;
    return EnclosurePathNamed(
        bus.GetBuffer(), adapter->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED), name);
}

// The candidate's type chooses the test. Logical drives and remote volumes are matched by the
// unique identifier alone, physical drives of either type by DriveMatchesVolume, and other devices
// never match.
bool StorageVolumeLogicalDrivePredicate::Match(const Core::DevicePtr& volume,
                                               const Core::DevicePtr& candidate) {
    if (!volume || !candidate) return false;
    const std::string identifier = volume->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    const std::string type = candidate->GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE || type == ATTR_VALUE_TYPE_REMOTE_VOLUME)
        return candidate->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER) == identifier;
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE ||
        type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)
        return DriveMatchesVolume(*volume, *candidate, identifier);
    return false;
}

bool DataDrivePredicate::SourceKeys(const Core::DevicePtr& visited, const std::string& partnerType,
                                    std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    // The set bits are the complete list of partners, so a drive with any other index need not be
    // tried.
    return ArrayMapKeys(visited, ArrayMap::kData, keys);
}

bool DataDrivePredicate::CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) {
    return DriveMapIndexKey(candidate, key);
}

const char* DataDrivePredicate::KeyKind() const {
    return kDriveMapIndexKey;
}

// As for the data drives, but from the spare map that Match reads; an array without spares yields
// no keys and so no partners.
bool SpareDrivePredicate::SourceKeys(const Core::DevicePtr& visited, const std::string& partnerType,
                                     std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    return ArrayMapKeys(visited, ArrayMap::kSpare, keys);
}

bool SpareDrivePredicate::CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) {
    return DriveMapIndexKey(candidate, key);
}

const char* SpareDrivePredicate::KeyKind() const {
    return kDriveMapIndexKey;
}

// Uses the transient map, the one Match tests for this predicate.
bool TransientDataDrivePredicate::SourceKeys(const Core::DevicePtr& visited,
                                             const std::string& partnerType,
                                             std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    return ArrayMapKeys(visited, ArrayMap::kTransient, keys);
}

bool TransientDataDrivePredicate::CandidateKey(const Core::DevicePtr& candidate,
                                               std::uint64_t& key) {
    return DriveMapIndexKey(candidate, key);
}

const char* TransientDataDrivePredicate::KeyKind() const {
    return kDriveMapIndexKey;
}

// The member list holds drive map indexes, the same numbers CandidateKey gives for a drive, so
// members serve as keys unchanged.
bool DataDriveMirrorGroupPredicate::SourceKeys(const Core::DevicePtr& visited,
                                               const std::string& partnerType,
                                               std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    return GroupKeys<Schema::MirrorGroup>(visited, keys);
}

bool DataDriveMirrorGroupPredicate::CandidateKey(const Core::DevicePtr& candidate,
                                                 std::uint64_t& key) {
    return DriveMapIndexKey(candidate, key);
}

const char* DataDriveMirrorGroupPredicate::KeyKind() const {
    return kDriveMapIndexKey;
}

// The group class named here must be the one Match uses. With another class the cast would fail
// for every parity group, and the empty key list would mean no partners.
bool DataDriveParityGroupPredicate::SourceKeys(const Core::DevicePtr& visited,
                                               const std::string& partnerType,
                                               std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    return GroupKeys<Schema::ParityGroup>(visited, keys);
}

bool DataDriveParityGroupPredicate::CandidateKey(const Core::DevicePtr& candidate,
                                                 std::uint64_t& key) {
    return DriveMapIndexKey(candidate, key);
}

const char* DataDriveParityGroupPredicate::KeyKind() const {
    return kDriveMapIndexKey;
}

bool ActiveSparePredicate::SourceKeys(const Core::DevicePtr& visited,
                                      const std::string& partnerType,
                                      std::vector<std::uint64_t>& keys) {
    (void)partnerType;
    // Only a spare can stand in for a drive: any other source is offered nothing.
    const std::vector<std::uint16_t>* drives = nullptr;
    // assign replaces whatever keys held, where the other predicates add to it. The call also
    // fills the remembered list, so a Match for the same spare afterwards needs no further
    // commands.
    if (StandsInFor(visited, drives)) keys.assign(drives->begin(), drives->end());
    return true;
}

// Wider than Match, since the drive type is not tested: a spare with a device number gets a key
// too. Match still refuses candidates that are not data drives.
bool ActiveSparePredicate::CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) {
    if (!candidate || !candidate->HasAttribute(ATTR_NAME_DEVICE_NUMBER)) return false;
    key = AssociationNumber(*candidate, ATTR_NAME_DEVICE_NUMBER);
    return true;
}

const char* ActiveSparePredicate::KeyKind() const {
    return kDeviceNumberKey;
}

// Holds the conditions that Match in MADrivePredicate puts on each side by itself: the flag, the
// class and a full location. The two must agree, because SourceKeys uses this answer to rule a
// source out before Match is ever asked.
bool IsLocatedMultiActuatorDrive(const Core::DevicePtr& device) {
    // The flag first: most drives have none, and the cast costs more.
    if (!device || !device->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE) ||
        !DeviceAs<Schema::PhysicalDrive>(device))
        return false;
    for (const char* name : {ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_BAY})
        if (!device->HasAttribute(name)) return false;
    return true;
}

// The result is the negation of the test: true with no keys for a source that cannot match, false
// for one that can.
bool MADrivePredicate::SourceKeys(const Core::DevicePtr& visited, const std::string& partnerType,
                                  std::vector<std::uint64_t>& keys) {
    (void)partnerType, (void)keys;
    // Only a multi-actuator drive with a location has partners: any other source is offered
    // nothing; one that may match tries every drive.
    return !IsLocatedMultiActuatorDrive(visited);
}

// No candidate has a key, which fits SourceKeys: it never adds one, and a source that may match is
// compared by Match directly.
bool MADrivePredicate::CandidateKey(const Core::DevicePtr& candidate, std::uint64_t& key) {
    (void)candidate, (void)key;
    return false;
}

const char* MADrivePredicate::KeyKind() const {
    return "";
}

bool StorageVolumeLogicalDrivePredicate::SourceKeys(const Core::DevicePtr& visited,
                                                    const std::string& partnerType,
                                                    std::vector<std::uint64_t>& keys) {
    // Only for these two types is the match an equality of identifiers, which a hash can stand
    // for. Physical drives are matched by part of a model text, by serial number or by WWID, so
    // they have to be tried one by one.
    if (partnerType != ATTR_VALUE_TYPE_LOGICAL_DRIVE &&
        partnerType != ATTR_VALUE_TYPE_REMOTE_VOLUME)
        return false;
    if (visited)
        keys.push_back(
            VolumeIdentifierKey(visited->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)));
    return true;
}

bool StorageVolumeLogicalDrivePredicate::CandidateKey(const Core::DevicePtr& candidate,
                                                      std::uint64_t& key) {
    if (!candidate) return false;
    const std::string type = candidate->GetAttributeString(ATTR_NAME_TYPE);
    // The types with a key must be the same two for which SourceKeys gives keys; a keyless
    // candidate of those types would be missed.
    if (type != ATTR_VALUE_TYPE_LOGICAL_DRIVE && type != ATTR_VALUE_TYPE_REMOTE_VOLUME)
        return false;
    key = VolumeIdentifierKey(candidate->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER));
    return true;
}

const char* StorageVolumeLogicalDrivePredicate::KeyKind() const {
    return kVolumeIdentifierKey;
}

// Matches on equal box index texts. The controller must have the attribute, because an absent one
// reads as the empty text and would equal that of a volume which lacks it as well.
bool RemoteVolumeExternalControllerPredicate::Match(const Core::DevicePtr& volume,
                                                    const Core::DevicePtr& controller) {
    return volume && controller && controller->HasAttribute(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX) &&
           controller->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX) ==
               volume->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX);
}

}  // namespace Operations
