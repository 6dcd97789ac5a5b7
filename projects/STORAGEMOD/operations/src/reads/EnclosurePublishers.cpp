#include "STORAGEMOD/operations/src/reads/EnclosurePublishers.h"

#include <cstdio>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

constexpr std::uint64_t kSepTypeEntries = 16;
constexpr std::uint64_t kChassisSerialCharacters = 24;
constexpr std::uint64_t kEnclosureConnectorMapsAbove = 1275;  // dwFixedStructureLength
constexpr char kGenericEnclosureName[] = "Storage Enclosure";

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& AlarmField() {
    static const StructureCatalogue::FieldPlace place =
        BusField<"alarmData">().Within(StructureCatalogue::CatalogueField<"ALARM_STRUCTURE", F>());
    return place;
}

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& PicField() {
    static const StructureCatalogue::FieldPlace place = BusField<"trevoBackplaneInfo">().Within(
        StructureCatalogue::CatalogueField<"TREVO_BACKPLANE_INFO", F>());
    return place;
}

template <StructureCatalogue::FieldName F>
const StructureCatalogue::FieldPlace& UbmField() {
    static const StructureCatalogue::FieldPlace place = BusField<"ubmBackplaneInfo">().Within(
        StructureCatalogue::CatalogueField<"UBM_BACKPLANE_INFO", F>());
    return place;
}

void SetEnclosureText(Core::Device& device, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        device, Core::Attribute(name, Core::AttributeValue(text)));
}

bool LongNamesSupported(Core::Device& enclosure) {
    const auto controller = Schema::FindOwningController(enclosure.GetSelf());
    return controller && controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
}

const char* SepBackplaneTypeText(std::uint64_t code) {
    static const char* const kTypes[] = {
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_NO_MANAGEMENT,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_SGPIO,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_SGPIO_OVER_SMP,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_SSP,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_VANTOR_VEXLOCK,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_VANTOR_TREVO,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_UBM_BACKPLANE,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_VANTOR_UBM_TYPE1,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_NOT_CONNECTED,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_MIXED,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_VPP,
        ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_DIRECT_ATTACH,
    };
    return code < std::size(kTypes) ? kTypes[code] : ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_UNKNOWN;
}

const char* UbmProgrammingCapsText(std::uint64_t code) {
    switch (code) {
        case 0:
            return ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_NOT_SUPPORTED;
        case 1:
            return ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_ONLINE_SUPPORTED;
        case 3:
            return ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_OFFLINE_SUPPORTED;
        case 4:
            return ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_VENDOR_SPECIFIC;
        default:
            return ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_UNKNOWN;
    }
}

// The maker's enclosures: inquiry product ids as the enclosure reports them (16 characters,
// blank padded) and the canonical ids EnclosureModelName gives families of them.
const Common::map<std::string, std::string>& EnclosureModelTable() {
    static const Common::map<std::string, std::string> table = [] {
        Common::map<std::string, std::string> rows;
        const char* const kRows[][2] = {
            {"QVX-ENC-2U12", "Quorvex D2612 Enclosure"},
            {"QVX-ENC-2U25", "Quorvex D2625 Enclosure"},
            {"QVX-IDRAWER", "Quorvex D6084 Internal Drawer"},
            {"QVX-EDRAWER", "Quorvex D6084 External Drawer"},
            {"QVX-SEP-BOARD", "Quorvex Backplane Enclosure"},
            {"QVX-SAS-SWITCH", "Quorvex SAS Switch Enclosure"},
            {"QVX-CONN-MODULE", "Quorvex I/O Module Enclosure"},
            {"ZK SHELF-12     ", "Zektra Shelf 12 Enclosure"},
            {"ZK SHELF-24     ", "Zektra Shelf 24 Enclosure"},
            {"ZK SHELF-60     ", "Zektra Shelf 60 Enclosure"},
            {"QE12 LFF 3U     ", "Quorvex D3612 Enclosure"},
            {"QE24 SFF 2U     ", "Quorvex D2624 Enclosure"},
            {"QE24 SFF 2U B   ", "Quorvex D2624 Enclosure"},
            {"QE70 LFF 5U     ", "Quorvex D5070 Enclosure"},
            {"QE70 LFF 5U B   ", "Quorvex D5070 Enclosure"},
            {"QE8 SFF 1U      ", "Quorvex D1608 Enclosure"},
            {"QE4 NVME 1U     ", "Quorvex N1604 NVMe Enclosure"},
            {"QE8 NVME 2U     ", "Quorvex N2608 NVMe Enclosure"},
            {"QBP 8SFF        ", "Quorvex 8 SFF Drive Cage"},
            {"QBP 4LFF        ", "Quorvex 4 LFF Drive Cage"},
        };
        for (const auto& row : kRows) rows[row[0]] = row[1];
        return rows;
    }();
    return table;
}

}  // namespace

