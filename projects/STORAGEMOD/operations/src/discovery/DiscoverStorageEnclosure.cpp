/*
 * Finds storage enclosures in two ways and hands each to the device that was visited. For an array
 * controller it probes box after box, builds or merges an enclosure from each bus parameters
 * reply, and finally removes the old enclosures that no probe matched. For a host bus adapter it
 * first sorts the physical device table into a topology of expanders, drives and SEPs, then walks
 * that recursively from the expanders attached to the adapter. The key list, the stale list and
 * the topology live for one visit only and are passed by reference between the steps.
 */
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"

#include <algorithm>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/DriveIdentification.h"
#include "STORAGEMOD/operations/src/reads/EnclosurePublishers.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr std::uint64_t kSerialCharacters = 24;

// The three health texts of one box and the status they give.
struct BoxHealth {
    // An empty fan, power or temperature text means the box gave no valid reading for it.
    // ReadHealth always fills status.
    std::string fan, power, temperature, status;
};

// Shifts a field of ALARM_STRUCTURE by the position of alarmData, so the place can be used
// directly on the whole bus parameters reply. Each field has its own static, worked out on first
// use, so the returned reference stays valid.
template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& Alarm() {
    static const StructureCatalogue::FieldPlace place =
        BusField<"alarmData">().Within(StructureCatalogue::CatalogueField<"ALARM_STRUCTURE", F>());
    return place;
}

// Turns the alarm bytes of one reply into texts. A reading counts only when its valid bit is set;
// without it the text stays empty, except for the power text that the SEP device type can supply.
BoxHealth ReadHealth(const BusParametersReply& reply) {
    const auto alarm = ReplyNumber(reply, Alarm<"bAlarmStatus">());
    const auto temperature = ReplyNumber(reply, Alarm<"bTempStatus">());
    const auto valid = ReplyNumber(reply, Alarm<"bValidAlarmBits">());
    // One bit per reading: 0x01 fan, 0x02 temperature, 0x08 power. A mask of 0x09 therefore gives
    // fan and power texts but leaves temperature empty.
    const bool fanValid = (valid & 0x01) != 0, temperatureValid = (valid & 0x02) != 0,
               powerValid = (valid & 0x08) != 0;
    BoxHealth h;
    // The order decides when both bits are set: alarm 0x11 gives the degraded text, because 0x10
    // is tested before 0x01.
    if (fanValid && (alarm & 0x10))
        h.fan = ATTR_VALUE_FAN_STATUS_DEGRADED;
    else if (fanValid && (alarm & 0x01))
        h.fan = ATTR_VALUE_FAN_STATUS_FAILURE;
    else if (fanValid)
        h.fan = ATTR_VALUE_FAN_STATUS_OK;

    // Device type 3 in the first SEP entry sets a provisional text. A valid power reading below
    // replaces it, so not redundant remains only when power bit 0x08 is missing from the valid
    // mask.
    if (ReplyNumber(reply, BusField<"bSEPDeviceTypes">().Element(0)) == 3)
        h.power = ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT;
    // Alarm bit 0x08 set means the redundancy is degraded; clear means redundant. With valid 0x08,
    // alarm 0x00 gives redundant and alarm 0x08 gives redundant degraded.
    if (powerValid && !(alarm & 0x08))
        h.power = ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT;
    else if (powerValid)
        h.power = ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED;

    if (temperatureValid && (temperature & 0x01))
        h.temperature = ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION;
    else if (temperatureValid && (temperature & 0x02))
        h.temperature = ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION;
    else if (temperatureValid)
        h.temperature = ATTR_VALUE_TEMPERATURE_STATUS_OK;

    // The worst reading wins: a degraded fan together with a critical temperature gives critical.
    // Power can degrade the status but never make it critical, and a supply that is merely not
    // redundant, like an empty text, leaves it OK.
    if (h.fan == ATTR_VALUE_FAN_STATUS_FAILURE ||
        h.temperature == ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION)
        h.status = ATTR_VALUE_STATUS_CRITICAL;
    else if (h.fan == ATTR_VALUE_FAN_STATUS_DEGRADED ||
             h.power == ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED ||
             h.temperature == ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION)
        h.status = ATTR_VALUE_STATUS_DEGRADED;
    else
        h.status = ATTR_VALUE_STATUS_OK;
    return h;
}

