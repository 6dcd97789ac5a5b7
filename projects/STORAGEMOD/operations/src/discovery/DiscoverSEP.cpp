#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"

#include <algorithm>
#include <string>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/EnclosureVersionModels.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr std::uint8_t kSepKind = 6;
constexpr std::uint8_t kSepNoBox = 255;
constexpr std::uint64_t kSepWwidBytes = 8;
constexpr std::uint32_t kUbmBackplaneFlag = 1u << 20;

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& SepStatusField() {
    return StructureCatalogue::CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}

// Bytes [from, from + size) of a field, within the field.
StructureCatalogue::FieldPlace Part(StructureCatalogue::FieldPlace field, std::uint64_t from,
                                    std::uint64_t size) {
    if (from >= field.size) return StructureCatalogue::FieldPlace::Nowhere();
    return {field.offset + from, std::min(size, field.size - from)};
}

std::string SepLongName(const PhysicalDriveIdentify& identify, std::uint64_t path) {
    return LongConnectorName(identify.Bytes(), identify.ByteSize(),
                             SepStatusField<"bLongConnectorName">(), path);
}

Common::shared_ptr<Core::Device> NearestController(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return device;
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
}

// The enclosure models whose processors report their subcomponent versions in READ BUFFER D0h,
// and the one that reports them in its SES element descriptors.

const char* const kReadBufferVersionNames[ReadEnclosureSubcomponentVersions::kVersionCount] = {
    ATTR_NAME_SEP_VERSION,
    ATTR_NAME_BPM_VERSION,
    ATTR_NAME_FCM_VERSION,
    ATTR_NAME_HMM_VERSION,
    ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION,
    ATTR_NAME_KORLIX_VERSION,
    ATTR_NAME_POWER_SUPPLY_VERSION};

const char* const kSesVersionNames[ReadEnclosureSubcomponentVersions2::kVersionCount] = {
    ATTR_NAME_DRIVE_BAY_VERSION,
    ATTR_NAME_DRIVE_BAY_CONNECTOR_VERSION,
    ATTR_NAME_ENCLOSURE_VERSION,
    ATTR_NAME_POWER_SUPPLY_VERSION,
    ATTR_NAME_FAN_MODULE_1_VERSION,
    ATTR_NAME_FAN_MODULE_2_VERSION,
    ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION,
    ATTR_NAME_PORT_A1_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_A2_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_A_SAS_EXPANDER_VERSION,
    ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION,
    ATTR_NAME_PORT_A_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION,
    ATTR_NAME_PORT_B1_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_B2_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_B_SAS_EXPANDER_VERSION,
    ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION,
    ATTR_NAME_PORT_B_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_MIDPLANE_LOGIC_VERSION,
    ATTR_NAME_LED_CONTROL_PSOC_VERSION,
    ATTR_NAME_MIDPLANE_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_POWER_CONVERTER_BOX_VERSION};

// Inquiry product ids (16 characters, blank padded) of the maker's SEPs and their marketing names.
// Built once, on first use, and only read afterwards.
const Common::map<std::string, std::string>& SEPMarketingNames() {
    static const Common::map<std::string, std::string> names = {
        {"QSW 6G SAS SW   ", "Quorvex 6Gb SAS Switch"},
        {"QSW 12G SAS SW  ", "Quorvex 12Gb SAS Switch"},
        {"QE12 LFF 2U     ", "Quorvex QE12 LFF Disk Enclosure"},
        {"QE25 SFF 2U     ", "Quorvex QE25 SFF Disk Enclosure"},
        {"ZKT-DRW-E 4U60  ", "Quorvex 4U60 Disk Drawer"},
        {"QSB 12 BLADE    ", "Quorvex Storage Blade"},
        {"QXP 12G EXP CARD", "Quorvex 12Gb SAS Expander Card"},
        {"ZKT SEP BRD 8   ", "Quorvex Internal Backplane SEP"},
        {"ZKT SEP BRD 24  ", "Quorvex Internal Backplane SEP"},
        {"QE12-SEP 2U     ", "Quorvex External Backplane SEP"},
        {"QSS 12G STORAGE ", "Quorvex SAS Storage"},
        {"QCM 12G IO MOD  ", "Quorvex SAS Connection Module"},
        {"QIM 12G INTERCON", "Quorvex SAS Interconnect Module"},
    };
    return names;
}

}  // namespace

DiscoverSEP::DiscoverSEP() : Core::DeviceOperation(7) {}

DiscoverSEP::~DiscoverSEP() = default;

Common::shared_ptr<Core::Filter> DiscoverSEP::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverSEPFilter());
}

Core::OperationReturn DiscoverSEP::visit(Schema::ArrayController& controller) {
    return DiscoverSEPsOfParent(controller, controller, controller, kSepNoBox, {});
}