void PublishEnclosureStatus(Core::Device& enclosure, const BusParametersReply& reply) {
    for (const char* name : {ATTR_NAME_FAN_STATUS, ATTR_NAME_POWER_SUPPLY_STATUS,
                             ATTR_NAME_TEMPERATURE_STATUS, ATTR_NAME_STATUS})
        enclosure.RemoveAttribute(name);
    const auto alarm = ReplyNumber(reply, AlarmField<"bAlarmStatus">());
    const auto temperature = ReplyNumber(reply, AlarmField<"bTempStatus">());
    const auto valid = ReplyNumber(reply, AlarmField<"bValidAlarmBits">());
    std::string fan, power, heat;
    if (valid & 0x01)
        fan = (alarm & 0x10)   ? ATTR_VALUE_FAN_STATUS_DEGRADED
              : (alarm & 0x01) ? ATTR_VALUE_FAN_STATUS_FAILURE
                               : ATTR_VALUE_FAN_STATUS_OK;
    if (valid & 0x08)
        power = (alarm & 0x08) ? ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED
                               : ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT;
    else if (ReplyNumber(reply, BusField<"bSEPDeviceTypes">().Element(0)) == 3)
        power = ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT;
    if (valid & 0x02)
        heat = (temperature & 0x01)   ? ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION
               : (temperature & 0x02) ? ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION
                                      : ATTR_VALUE_TEMPERATURE_STATUS_OK;
    // A degraded condition outranks a critical one.
    const char* status = ATTR_VALUE_STATUS_OK;
    if (fan == ATTR_VALUE_FAN_STATUS_DEGRADED ||
        power == ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED ||
        heat == ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION)
        status = ATTR_VALUE_STATUS_DEGRADED;
    else if (fan == ATTR_VALUE_FAN_STATUS_FAILURE ||
             heat == ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION)
        status = ATTR_VALUE_STATUS_CRITICAL;
    SetEnclosureText(enclosure, ATTR_NAME_FAN_STATUS, fan);
    SetEnclosureText(enclosure, ATTR_NAME_POWER_SUPPLY_STATUS, power);
    SetEnclosureText(enclosure, ATTR_NAME_TEMPERATURE_STATUS, heat);
    SetEnclosureText(enclosure, ATTR_NAME_STATUS, status);
}

void PublishEnclosureLocation(Core::Device& enclosure, const BusParametersReply& reply) {
    SetEnclosureText(enclosure, ATTR_NAME_PORT, BusPortName(reply, LongNamesSupported(enclosure)));
    enclosure.SetAttribute(ATTR_NAME_BOX, Core::AttributeValue(Common::UInt64ToDecimal(
                                              ReplyNumber(reply, BusField<"bPhysicalBox">()))));
    SetEnclosureText(enclosure, ATTR_NAME_LOCATION,
                     (ReplyNumber(reply, BusField<"wConnectionFlags">()) & 0x01)
                         ? ATTR_VALUE_LOCATION_EXTERNAL
                         : ATTR_VALUE_LOCATION_INTERNAL);
}

