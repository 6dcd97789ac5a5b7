#include "STORAGEMOD/operations/src/discovery/DiscoverTapeDrive.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Operations {

namespace {

using StructureCatalogue::CatalogueField;
using StructureCatalogue::FieldPlace;
using StructureCatalogue::NestedCatalogueField;

constexpr std::uint8_t kMaxBuses = 16;
constexpr std::uint8_t kTapeKind = 1;
constexpr std::uint64_t kTapeWwidBytes = 8;
constexpr std::uint8_t kUnknown = 255;

template <StructureCatalogue::FieldName F>
const FieldPlace& TapeStatusField() {
    return CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}
template <StructureCatalogue::FieldName F>
const FieldPlace& Standard() {
    return NestedCatalogueField<"PASS_THROUGH_SPECIAL_INQUIRY", "standardInquiryResponse",
                                "SCSI_STANDARD_INQUIRY_DATA", F>();
}
template <StructureCatalogue::FieldName F>
const FieldPlace& VendorPage() {
    return NestedCatalogueField<"PASS_THROUGH_SPECIAL_INQUIRY", "vendorInquiryResponse",
                                "SCSI_VENDOR_INQUIRY_DATA", F>();
}
template <StructureCatalogue::FieldName F>
const FieldPlace& SerialPage() {
    return NestedCatalogueField<"PASS_THROUGH_SPECIAL_INQUIRY", "deviceInformationResponse",
                                "SCSI_DEVICE_INFORMATION", F>();
}

std::string TapeHexText(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 0x0F];
    }
    return text;
}

std::string UnknownOr(std::uint64_t value, const char* unknown) {
    return value == kUnknown ? std::string(unknown) : Common::UInt64ToDecimal(value);
}

bool TapeMapHasBit(const DriveMap& map, std::uint64_t bit) {
    return bit < map.BitCapacity() && map.IsBitSet(bit);
}

using TapeInquiry = Common::copy_ptr<PassThroughSpecialInquiryTrait::Structure>;

void PublishTapeDrive(Schema::TapeDrive& tape, Core::Device& visited, const TapeInquiry& inquiry,
                      const PhysicalDriveIdentify& identify) {
    const std::uint64_t active = ReplyNumber(identify, TapeStatusField<"bActivePathNumber">());
    std::string port;
    if (visited.IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED))
        port = LongConnectorName(identify.Bytes(), identify.ByteSize(),
                                 TapeStatusField<"bLongConnectorName">(), active);
    if (port.empty() || port == "  ")
        port = ReplyText(identify, TapeStatusField<"sPhysicalPort">());
    SetUnlessEmpty(tape, ATTR_NAME_PORT, port == "??" ? ATTR_VALUE_PORT_UNKNOWN : port);
    const auto bay = ReplyNumber(identify, TapeStatusField<"bPhysicalBay">());
    SetUnlessEmpty(tape, ATTR_NAME_BOX,
                   UnknownOr(ReplyNumber(identify, TapeStatusField<"bPhysicalBox">()),
                             ATTR_VALUE_BOX_UNKNOWN));
    SetUnlessEmpty(tape, ATTR_NAME_BAY, UnknownOr(bay, ATTR_VALUE_BAY_UNKNOWN));
    const auto present = ReplyNumber(identify, TapeStatusField<"bRedundantPathPresentMap">());
    const auto failure = ReplyNumber(identify, TapeStatusField<"bRedundantPathFailureMap">());
    if (visited.IsAttributeTrue(ATTR_NAME_MULTI_PATH_SUPPORTED)) {
        Core::AttributeList paths;
        for (std::uint64_t i = 0; i < kBoxPaths; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (!((present | failure) & bit)) continue;
            Core::AttributeMap path;
            path[ATTR_NAME_PORT] = Core::AttributeValue(ReplyText(
                identify, TapeStatusField<"bMultiPathPort">().Element(i, kShortPortNameWidth)));
            path[ATTR_NAME_BOX] = Core::AttributeValue(Common::UInt64ToDecimal(
                ReplyNumber(identify, TapeStatusField<"bMultiPathBox">().Element(i))));
            path[ATTR_NAME_BAY] = Core::AttributeValue(Common::UInt64ToDecimal(bay));
            path[ATTR_NAME_MULTI_DOMAIN_STATUS] =
                Core::AttributeValue((failure & bit) ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                     : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
            path[ATTR_NAME_IS_PATH_ACTIVE] = Core::AttributeValue(
                active == i ? ATTR_VALUE_IS_PATH_ACTIVE_TRUE : ATTR_VALUE_IS_PATH_ACTIVE_FALSE);
            paths.PushBack(Core::AttributeValue(path));
        }
        if (!paths.Empty())
            tape.SetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));
    }
    FieldPlace wwid = TapeStatusField<"bWWID">();
    wwid.size = std::min(wwid.size, kTapeWwidBytes);
    SetUnlessEmpty(tape, ATTR_NAME_WWID, TapeHexText(ReplyChars(identify, wwid)));
    SetUnlessEmpty(tape, ATTR_NAME_PRODUCT_ID, ReplyText(inquiry, Standard<"sProductID">()));
    const std::string vendor = ReplyChars(inquiry, Standard<"sVendorID">());
    SetUnlessEmpty(tape, ATTR_NAME_VENDOR_ID, ReplyText(inquiry, Standard<"sVendorID">()));
    SetUnlessEmpty(tape, ATTR_NAME_REVISION_LEVEL,
                   ReplyText(inquiry, Standard<"sProductRevisionLevel">()));
    SetUnlessEmpty(tape, ATTR_NAME_ZEKTRA_PRODUCT_ID,
                   ReplyText(inquiry, VendorPage<"sProductID">()));
    SetUnlessEmpty(tape, ATTR_NAME_ZEKTRA_VENDOR_ID, ReplyText(inquiry, VendorPage<"sVendorID">()));
    SetUnlessEmpty(tape, ATTR_NAME_ZEKTRA_REVISION_LEVEL,
                   ReplyText(inquiry, VendorPage<"sProductRevisionLevel">()));
    SetUnlessEmpty(tape, ATTR_NAME_SERIAL_NUMBER,
                   ReplyText(inquiry, SerialPage<"sSerialNumber">()));

    FieldPlace marker = Standard<"bVendorSpecific2">();
    marker.size = std::min<std::uint64_t>(marker.size, 3);
    const bool maker = vendor == "ZEKTRA  " || vendor == "ZL      ";
    const char* mode = ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED;
    if (maker && ReplyChars(inquiry, marker) == "DR-")
        mode = (ReplyNumber(inquiry, Standard<"deviceInfo">().Element(0)) & 0x1F) == 5
                   ? ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED
                   : ATTR_VALUE_ZRNT_MODE_SUPPORTED_DISABLED;
    SetUnlessEmpty(tape, ATTR_NAME_ZRNT_MODE, mode);
    SetUnlessEmpty(tape, ATTR_NAME_STATUS,
                   tape.AttributeEquals(ATTR_NAME_ZRNT_MODE, ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED)
                       ? ATTR_VALUE_STATUS_OK_ZRNT_MODE
                       : ATTR_VALUE_STATUS_OK);
    if (present != 0 || failure != 0)
        tape.SetAttribute(
            ATTR_NAME_MULTI_DOMAIN_STATUS,
            Core::AttributeValue(failure != 0 ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                              : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK));
}