Core::OperationReturn DiscoverSEP::visit(Schema::StorageEnclosure& enclosure) {
    Core::OperationReturn result;
    const auto adapter = Schema::FindOwningAdapter(enclosure.GetParent());
    if (adapter && adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) {
        // Enclosure discovery behind the adapter always keeps a SEP; without one there is
        // nothing to adopt.
        if (const auto sep = enclosure.GetSEP()) {
            PublishSEPSubcomponentVersions(sep);
            enclosure.ReceiveDevice(sep);
        }
        return result;
    }
    auto* bmic = dynamic_cast<ConcreteBMICDevice*>(adapter.Get());
    auto* scsi = dynamic_cast<ConcreteSCSIDevice*>(adapter.Get());
    if (bmic == nullptr || scsi == nullptr) {
        result.SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_FAILURE));
        return result;
    }
    const std::uint8_t box =
        Common::StringToUInt8(enclosure.GetAttributeString(ATTR_NAME_BOX_INDEX));
    std::vector<std::uint16_t> numbers;
    SenseControllerCommand<SenseBusParametersTrait> probe(box);
    if (probe.Execute(*bmic)) {
        const BusParametersReply reply = probe.GetBuffer();
        const auto count = ReplyNumber(reply, BusField<"bSEPCount">());
        const auto& field = BusField<"wSEPDeviceNumbers">();
        // The count is the device's word: only the numbers the reply holds are read.
        for (std::uint64_t k = 0; k < count && k < field.size / 2; ++k)
            numbers.push_back(static_cast<std::uint16_t>(ReplyNumber(reply, field.Element(k, 2))));
    }
    return DiscoverSEPsOfParent(enclosure, *bmic, *scsi, box, numbers);
}

Core::OperationReturn DiscoverSEP::DiscoverSEPsOfParent(Core::Device& parent, BMICDevice& bmic,
                                                        const ConcreteSCSIDevice& scsi,
                                                        std::uint8_t box,
                                                        const std::vector<std::uint16_t>& numbers) {
    Core::OperationReturn result;
    PhysicalDeviceTable table(scsi);
    if (table.Count(kSepKind) == 0) return result;
    const std::vector<std::string> addresses(table.Begin(kSepKind), table.End(kSepKind));
    auto inTable = [&](std::uint16_t number) {
        for (const auto& a : addresses)
            if (DeviceAddress::GetDeviceNumber(a) == number) return true;
        return false;
    };
    bool matched = !numbers.empty();
    for (const auto n : numbers) matched = matched && n != 0 && inTable(n);
    for (const auto& address : addresses) {
        const Common::shared_ptr<Core::Device> sep(new Schema::SEP(address, false, std::string()));
        if (matched) {
            const auto number = DeviceAddress::GetDeviceNumber(address);
            if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
                AdoptSEP(parent, bmic, sep, box, false);
            continue;
        }
        result = AdoptSEP(parent, bmic, sep, box, true);
        if (!result.IsSuccess()) break;
    }
    return result;
}