// Searches below the controller for the enclosure with this key. Returns null when the controller
// has no handle to itself or nothing matches. The pointer is not owning: once the local list is
// gone, it relies on the device tree to keep the enclosure alive.
Schema::StorageEnclosure* FindEnclosureByKey(Schema::ArrayController& controller,
                                             const std::string& key) {
    const auto self = controller.GetSelf();
    if (!self) return nullptr;
    Core::DeviceFinder finder(self);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const auto& device : found)
        if (auto* enclosure = dynamic_cast<Schema::StorageEnclosure*>(device.Get());
            enclosure && enclosure->GetEnclosureKey() == key)
            return enclosure;
    return nullptr;
}

// A later probe of the pass whose key text an earlier one made: one more cage record, and the
// health of both boxes.
void MergeBox(Schema::StorageEnclosure& enclosure, std::uint8_t index, std::uint8_t bayOffset,
              BoxHealth h) {
    enclosure.AddCageRecord(index, bayOffset);
    // A text the enclosure already shows is kept, and the new reading only fills a gap. The kept
    // text is copied back into h so that the status below is judged on what the enclosure shows.
    // Temperature follows the same rule.
    if (enclosure.HasAttribute(ATTR_NAME_FAN_STATUS))
        h.fan = enclosure.GetAttributeString(ATTR_NAME_FAN_STATUS);
    else
        SetUnlessEmpty(enclosure, ATTR_NAME_FAN_STATUS, h.fan);
    if (enclosure.HasAttribute(ATTR_NAME_TEMPERATURE_STATUS))
        h.temperature = enclosure.GetAttributeString(ATTR_NAME_TEMPERATURE_STATUS);
    else
        SetUnlessEmpty(enclosure, ATTR_NAME_TEMPERATURE_STATUS, h.temperature);
    // Power differs from the other two: a later box without a power reading removes the text, and
    // a not redundant text gives way to the newer one. Any other text already shown stays and is
    // copied into h for the status below.
    if (h.power.empty())
        enclosure.RemoveAttribute(ATTR_NAME_POWER_SUPPLY_STATUS);
    else if (enclosure.AttributeEquals(ATTR_NAME_POWER_SUPPLY_STATUS,
                                       ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT))
        SetUnlessEmpty(enclosure, ATTR_NAME_POWER_SUPPLY_STATUS, h.power);
    else if (enclosure.HasAttribute(ATTR_NAME_POWER_SUPPLY_STATUS))
        h.power = enclosure.GetAttributeString(ATTR_NAME_POWER_SUPPLY_STATUS);
    // When neither test matches, h.status keeps the value ReadHealth gave the later box, so that
    // value is what gets published.
    if (h.fan == ATTR_VALUE_FAN_STATUS_DEGRADED ||
        h.power == ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED ||
        h.temperature == ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION)
        h.status = ATTR_VALUE_STATUS_DEGRADED;
    else if (h.fan == ATTR_VALUE_FAN_STATUS_FAILURE ||
             h.temperature == ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION)
        h.status = ATTR_VALUE_STATUS_CRITICAL;
    SetUnlessEmpty(enclosure, ATTR_NAME_STATUS, h.status);
    // The enclosure now carries the index of the box merged last, while the cage records keep
    // every index.
    enclosure.SetAttribute(ATTR_NAME_BOX_INDEX, Core::AttributeValue(index));
}

}  // namespace

DiscoverStorageEnclosure::DiscoverStorageEnclosure() : Core::DeviceOperation(7) {}

DiscoverStorageEnclosure::~DiscoverStorageEnclosure() = default;

Common::shared_ptr<Core::Filter> DiscoverStorageEnclosure::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverStorageEnclosureFilter());
}

Core::OperationReturn DiscoverStorageEnclosure::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    Core::DeviceList stale;
    if (const auto self = controller.GetSelf()) {
        Core::DeviceFinder finder(self);
        finder.AddAttribute(ATTR_NAME_TYPE,
                            Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
        // Collected before the first probe, so the list holds only enclosures from earlier passes
        // and never one made in this pass. Without a self handle it stays empty and nothing is
        // removed later.
        finder.FindAll(stale, Core::DeviceFinder::DIRECTION_DOWN);
    }
    SenseControllerCommand<IdentifyControllerTrait> identify;
    // Without the enclosure count nothing was looked at: the enclosures of the last pass stay.
    if (!ExecuteAndReport(identify, &controller, result)) return result;
    const auto count =
        ReplyNumber(identify.GetBuffer(),
                    StructureCatalogue::CatalogueField<"IDENTIFY_CONTROLLER", "bEnclosureCount">());
    KeyList keys;
    std::uint64_t found = 0;
    // Counts boxes that answered, not indexes tried, so gaps are allowed: with a count of 2 and
    // answers from boxes 0 and 3, indexes 0 to 3 are probed. A merged box counts as well. A count
    // of 0 probes nothing, and every old enclosure is then removed.
    for (std::uint8_t i = 0; i < kMaxBoxCount && found < count; ++i)
        if (ProbeBox(controller, i, 0, keys, stale)) ++found;
    // Must come after all probes, since ProbeBox takes a rediscovered enclosure off this list.
    // Removing earlier would drop devices that are still there.
    for (const auto& device : stale) controller.RemoveDevice(device);
    return result;
}