Core::OperationReturn TapePass(Core::Device& visited, BMICDevice& transport) {
    Core::OperationReturn result;
    SenseControllerCommand<IdentifyControllerTrait> identifyCommand;
    if (!ExecuteAndReport(identifyCommand, &transport, result)) return result;
    const auto& identify = identifyCommand.GetBuffer();
    PhysicalDriveMap map(transport);
    if (auto* cage = dynamic_cast<Schema::DriveCage*>(&visited)) {
        const auto perBus = static_cast<std::uint8_t>(
            ReplyNumber(identify, CatalogueField<"IDENTIFY_CONTROLLER", "bDrivesPerBus">()));
        if (perBus == 0) {
            map.Or(cage->GetDriveMap());
        } else {
            const auto start = static_cast<std::uint8_t>(
                (cage->GetBoxIndex() * (perBus >> 4) + cage->GetBayOffset()) * 16);
            for (std::uint64_t n = start; n < std::uint64_t{start} + 16u; ++n)
                if (n < map.BitCapacity()) map.SetBit(n);
        }
    } else {
        const auto count =
            ReplyNumber(identify, CatalogueField<"IDENTIFY_CONTROLLER", "bEnclosureCount">());
        std::uint64_t found = 0;
        for (std::uint8_t bus = 0; bus < kMaxBuses && found < count; ++bus) {
            SenseControllerCommand<SenseBusParametersTrait> probe(bus);
            if (!probe.Execute(transport)) continue;
            const BusParametersReply reply = probe.GetBuffer();
            if (!BoxAnswers(reply)) continue;
            map.Or(SenseBusBusMap(transport, reply));
            ++found;
        }
    }
    const bool onCage = dynamic_cast<Schema::DriveCage*>(&visited) != nullptr;

    const auto controllerHandle = Schema::FindOwningController(visited.GetSelf());
    auto* controller = dynamic_cast<Schema::ArrayController*>(controllerHandle.Get());
    if (controller == nullptr) return result;
    PhysicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(*controller));
    if (table.Count(kTapeKind) == 0) return result;
    const std::vector<std::string> addresses(table.Begin(kTapeKind), table.End(kTapeKind));
    for (const auto& address : addresses) {
        const std::uint16_t number = DeviceAddress::GetDeviceNumber(address);
        if (TapeMapHasBit(map, number) != onCage) continue;
        SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(number);
        if (!inquiry.Execute(transport)) continue;
        const TapeInquiry reply = inquiry.GetBuffer();
        const auto type = ReplyNumber(reply, SerialPage<"bDeviceType">()) & 0x7F;
        if (type != 1 && type != 4 && type != 7) continue;
        Core::OperationReturn local;
        PhysicalDriveIdentify identifyTape;
        ReadPhysicalDriveIdentify(local, controllerHandle, transport, number, identifyTape, 0);
        auto* tape = new Schema::TapeDrive(address, number);
        const Common::shared_ptr<Core::Device> handle(tape);
        PublishTapeDrive(*tape, visited, reply, identifyTape);
        visited.ReceiveDevice(handle);
    }
    return result;
}

}  // namespace

DiscoverTapeDrive::DiscoverTapeDrive() : Core::DeviceOperation(7) {}

DiscoverTapeDrive::~DiscoverTapeDrive() = default;

Common::shared_ptr<Core::Filter> DiscoverTapeDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverTapeDriveFilter());
}

Core::OperationReturn DiscoverTapeDrive::visit(Schema::ArrayController& controller) {
    return TapePass(controller, controller);
}

Core::OperationReturn DiscoverTapeDrive::visit(Schema::DriveCage& cage) {
    return TapePass(cage, cage);
}

}  // namespace Operations
