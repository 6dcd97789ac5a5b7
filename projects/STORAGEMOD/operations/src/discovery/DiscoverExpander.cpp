#include "STORAGEMOD/operations/src/discovery/DiscoverExpander.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"

namespace Operations {

namespace {

constexpr std::uint8_t kExpanderKind = 5;
constexpr std::uint8_t kNoBox = 255;
constexpr std::uint64_t kWwidBytes = 8;
constexpr std::uint64_t kVendorBytes = 8;
constexpr std::uint64_t kProductBytes = 16;

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& Status() {
    return StructureCatalogue::CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}

StructureCatalogue::FieldPlace Leading(StructureCatalogue::FieldPlace field, std::uint64_t bytes) {
    field.size = std::min(field.size, bytes);
    return field;
}

std::string HexText(const PhysicalDriveIdentify& identify,
                    const StructureCatalogue::FieldPlace& f) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : ReplyChars(identify, f)) {
        text += kDigits[c >> 4];
        text += kDigits[c & 0x0F];
    }
    return text;
}

std::string LongName(const PhysicalDriveIdentify& identify, std::uint64_t path) {
    return LongConnectorName(identify.Bytes(), identify.ByteSize(), Status<"bLongConnectorName">(),
                             path);
}

Core::OperationReturn Pass(Core::Device& visited, BMICDevice& transport, std::uint8_t box,
                           const std::vector<std::uint16_t>& list) {
    Core::OperationReturn result;
    const auto controllerHandle = Schema::FindOwningController(visited.GetSelf());
    auto* controller = dynamic_cast<Schema::ArrayController*>(controllerHandle.Get());
    if (controller == nullptr) return result;
    PhysicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(*controller));
    if (table.Count(kExpanderKind) == 0) return result;
    const bool longNames = controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    const bool multiPath = controller->IsAttributeTrue(ATTR_NAME_MULTI_PATH_SUPPORTED);
    const std::vector<std::string> addresses(table.Begin(kExpanderKind), table.End(kExpanderKind));
    for (const auto& address : addresses) {
        auto* expander = new Schema::Expander(address);
        const Common::shared_ptr<Core::Device> handle(expander);
        const std::uint16_t number = expander->GetDeviceNumber();
        bool listed = false;
        for (auto n : list) listed = listed || n == number;
        if (!list.empty() && !listed) continue;
        PhysicalDriveIdentify identify;
        if (!ReadPhysicalDriveIdentify(result, controllerHandle, transport, number, identify, 0)
                 .IsSuccess())
            return result;
        if (list.empty() && ReplyNumber(identify, Status<"bBoxIndex">()) != box) continue;

        const std::uint64_t active = ReplyNumber(identify, Status<"bActivePathNumber">());
        std::string port = longNames ? LongName(identify, active) : std::string();
        if (port.empty() || port == "  ") port = ReplyText(identify, Status<"sPhysicalPort">());
        SetUnlessEmpty(*expander, ATTR_NAME_PORT, port == "??" ? ATTR_VALUE_PORT_UNKNOWN : port);
        const auto physicalBox = ReplyNumber(identify, Status<"bPhysicalBox">());
        if (physicalBox != 0 && physicalBox != kNoBox)
            SetUnlessEmpty(*expander, ATTR_NAME_BOX, Common::UInt64ToDecimal(physicalBox));
        SetUnlessEmpty(*expander, ATTR_NAME_VENDOR_ID,
                       ReplyChars(identify, Leading(Status<"sDriveModel">(), kVendorBytes)));
        SetUnlessEmpty(
            *expander, ATTR_NAME_PRODUCT_ID,
            ReplyChars(identify, Leading(Status<"sDriveSerialNumber">(), kProductBytes)));
        SetUnlessEmpty(*expander, ATTR_NAME_FIRMWARE_REVISION,
                       ReplyChars(identify, Status<"sDriveFirmwareRevision">()));
        SetUnlessEmpty(*expander, ATTR_NAME_WWID,
                       HexText(identify, Leading(Status<"bWWID">(), kWwidBytes)));
        const auto present = ReplyNumber(identify, Status<"bRedundantPathPresentMap">());
        if (multiPath && active < kBoxPaths && (present & (std::uint64_t{1} << active))) {
            const std::string activePort =
                longNames ? LongName(identify, active)
                          : ReplyText(identify, Status<"bMultiPathPort">().Element(
                                                    active, kShortPortNameWidth));
            SetUnlessEmpty(*expander, ATTR_NAME_ACTIVE_PATH_PORT, activePort);
            SetUnlessEmpty(*expander, ATTR_NAME_ACTIVE_PATH_BOX,
                           Common::UInt64ToDecimal(
                               ReplyNumber(identify, Status<"bMultiPathBox">().Element(active))));
        }
        visited.ReceiveDevice(handle);
    }
    return result;
}

}  // namespace

DiscoverExpander::DiscoverExpander() : Core::DeviceOperation(7) {}

DiscoverExpander::~DiscoverExpander() = default;

Common::shared_ptr<Core::Filter> DiscoverExpander::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverExpanderFilter());
}

Core::OperationReturn DiscoverExpander::visit(Schema::ArrayController& controller) {
    return Pass(controller, controller, kNoBox, {});
}

Core::OperationReturn DiscoverExpander::visit(Schema::StorageEnclosure& enclosure) {
    const auto controller = Schema::FindOwningController(enclosure.GetParent());
    auto* bmic = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
    if (bmic == nullptr || dynamic_cast<ConcreteSCSIDevice*>(controller.Get()) == nullptr) {
        Core::OperationReturn failure;
        failure.SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_FAILURE));
        return failure;
    }
    const std::uint8_t box =
        Common::StringToUInt8(enclosure.GetAttributeString(ATTR_NAME_BOX_INDEX));
    std::vector<std::uint16_t> list;
    SenseControllerCommand<SenseBusParametersTrait> probe(box);
    if (probe.Execute(*bmic)) {
        const BusParametersReply reply = probe.GetBuffer();
        const auto count = ReplyNumber(reply, BusField<"bExpanderCount">());
        const auto& numbers = BusField<"wExpanderDeviceNumbers">();
        // The count is the device's word: only the entries the field holds are read.
        for (std::uint64_t k = 0; k < count && k < numbers.size / 2; ++k)
            list.push_back(static_cast<std::uint16_t>(ReplyNumber(reply, numbers.Element(k, 2))));
    }
    return Pass(enclosure, *bmic, box, list);
}

}  // namespace Operations