// Returns false, with keys, stale and the controller's enclosures untouched, when the command
// fails or the reply shows no box. Past those two checks the result is true, whether the box is
// new or merged.
bool DiscoverStorageEnclosure::ProbeBox(Schema::ArrayController& controller, std::uint8_t index,
                                        std::uint8_t bayOffset, KeyList& keys,
                                        Core::DeviceList& stale) {
    // The command takes the box index in the low byte and the bay offset in the byte above: index
    // 3 with offset 2 gives 0x0203. The controller visit always passes offset 0.
    SenseControllerCommand<SenseBusParametersTrait> probe(
        static_cast<std::uint32_t>((std::uint32_t{bayOffset} << 8) | index));
    if (!probe.Execute(controller)) return false;
    const BusParametersReply reply = probe.GetBuffer();
    if (!BoxAnswers(reply)) return false;

    // Only the first 24 characters of the chassis serial count.
    auto serialField = BusField<"sChassisSerialNumber">();
    // serialField is a copy, so shortening it does not touch the shared field description. The
    // minimum keeps a field that is already shorter than the limit from being read past its end.
    serialField.size = std::min(serialField.size, kSerialCharacters);
    const std::string chassis = ReplyText(reply, serialField);
    const bool external = (ReplyNumber(reply, BusField<"wConnectionFlags">()) & 0x0001) != 0;
    // The key is the trimmed serial, or the controller's unique id when that is empty, followed by
    // index and bay offset in decimal: serial ABC, index 1, offset 0 gives ABC10. The enclosure
    // itself gets the untrimmed serial.
    std::string key = Common::Trim(chassis);
    if (key.empty()) key = controller.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    key += Common::UInt64ToDecimal(index) + Common::UInt64ToDecimal(bayOffset);
    const BoxHealth health = ReadHealth(reply);

    bool known = false;
    // The list holds keys of the current pass only, so an enclosure left from an earlier pass is
    // never merged into; it is replaced through stale instead.
    for (const auto& k : keys) known = known || k == key;
    if (known) {
        if (auto* enclosure = FindEnclosureByKey(controller, key))
            MergeBox(*enclosure, index, bayOffset, health);
        return true;
    }
    keys.PushBack(key);

    const auto box = static_cast<std::uint8_t>(ReplyNumber(reply, BusField<"bPhysicalBox">()));
    auto* enclosure = new Schema::StorageEnclosure(box, chassis, key);
    // The handle takes ownership at once, so the enclosure is freed if nothing else comes to hold
    // it. The raw pointer is kept for the calls that need the concrete type.
    const Common::shared_ptr<Core::Device> handle(enclosure);
    enclosure->AddCageRecord(index, bayOffset);
    SetUnlessEmpty(*enclosure, ATTR_NAME_LOCATION,
                   external ? ATTR_VALUE_LOCATION_EXTERNAL : ATTR_VALUE_LOCATION_INTERNAL);
    SetUnlessEmpty(*enclosure, ATTR_NAME_FAN_STATUS, health.fan);
    if (health.power.empty())
        enclosure->RemoveAttribute(ATTR_NAME_POWER_SUPPLY_STATUS);
    else
        SetUnlessEmpty(*enclosure, ATTR_NAME_POWER_SUPPLY_STATUS, health.power);
    SetUnlessEmpty(*enclosure, ATTR_NAME_TEMPERATURE_STATUS, health.temperature);
    SetUnlessEmpty(*enclosure, ATTR_NAME_STATUS, health.status);

    // A failed path outranks everything. Flag mask 0x6000 matters only when no path has failed:
    // failure 0, present 0x03 and flags 0x2000 give cabling not recommended. With both maps zero
    // the attribute is not set at all.
    const auto failure = ReplyNumber(reply, BusField<"bRedundantPathFailureMap">());
    const auto present = ReplyNumber(reply, BusField<"bRedundantPathPresentMap">());
    if (failure != 0 || present != 0) {
        const char* domain = failure != 0 ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                             : (ReplyNumber(reply, BusField<"wConnectionFlags">()) & 0x6000)
                                 ? ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED
                                 : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK;
        enclosure->SetAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS, Core::AttributeValue(domain));
    }
    // Read once and used for both the port name and the multi-domain paths, so the two follow the
    // same naming style.
    const bool longNames = controller.IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    SetUnlessEmpty(*enclosure, ATTR_NAME_PORT, BusPortName(reply, longNames));
    enclosure->SetAttribute(ATTR_NAME_BOX_INDEX, Core::AttributeValue(index));
    // The inquiry part of the reply is used only when the box marks it valid; otherwise product,
    // vendor and firmware are not set here.
    if (ReplyNumber(reply, BusField<"bInquiryValid">()) != 0) {
        enclosure->SetAttribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue(ReplyText(
                                                          reply, BoxInquiryField<"sProductID">())));
        enclosure->SetAttribute(ATTR_NAME_VENDOR_ID, Core::AttributeValue(ReplyText(
                                                         reply, BoxInquiryField<"sVendorID">())));
        enclosure->SetAttribute(
            ATTR_NAME_FIRMWARE_REVISION,
            Core::AttributeValue(ReplyText(reply, BoxInquiryField<"sProductRevision">())));
    }
    if (controller.IsAttributeTrue(ATTR_NAME_DUAL_DOMAIN_ENABLED)) {
        const Core::AttributeList paths = BuildMultiDomainPaths(reply, longNames);
        if (!paths.Empty())
            enclosure->SetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));
    }
    PublishBackplaneInfo(*enclosure, reply, controller.GetSelf());
    // Takes the old counterpart off the stale list so that the controller visit does not remove
    // it. At most one entry is erased, and the loop must stop there because the erased iterator
    // can't be advanced. Null entries are skipped.
    for (auto it = stale.Begin(); it != stale.End(); ++it) {
        if (*it && enclosure->IsSameDevice(**it)) {
            stale.Erase(it);
            break;
        }
    }
    PublishEnclosureModelName(handle);
    // Comes last, so the controller receives the enclosure with its attributes, cage record and
    // model name already in place.
    controller.ReceiveDevice(handle);
    return true;
}

