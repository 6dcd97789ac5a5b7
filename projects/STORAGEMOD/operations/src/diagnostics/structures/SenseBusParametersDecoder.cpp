// The sense bus parameters decoder: one Sense Bus Parameters (65h) for a drive box, its
// SENSE_BUS_PARAMETERS laid out by the catalogue, then its connection flags (read by the
// controller's SAS support), SEP and expander lists, failure maps, zoned bays, fan and power-supply
// modules and, on controllers of more than 128 drives, its extended installed-drive and bus maps.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using namespace MemberAnnotations;
using SbpNode = ReadDeviceDiagnosticInfo::Node;

constexpr char kSbpStructure[] = "SENSE_BUS_PARAMETERS";
constexpr char kSbpFlag[] = "ATTR_NAME_CONNECTION_FLAG";
constexpr char kSbpWarning[] = "ATTR_VALUE_STATUS_WARNING";
constexpr char kSbpInformational[] = "ATTR_VALUE_STATUS_INFORMATIONAL";
// The SEP and expander lists hold this many entries, whatever their counts claim.
constexpr std::uint8_t kSbpListEntries = 16;
constexpr std::uint64_t kSbpModuleHeader = 16;
constexpr std::uint16_t kSbpZonedBays = 128;
constexpr std::uint16_t kSbpExtendedMapsAbove = 128;
// bMoreControllerFlags of IDENTIFY_CONTROLLER, bit 5: the controller speaks SAS.
constexpr std::uint64_t kSbpMoreControllerFlags = 145;
constexpr std::uint8_t kSbpSasBit = 0x20;

constexpr BitMeaning kSbpFlagsLow[] = {
    {2, "ATTR_VALUE_CONNECTION_FLAG_DOWNGRADED_FROM_WIDE_TO_NARROW", kSbpWarning},
    {3, "ATTR_VALUE_CONNECTION_FLAG_MARQUEN_STORAGE_DETECTED"},
    {4, "ATTR_VALUE_CONNECTION_FLAG_UNSUPPORTED_BACKPLANE_ATTACHED_TO_BUS", kSbpWarning},
    {5, "ATTR_VALUE_CONNECTION_FLAG_ENCLOSURE_INTERRUPT_TEST_FAILED", kSbpWarning},
    {6, "ATTR_VALUE_CONNECTION_FLAG_PROTOCOL_CHIP_NOT_PRESENT", kSbpWarning},
    {7, "ATTR_VALUE_CONNECTION_FLAG_BACKPLANE_SELECTION_ERROR", kSbpWarning},
};
constexpr BitMeaning kSbpFlagsParallel[] = {
    {12, "ATTR_VALUE_CONNECTION_FLAG_TERMINATION_POWER_ERROR", ATTR_VALUE_STATUS_CRITICAL},
    {15, "ATTR_VALUE_CONNECTION_FLAG_CONNECTION_ERROR", ATTR_VALUE_STATUS_CRITICAL},
};
constexpr BitMeaning kSbpFlagsSas[] = {
    {8, "ATTR_VALUE_CONNECTION_FLAG_PSOC_OUT_OF_REVISION", ATTR_VALUE_STATUS_CRITICAL},
    {9, "ATTR_VALUE_CONNECTION_FLAG_PSOC_ERROR", ATTR_VALUE_STATUS_CRITICAL},
    {10, "ATTR_VALUE_CONNECTION_FLAG_PHY_ERRORS_DETECTED", kSbpWarning},
    {11, "ATTR_VALUE_CONNECTION_FLAG_SGPIO_ERROR", ATTR_VALUE_STATUS_CRITICAL},
    {12, "ATTR_VALUE_CONNECTION_FLAG_SINGLE_PORTED_DEVICE_WHERE_ONLY_IO_MODULE_2_PRESENT",
     ATTR_VALUE_STATUS_CRITICAL},
    {13, "ATTR_VALUE_CONNECTION_FLAG_REDUNDANT_IO_MODULES_NOT_CABLED_FOR_GOOD_FAULT_TOLERANCE",
     kSbpWarning},
    {14, "ATTR_VALUE_CONNECTION_FLAG_IO_MODULES_HAVE_MULTIPLE_PATHS_TO_CONTROLLER", kSbpWarning},
    {15, "ATTR_VALUE_CONNECTION_FLAG_BOX_FAILURE_DUE_TO_PRIMARY_IO_MODULE",
     ATTR_VALUE_STATUS_CRITICAL},
};
constexpr BitMeaning kSbpMoreFlags[] = {
    {0, "ATTR_VALUE_CONNECTION_FLAG_RUNNING_IN_LVD_MODE"},
    {1, "ATTR_VALUE_CONNECTION_FLAG_DAUGHTERCARD_ATTACHED"},
    {3, "ATTR_VALUE_CONNECTION_FLAG_UNSUPPORTED_FLASH_ROM", ATTR_VALUE_STATUS_CRITICAL},
    {4, "ATTR_VALUE_CONNECTION_FLAG_U160_DISABLED", ATTR_VALUE_STATUS_CRITICAL},
    {5, "ATTR_VALUE_CONNECTION_FLAG_BLINK_NOT_SUPPORTED", kSbpInformational},
    {6, "ATTR_VALUE_CONNECTION_FLAG_INCORRECT_CABLING", ATTR_VALUE_STATUS_CRITICAL},
    {7, "ATTR_VALUE_CONNECTION_FLAG_BOX_SUPPORTS_IO_MODULE_REDUNDANCY"},
};