Core::AttributeList BuildMultiDomainPaths(const BusParametersReply& reply, bool longNames) {
    const auto failure = ReplyNumber(reply, BusField<"bRedundantPathFailureMap">());
    const auto activePath = ReplyNumber(reply, BusField<"bActivePathNumber">());
    // A path number of 8 or more names no path: it is never used as a shift count.
    std::uint64_t active = activePath < kBoxPaths ? (std::uint64_t{1} << activePath) : 0;
    std::uint64_t listed =
        failure | ReplyNumber(reply, BusField<"bRedundantPathPresentMap">()) | active;
    if (ReplyNumber(reply, BusField<"dwFixedStructureLength">()) > kEnclosureConnectorMapsAbove) {
        active |= ReplyNumber(reply, BusField<"bActiveConnectorMap">());
        listed |= ReplyNumber(reply, BusField<"bConnectorMap">());
    }
    static const StructureCatalogue::FieldPlace* const kBoxes[kBoxPaths] = {
        &BusField<"bMultiPathBox1">(), &BusField<"bMultiPathBox2">(), &BusField<"bMultiPathBox3">(),
        &BusField<"bMultiPathBox4">(), &BusField<"bMultiPathBox5">(), &BusField<"bMultiPathBox6">(),
        &BusField<"bMultiPathBox7">(), &BusField<"bMultiPathBox8">()};
    Core::AttributeList activeList, inactiveList;
    for (std::uint64_t k = 0; k < kBoxPaths; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        if (!(listed & bit)) continue;
        Core::AttributeMap path;
        path[ATTR_NAME_PORT] = Core::AttributeValue(
            longNames ? LongConnectorName(reply.Bytes(), reply.ByteSize(),
                                          BusField<"bLongConnectorName">(), k)
                      : Common::Trim(ReplyText(
                            reply, BusField<"bMultiPathPort">().Element(k, kShortPortNameWidth))));
        path[ATTR_NAME_BOX] =
            Core::AttributeValue(Common::UInt64ToDecimal(ReplyNumber(reply, *kBoxes[k])));
        path[ATTR_NAME_MULTI_DOMAIN_STATUS] =
            Core::AttributeValue((failure & bit) ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                 : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
        path[ATTR_NAME_IS_PATH_ACTIVE] = Core::AttributeValue(
            (active & bit) ? ATTR_VALUE_IS_PATH_ACTIVE_TRUE : ATTR_VALUE_IS_PATH_ACTIVE_FALSE);
        ((active & bit) ? activeList : inactiveList).PushBack(Core::AttributeValue(path));
    }
    for (const auto& path : inactiveList) activeList.PushBack(path);
    return activeList;
}

void PublishMultiDomainPaths(Core::Device& enclosure, const BusParametersReply& reply) {
    const auto failure = ReplyNumber(reply, BusField<"bRedundantPathFailureMap">());
    const auto present = ReplyNumber(reply, BusField<"bRedundantPathPresentMap">());
    if (failure != 0 || present != 0)
        enclosure.SetAttribute(
            ATTR_NAME_MULTI_DOMAIN_STATUS,
            Core::AttributeValue(failure != 0 ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                 : (ReplyNumber(reply, BusField<"wConnectionFlags">()) & 0x6000)
                                     ? ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED
                                     : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK));
    const auto controller = Schema::FindOwningController(enclosure.GetSelf());
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_DUAL_DOMAIN_ENABLED)) return;
    const Core::AttributeList paths = BuildMultiDomainPaths(
        reply, controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED));
    // One path is no choice of paths.
    if (paths.Size() >= 2)
        enclosure.SetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));
}

void PublishEnclosureIdentity(Core::Device& enclosure, const BusParametersReply& reply) {
    if (ReplyNumber(reply, BusField<"bInquiryValid">()) != 0) {
        enclosure.SetAttribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue(ReplyText(
                                                         reply, BoxInquiryField<"sProductID">())));
        enclosure.SetAttribute(ATTR_NAME_VENDOR_ID, Core::AttributeValue(ReplyText(
                                                        reply, BoxInquiryField<"sVendorID">())));
        enclosure.SetAttribute(
            ATTR_NAME_FIRMWARE_REVISION,
            Core::AttributeValue(ReplyText(reply, BoxInquiryField<"sProductRevision">())));
    }
    enclosure.SetAttribute(
        ATTR_NAME_SERIAL_NUMBER,
        Core::AttributeValue(ReplyText(
            reply, BusField<"sChassisSerialNumber">().Element(0, kChassisSerialCharacters))));
}