namespace {

constexpr char kAdapterItself[] = "0000000000000000";
constexpr std::uint32_t kInquiryBytes = 96;

// "<port as two hex digits><SAS address>".
std::string TopologyKey(std::uint8_t port, const std::string& address) {
    // The port prefix keeps equal addresses on different ports apart. Its fixed width of two
    // characters is what lets the adapter visit cut it off again with substr(2).
    return Common::ByteToHex(port) + address;
}

// The length test comes first, so an empty or shorter parent address is not taken for the adapter.
bool IsAdapterItself(const std::string& address) {
    return address.size() == 16 && address.compare(0, 16, kAdapterItself) == 0;
}

}  // namespace

Core::OperationReturn DiscoverStorageEnclosure::visit(Schema::HostBusAdapter& adapter) {
    Core::OperationReturn result;
    PhysicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(adapter));
    // An adapter that did not answer keeps the enclosures found before.
    if (!table.Answered()) return Core::OperationReturn(ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    // The whole table is sorted before any walking, so the result does not depend on whether an
    // expander is listed before or after the devices attached to it.
    Topology topology;
    for (auto it = table.AllBegin(); it != table.AllEnd(); ++it) {
        const std::string& address = *it;
        const auto kind = DeviceAddress::GetPhysicalDeviceKind(address);
        const std::string attached = DeviceAddress::GetParentTargetText(address);
        const std::string attachKey =
            TopologyKey(DeviceAddress::GetParentCsmiPortNumber(address), attached);
        if (kind == DeviceAddress::kKindExpander) {
            const std::string ownKey = TopologyKey(DeviceAddress::GetCsmiPortNumber(address),
                                                   DeviceAddress::GetTargetText(address));
            topology.expander[ownKey] = address;
            topology.expanders[attachKey].PushBack(ownKey);
            // The expander also lists itself among its own children; WalkExpander passes over that
            // entry because it is neither a drive nor a SEP.
            topology.children[ownKey].PushBack(address);
        } else if (!IsAdapterItself(attached) &&
                   (kind == DeviceAddress::kKindPhysicalDrive || kind == DeviceAddress::kKindSep)) {
            // Drives and SEPs are filed under the expander they hang from. Those attached straight
            // to the adapter, and devices of other kinds, are left out and so never reach an
            // enclosure.
            topology.children[attachKey].PushBack(address);
        }
    }
    for (const auto& [attachKey, keys] : topology.expanders) {
        // Starts only from expanders whose parent is the adapter, on whichever port; deeper ones
        // are reached by recursion. The size test comes first because substr(2) throws on a
        // shorter key.
        if (attachKey.size() < 2 || !IsAdapterItself(attachKey.substr(2))) continue;
        // WalkExpander indexes the same maps with operator[], which can add entries, so the loop
        // runs over a copy.
        const KeyList roots = keys;
        for (const auto& key : roots) WalkExpander(adapter, key, topology, 1);
    }
    return result;
}