bool ControllerSpeaksSas(BMICDevice& transport) {
    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (!identify.Execute(transport)) return false;
    const std::span<const std::uint8_t> bytes(identify.GetBytes(), identify.GetBufferSize());
    return (ReadLe(bytes, kSbpMoreControllerFlags, 1) & kSbpSasBit) != 0;
}

// A member the decoder adds after the catalogue's: {TYPE "BYTE []", SIZE, OFFSET, NAME, VALUE}.
SbpNode AddSbpMember(const SbpNode& structure, const char* name, const Core::AttributeValue& size,
                     const Core::AttributeValue& offset, const std::uint8_t* bytes,
                     std::uint64_t count) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign(static_cast<const char*>("BYTE []"));
    map[ATTR_NAME_SIZE] = size;
    map[ATTR_NAME_OFFSET] = offset;
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_VALUE] =
        Core::AttributeValue(ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(bytes, count));
    return ReadDeviceDiagnosticInfo::AddNode(structure, ATTR_NAME_MEMBER, std::move(map));
}

// True when [offset, offset + length) lies in a reply of size bytes.
bool SbpInside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

class SbpAnnotator {
public:
    SbpAnnotator(const SbpNode& structure, std::span<const std::uint8_t> reply)
        : structure_(structure), reply_(reply) {}

    std::uint64_t At(std::uint64_t offset, unsigned width) const {
        return ReadLe(reply_, offset, width);
    }
    SbpNode Member(const char* name) const {
        return ReadDeviceDiagnosticInfo::FindChildByName(structure_, name);
    }

    void ConnectionFlags(bool sas) const;
    void DeviceNumbers() const;
    void MoreConnectionFlags() const;
    void SepTypesAndFailures() const;
    void ZonedBays() const;
    void Modules() const;
    void ExtendedMaps(std::uint16_t maxDrives) const;

private:
    std::uint8_t ListCount(std::uint64_t offset) const {
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(At(offset, 1), kSbpListEntries));
    }
    void ExtendedMap(const char* name, std::uint64_t offsetField, std::uint16_t maxDrives) const;

    SbpNode structure_;
    std::span<const std::uint8_t> reply_;
};

void SbpAnnotator::ConnectionFlags(bool sas) const {
    const std::uint64_t flags = At(128, 2);
    const SbpNode member = Member("wConnectionFlags");
    // An external and an internal connector in use at once is a fault of both.
    const bool both = (flags & 0x03) == 0x03;
    if ((flags & 0x01) != 0)
        AddBitMeaning(member, 0, kSbpFlag, "ATTR_VALUE_CONNECTION_FLAG_EXTERNAL_CONNECTOR_IS_USED",
                      both ? ATTR_VALUE_STATUS_CRITICAL : nullptr);
    if ((flags & 0x02) != 0)
        AddBitMeaning(member, 1, kSbpFlag, "ATTR_VALUE_CONNECTION_FLAG_INTERNAL_CONNECTOR_IS_USED",
                      both ? ATTR_VALUE_STATUS_CRITICAL : nullptr);
    for (const BitMeaning& row : kSbpFlagsLow)
        if (((flags >> row.bit) & 1u) != 0)
            AddBitMeaning(member, row.bit, kSbpFlag, row.text, row.status);
    for (const BitMeaning& row : sas ? std::span<const BitMeaning>(kSbpFlagsSas)
                                     : std::span<const BitMeaning>(kSbpFlagsParallel))
        if (((flags >> row.bit) & 1u) != 0)
            AddBitMeaning(member, row.bit, kSbpFlag, row.text, row.status);
}