void PublishBackplaneInfo(Core::Device& enclosure, const BusParametersReply& reply,
                          Common::shared_ptr<Core::Device> controller) {
    const auto count = ReplyNumber(reply, BusField<"bSEPCount">());
    if (count == 0) {
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PRESENT,
                         ATTR_VALUE_BACKPLANE_PIC_PRESENT_FALSE);
        return;
    }
    // The count is the device's word: only the 16 entries of the field are walked.
    bool pic = false, ubm = false;
    for (std::uint64_t k = 0; k < count && k < kSepTypeEntries && !(pic && ubm); ++k) {
        const auto type = ReplyNumber(reply, BusField<"bSEPDeviceTypes">().Element(k));
        pic = pic || type == 5;
        ubm = ubm || type == 6 || type == 7;
    }
    enclosure.SetAttribute(ATTR_NAME_SEP_DEVICE_COUNT,
                           Core::AttributeValue(static_cast<std::uint8_t>(count)));
    SetEnclosureText(
        enclosure, ATTR_NAME_SEP_REPORTED_BACKPLANE_TYPE,
        SepBackplaneTypeText(ReplyNumber(reply, BusField<"bSEPDeviceTypes">().Element(0))));
    if (ubm && controller && controller->IsAttributeTrue(ATTR_NAME_UBM_CAPS_FIELD_SUPPORTED)) {
        enclosure.SetAttribute(ATTR_NAME_BACKPLANE_UBM_VERSION,
                               Core::AttributeValue(static_cast<std::uint32_t>(
                                   ReplyNumber(reply, UbmField<"dwManagerDeviceCode">()))));
        SetEnclosureText(
            enclosure, ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS,
            UbmProgrammingCapsText(ReplyNumber(reply, UbmField<"bProgrammingCaps">())));
    }
    if (pic) {
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PRESENT,
                         ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE);
        SetEnclosureText(
            enclosure, ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION,
            Common::UInt64ToDecimal(ReplyNumber(reply, PicField<"bApplicationFWVersion">())));
        SetEnclosureText(
            enclosure, ATTR_NAME_BACKPLANE_PIC_BOOTLOADER_FW_VERSION,
            Common::UInt64ToDecimal(ReplyNumber(reply, PicField<"bBootloaderFWVersion">())));
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_IN_BOOTLOADER,
                         ReplyNumber(reply, PicField<"bPICInBootloader">()) == 1
                             ? ATTR_VALUE_BACKPLANE_PIC_IN_BOOTLOADER_TRUE
                             : ATTR_VALUE_BACKPLANE_PIC_IN_BOOTLOADER_FALSE);
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME,
                         ReplyText(reply, PicField<"sProductString">()));
    }
    if (ubm) {
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PRESENT,
                         ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE);
        char version[16];
        std::snprintf(version, sizeof version, "%u.%02u",
                      static_cast<unsigned>(ReplyNumber(reply, UbmField<"bImageVersionMajor">())),
                      static_cast<unsigned>(ReplyNumber(reply, UbmField<"bImageVersionMinor">())));
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION, version);
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PCI_VENDOR_ID,
                         Common::UInt64ToDecimal(ReplyNumber(reply, UbmField<"wPCIVendorID">())));
        SetEnclosureText(
            enclosure, ATTR_NAME_BACKPLANE_PIC_MANAGER_DEVICE_CODE,
            Common::UInt64ToDecimal(ReplyNumber(reply, UbmField<"dwManagerDeviceCode">())));
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PART_NUMBER,
                         ReplyText(reply, UbmField<"sPartNumber">()));
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME,
                         ReplyText(reply, UbmField<"sProductString">()));
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_TYPE,
                         ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM);
    }
    if (!pic && !ubm)
        SetEnclosureText(enclosure, ATTR_NAME_BACKPLANE_PIC_PRESENT,
                         ATTR_VALUE_BACKPLANE_PIC_PRESENT_FALSE);
}

void PublishEnclosureModelName(const Common::shared_ptr<Core::Device>& enclosure) {
    if (!enclosure) return;
    std::string name = kGenericEnclosureName;
    if (enclosure->HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        const auto& table = EnclosureModelTable();
        auto row = table.Find(enclosure->GetAttributeString(ATTR_NAME_PRODUCT_ID));
        if (row == table.End()) row = table.Find(EnclosureModelName(enclosure));
        if (row != table.End()) name = row->second;
    }
    enclosure->SetAttribute(ATTR_NAME_MARKETING_NAME, Core::AttributeValue(name));
}

}  // namespace Operations