// Handles one expander, then the expanders attached to it, each one level deeper. The walked set
// is shared by the whole recursion, so an expander reachable by two routes is handled at the depth
// of the first.
void DiscoverStorageEnclosure::WalkExpander(Schema::HostBusAdapter& adapter, const std::string& key,
                                            Topology& topology, int depth) {
    // An attach graph that leads back to an expander already entered is not followed again.
    if (!topology.walked.Insert(key).second) return;
    // Drives are gathered over the whole loop and attached after it, so a drive listed after the
    // SEP still lands in the enclosure.
    Schema::StorageEnclosure::AddressList drives;
    Common::shared_ptr<Core::Device> enclosure;
    const KeyList children = topology.children[key];
    for (const auto& address : children) {
        const auto kind = DeviceAddress::GetPhysicalDeviceKind(address);
        if (kind == DeviceAddress::kKindPhysicalDrive) {
            drives.PushBack(address);
            continue;
        }
        if (kind != DeviceAddress::kKindSep) continue;
        const std::string sasAddress = DeviceAddress::GetTargetText(address);
        auto* sep = new Schema::SEP(address, true, sasAddress);
        const Common::shared_ptr<Core::Device> sepHandle(sep);
        // The buffer starts zeroed, so bytes the device does not return read as zero.
        std::uint8_t inquiry[kInquiryBytes] = {};
        SCSIIdentify identify(inquiry, sizeof inquiry);
        identify.SetBypassCache(true);
        // A SEP that does not answer is dropped and makes no enclosure; the loop goes on with the
        // remaining children.
        if (!identify.Execute(*sep)) continue;
        SetUnlessEmpty(*sep, ATTR_NAME_BOX, std::to_string(depth));
        SetUnlessEmpty(*sep, ATTR_NAME_PORT,
                       Common::UInt64ToDecimal(DeviceAddress::GetCsmiPortNumber(address)));
        SetUnlessEmpty(*sep, ATTR_NAME_WWID, sasAddress);
        // Standard INQUIRY data holds the product id in bytes 16 to 31 and the revision in bytes
        // 32 to 35. Neither is zero-terminated, hence the explicit lengths. Only the revision
        // loses its trailing blanks here.
        const std::string firmware =
            Common::TrimRight(std::string(reinterpret_cast<const char*>(inquiry + 32), 4));
        const std::string product(reinterpret_cast<const char*>(inquiry + 16), 16);
        SetUnlessEmpty(*sep, ATTR_NAME_FIRMWARE_REVISION, firmware);
        SetUnlessEmpty(*sep, ATTR_NAME_PRODUCT_ID, product);
        const std::string serial = ReadUnitSerialNumber(*sep);
        Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                 "CSMI Enclosure Found. Index: %d, SN: %s", depth, serial.c_str());
        auto* made =
            new Schema::StorageEnclosure(static_cast<std::uint8_t>(depth), serial, sasAddress);
        enclosure = Common::shared_ptr<Core::Device>(made);
        made->SetSEP(sepHandle);
        SetUnlessEmpty(*made, ATTR_NAME_FIRMWARE_REVISION, firmware);
        SetUnlessEmpty(*made, ATTR_NAME_PRODUCT_ID, product);
    }
    // Without an answering SEP there is no enclosure, and the gathered drives are not reported
    // from here. The expanders below are still walked.
    if (enclosure) {
        // The cast holds because this handle is only ever assigned a StorageEnclosure, in the loop
        // above.
        static_cast<Schema::StorageEnclosure&>(*enclosure).SetDriveAddressList(drives);
        PublishEnclosureModelName(enclosure);
        adapter.ReceiveDevice(enclosure);
    }
    const KeyList below = topology.expanders[key];
    // An expander directly on the adapter has depth 1, the one behind it depth 2, and so on; the
    // depth becomes the box number of what is found there.
    for (const auto& next : below) WalkExpander(adapter, next, topology, depth + 1);
}

}  // namespace Operations