void SbpAnnotator::DeviceNumbers() const {
    const std::uint8_t seps = ListCount(324);
    for (std::uint8_t i = 0; i < seps; ++i)
        AddIndexEntry(Member("wSEPDeviceNumbers"), i, ATTR_NAME_ASSOCIATION,
                      Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(
                          static_cast<unsigned short>(At(341 + 2u * i, 2)))));
    const std::uint8_t expanders = ListCount(267);
    for (std::uint8_t i = 0; i < expanders; ++i)
        AddIndexEntry(Member("wExpanderDeviceNumbers"), i, ATTR_NAME_ASSOCIATION,
                      Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(
                          static_cast<unsigned short>(At(373 + 2u * i, 2)))));
}

void SbpAnnotator::MoreConnectionFlags() const {
    const std::uint64_t flags = At(265, 1);
    const SbpNode member = Member("bMoreConnectionFlags");
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
        const bool set = ((flags >> bit) & 1u) != 0;
        if (bit == 2) {
            AddBitMeaning(member, 2, kSbpFlag,
                          set ? "ATTR_VALUE_CONNECTION_FLAG_USING_BAY_NUMBERING"
                              : "ATTR_VALUE_CONNECTION_FLAG_USING_ID_NUMBERING");
            continue;
        }
        if (!set) continue;
        for (const BitMeaning& row : kSbpMoreFlags)
            if (row.bit == bit) AddBitMeaning(member, bit, kSbpFlag, row.text, row.status);
    }
}

void SbpAnnotator::SepTypesAndFailures() const {
    const std::uint8_t seps = ListCount(324);
    for (std::uint8_t i = 0; i < seps; ++i)
        AddIndexEntry(
            Member("bSEPDeviceTypes"), i, ATTR_NAME_META_VALUE,
            MetaPair("ATTR_NAME_SEP_TYPE", Core::AttributeValue(std::string(::SEPTypeText(
                                               static_cast<std::uint8_t>(At(325 + i, 1)))))));
    if (At(422, 1) != 0) SetMemberStatus(Member("bIOModuleFailureMap"), ATTR_VALUE_STATUS_CRITICAL);
    if (At(424, 1) != 0)
        SetMemberStatus(Member("bRedundantPathFailureMap"), ATTR_VALUE_STATUS_CRITICAL);
}

void SbpAnnotator::ZonedBays() const {
    for (std::uint16_t bay = 0; bay < kSbpZonedBays; ++bay) {
        const bool zoned = ((At(450 + bay / 8u, 1) >> (bay % 8u)) & 1u) != 0;
        Core::AttributeMap map;
        map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(bay));
        map[ATTR_NAME_META_VALUE] = MetaPair(
            "ATTR_NAME_ZONED_IN_ENCLOSURE_BAY",
            Core::AttributeValue(std::string(zoned ? "ATTR_VALUE_ZONED_IN_ENCLOSURE_BAY_TRUE"
                                                   : "ATTR_VALUE_ZONED_IN_ENCLOSURE_BAY_FALSE")));
        ReadDeviceDiagnosticInfo::AddNode(Member("pbZonedInEnclosureBayMap"),
                                          ATTR_NAME_BIT_POSITION, map);
    }
}