Core::OperationReturn DiscoverSEP::AdoptSEP(Core::Device& parent, BMICDevice& bmic,
                                            const Common::shared_ptr<Core::Device>& handle,
                                            std::uint8_t box, bool boxCheck) {
    Core::OperationReturn result;
    auto& sep = static_cast<Schema::SEP&>(*handle);
    const auto controller = NearestController(parent.GetSelf());
    PhysicalDriveIdentify identify;
    if (!ReadPhysicalDriveIdentify(result, Schema::FindOwningController(parent.GetSelf()), bmic,
                                   sep.GetDeviceNumber(), identify, 0)
             .IsSuccess())
        return result;
    if (boxCheck && ReplyNumber(identify, SepStatusField<"bBoxIndex">()) != box) return result;

    const std::uint64_t active = ReplyNumber(identify, SepStatusField<"bActivePathNumber">());
    // The controller tells whether it names connectors at length: a SEP's parent is mostly its
    // enclosure, which does not say, and "CN0" would be cut to its first two characters.
    std::string port;
    if (controller && controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED))
        port = SepLongName(identify, active);
    if (port.empty()) port = ReplyText(identify, SepStatusField<"sPhysicalPort">());
    SetUnlessEmpty(sep, ATTR_NAME_PORT, port == "??" ? ATTR_VALUE_PORT_UNKNOWN : port);
    const auto physicalBox = ReplyNumber(identify, SepStatusField<"bPhysicalBox">());
    if (physicalBox != 0 && physicalBox != kSepNoBox)
        SetUnlessEmpty(sep, ATTR_NAME_BOX, Common::UInt64ToDecimal(physicalBox));
    SetUnlessEmpty(sep, ATTR_NAME_VENDOR_ID,
                   ReplyText(identify, Part(SepStatusField<"sDriveModel">(), 0, 8)));
    SetUnlessEmpty(sep, ATTR_NAME_PRODUCT_ID,
                   ReplyText(identify, Part(SepStatusField<"sDriveModel">(), 8, 16)));
    SetUnlessEmpty(sep, ATTR_NAME_FIRMWARE_REVISION,
                   ReplyText(identify, SepStatusField<"sDriveFirmwareRevision">()));
    const std::string wwid =
        ReplyChars(identify, Part(SepStatusField<"bWWID">(), 0, kSepWwidBytes));
    SetUnlessEmpty(
        sep, ATTR_NAME_WWID,
        FormatHexBytes(reinterpret_cast<const std::uint8_t*>(wwid.data()), wwid.size(), ""));

    if (controller && controller->IsAttributeTrue(ATTR_NAME_MULTI_PATH_SUPPORTED)) {
        const bool longNames =
            controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
        const auto present = ReplyNumber(identify, SepStatusField<"bRedundantPathPresentMap">());
        // A path number of 8 or more names no path: no entry is read for it.
        if (active < kBoxPaths && (present & (std::uint64_t{1} << active))) {
            const std::string activePort =
                longNames ? SepLongName(identify, active)
                          : ReplyText(identify, SepStatusField<"bMultiPathPort">().Element(
                                                    active, kShortPortNameWidth));
            SetUnlessEmpty(sep, ATTR_NAME_ACTIVE_PATH_PORT, activePort);
            SetUnlessEmpty(sep, ATTR_NAME_ACTIVE_PATH_BOX,
                           Common::UInt64ToDecimal(ReplyNumber(
                               identify, SepStatusField<"bMultiPathBox">().Element(active))));
        }
    }
    PublishSEPSubcomponentVersions(handle);
    if (controller && controller->IsAttributeTrue(ATTR_NAME_ID_PHYS_DRIVE_INFO_SUPPORTED)) {
        const bool ubm =
            (ReplyNumber(identify, SepStatusField<"dwMiscDriveFlags">()) & kUbmBackplaneFlag) != 0;
        SetUnlessEmpty(
            sep, ATTR_NAME_SEP_HAS_UBM_BACKPLANE,
            ubm ? ATTR_VALUE_SEP_HAS_UBM_BACKPLANE_TRUE : ATTR_VALUE_SEP_HAS_UBM_BACKPLANE_FALSE);
        sep.SetAttribute(ATTR_NAME_SEP_BACKPLANE_BUFFER_SIZE,
                         Core::AttributeValue(static_cast<std::uint32_t>(
                             ReplyNumber(identify, SepStatusField<"dwUBMBufferSize">()))));
    }
    PublishSEPMarketingName(sep);
    parent.ReceiveDevice(handle);
    return result;
}

void DiscoverSEP::PublishSEPMarketingName(Schema::SEP& sep) {
    std::string name = "SEP";
    if (sep.HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        const auto& names = SEPMarketingNames();
        const auto it = names.Find(sep.GetAttributeString(ATTR_NAME_PRODUCT_ID));
        if (it != names.End()) name = it->second;
    }
    SetUnlessEmpty(sep, ATTR_NAME_MARKETING_NAME, name);
}

void DiscoverSEP::PublishSEPSubcomponentVersions(const Common::shared_ptr<Core::Device>& handle) {
    auto* sep = dynamic_cast<Schema::SEP*>(handle.Get());
    if (sep == nullptr || !sep->HasAttribute(ATTR_NAME_PRODUCT_ID)) return;
    const std::string model = Common::Trim(EnclosureModelName(handle));
    const SubcomponentVersionSource source = SubcomponentVersionSourceOf(model);
    if (source == SubcomponentVersionSource::ReadBuffer) {
        std::uint8_t buffer[ReadEnclosureSubcomponentVersions::kBufferSize] = {};
        ReadEnclosureSubcomponentVersions versions(buffer);
        if (!versions.Execute(*sep)) return;
        versions.Parse();
        for (int i = 0; i < ReadEnclosureSubcomponentVersions::kVersionCount; ++i)
            SetUnlessEmpty(*sep, kReadBufferVersionNames[i], versions.GetVersion(i));
        return;
    }
    if (source != SubcomponentVersionSource::SesPages) return;
    std::vector<std::uint8_t> configuration(ReadEnclosureConfigurationDiagnosticPage::kPageSize);
    ReadEnclosureConfigurationDiagnosticPage page(configuration.data());
    if (!page.Execute(*sep)) return;
    SetUnlessEmpty(*sep, ATTR_NAME_SEP_VERSION, "(1) " + page.GetProductRevision());
    std::vector<std::uint8_t> descriptors(ReadEnclosureSubcomponentVersions2::kBufferSize);
    ReadEnclosureSubcomponentVersions2 versions(descriptors.data());
    if (!versions.Execute(*sep) || !versions.Parse(configuration.data())) return;
    for (int i = 0; i < ReadEnclosureSubcomponentVersions2::kVersionCount; ++i)
        SetUnlessEmpty(*sep, kSesVersionNames[i], versions.GetVersion(i));
}

}  // namespace Operations