// The module block lies wherever the box says; each part of it is shown only when it lies wholly
// inside the reply.
void SbpAnnotator::Modules() const {
    const std::uint64_t block = At(416, 2);
    if (block == 0 || block >= At(412, 4) || !SbpInside(block, kSbpModuleHeader, reply_.size()))
        return;
    const std::uint8_t fans = reply_[block];
    const std::uint8_t supplies = reply_[block + 1];
    const SbpNode counts =
        AddSbpMember(structure_, "pbModuleCount", static_cast<unsigned char>(kSbpModuleHeader),
                     static_cast<unsigned short>(block), reply_.data() + block, kSbpModuleHeader);
    Core::AttributeMap fanCount;
    fanCount[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(0));
    fanCount[ATTR_NAME_META_VALUE] = MetaPair("ATTR_NAME_FAN_MODULE_COUNT", fans);
    ReadDeviceDiagnosticInfo::AddNode(counts, ATTR_NAME_INDEX, std::move(fanCount));
    Core::AttributeMap supplyCount;
    supplyCount[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(1));
    supplyCount[ATTR_NAME_META_VALUE] = MetaPair("ATTR_NAME_POWER_SUPPLY_MODULE_COUNT", supplies);
    ReadDeviceDiagnosticInfo::AddNode(counts, ATTR_NAME_INDEX, std::move(supplyCount));

    const std::uint64_t fanAt = block + kSbpModuleHeader;
    if (!SbpInside(fanAt, fans, reply_.size())) return;
    const SbpNode fanNode =
        AddSbpMember(structure_, "pbFanModuleStatus", fans, static_cast<unsigned int>(fanAt),
                     reply_.data() + fanAt, fans);
    for (std::uint16_t i = 0; i < fans; ++i)
        AddIndexEntry(
            fanNode, i, ATTR_NAME_META_VALUE,
            MetaPair("ATTR_NAME_FAN_MODULE_STATUS",
                     Core::AttributeValue(std::string(
                         ReadDeviceDiagnosticInfo::FanModuleStatusText(reply_[fanAt + i])))));
    const std::uint64_t supplyAt = fanAt + fans;
    if (!SbpInside(supplyAt, supplies, reply_.size())) return;
    const SbpNode supplyNode =
        AddSbpMember(structure_, "pbPowerSupplyModuleStatus", supplies,
                     static_cast<unsigned int>(supplyAt), reply_.data() + supplyAt, supplies);
    for (std::uint16_t i = 0; i < supplies; ++i)
        AddIndexEntry(
            supplyNode, i, ATTR_NAME_META_VALUE,
            MetaPair(
                "ATTR_NAME_POWER_SUPPLY_MODULE_STATUS",
                Core::AttributeValue(std::string(
                    ReadDeviceDiagnosticInfo::PowerSupplyModuleStatusText(reply_[supplyAt + i])))));
}

void SbpAnnotator::ExtendedMap(const char* name, std::uint64_t offsetField,
                               std::uint16_t maxDrives) const {
    const std::uint64_t at = At(offsetField, 2);
    const std::uint64_t bytes = (std::uint64_t{maxDrives} + 7) / 8;
    if (!SbpInside(at, bytes, reply_.size())) return;
    const SbpNode member = AddSbpMember(structure_, name, bytes * 8,
                                        static_cast<unsigned short>(at), reply_.data() + at, bytes);
    for (std::uint64_t bit = 0; bit < bytes * 8; ++bit) {
        if (((reply_[at + bit / 8] >> (bit % 8)) & 1u) == 0) continue;
        const auto number = static_cast<unsigned short>(bit);
        Core::AttributeMap map;
        map[ATTR_NAME_VALUE].Assign(number);
        map[ATTR_NAME_ASSOCIATION] =
            Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(number));
        ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, std::move(map));
    }
}

void SbpAnnotator::ExtendedMaps(std::uint16_t maxDrives) const {
    if (maxDrives <= kSbpExtendedMapsAbove) return;
    ExtendedMap("bExtendedInstalledDriveMap", 405, maxDrives);
    ExtendedMap("bExtendedBusMap", 407, maxDrives);
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeSenseBusParameters(BMICDevice& transport, Node parent,
                                                        const unsigned char& second,
                                                        const unsigned char& first) {
    const auto box = static_cast<std::uint32_t>(second * 256u + first);
    const bool sas = ControllerSpeaksSas(transport);
    SenseControllerCommand<SenseBusParametersTrait> command(box);
    if (!command.Execute(transport)) {
        AddCommandStatus(command, kSbpStructure, parent);
        return;
    }
    auto* device = dynamic_cast<Core::Device*>(&transport);
    const Core::DevicePtr self = device != nullptr ? device->GetSelf() : Core::DevicePtr();
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(static_cast<const char*>(kSbpStructure));
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
    DecodeStructure(kSbpStructure, command.GetBytes(), command.GetBufferSize(), structure, self);

    const SbpAnnotator annotate(structure, {command.GetBytes(), command.GetBufferSize()});
    annotate.ConnectionFlags(sas);
    annotate.DeviceNumbers();
    annotate.MoreConnectionFlags();
    annotate.SepTypesAndFailures();
    annotate.ZonedBays();
    annotate.Modules();
    annotate.ExtendedMaps(transport.GetMaxPhysicalDrives());
}

}  // namespace Operations
