#include "STORAGEMOD/operations/src/diagnostics/ReadConfigurationData.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/ProcessEnd.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using ConfigNode = ReadDeviceDiagnosticInfo::Node;

// A record must hold its creation id (0x1060..0x106F) and stay a sane allocation.
constexpr std::uint64_t kSmallestRecord = 0x1070;
constexpr std::uint64_t kLargestRecord = 64ull << 20;
constexpr std::size_t kCreationIdAt = 0x1060;
constexpr std::size_t kCreationIdBytes = 16;

struct RecordSignature {
    const char* text;
    std::size_t at;
};
constexpr RecordSignature kRecordSignatures[] = {{"VQRD_RIS", 8}, {"KELMAR", 1}, {"TRAMBOL", 1}};

class ReadConfigurationDataFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        FilterOFAStatus activation;
        Core::FilterReturn answer = activation.Apply(device);
        if (!answer.IsAvailable() || !device) return answer;
        if (device->GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY) ==
            "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR") {
            answer.SetUnavailableReason("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
            return answer;
        }
        if (!device->HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_COUNT)) {
            answer.SetUnavailableReason("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
        } else if (device->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_COUNT) == 0) {
            answer.SetUnavailableReason("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_COUNT_ZERO");
        }
        return answer;
    }
};

// The record of one drive, read in chunks of 8 blocks (1 when the count is not a multiple of 8);
// false when a read fails or the first chunk carries no signature letter.
bool ReadRecord(SCSIDevice& drive, std::uint64_t first, std::uint64_t blocks,
                std::uint16_t blockSize, std::string& record) {
    record.assign(static_cast<std::size_t>(blocks * blockSize), '\0');
    const std::uint64_t chunk = blocks % 8 == 0 ? 8 : 1;
    const auto length = static_cast<std::uint32_t>(chunk * blockSize);
    const bool wide = first > 0xFFFFFFFFull;
    for (std::uint64_t done = 0; done < blocks; done += chunk) {
        auto* into = reinterpret_cast<std::uint8_t*>(record.data()) + done * blockSize;
        bool ok = false;
        if (wide) {
            SCSIRead16 read(first + done, into, length, blockSize);
            read.SetDoNotCache(true);
            read.SetBypassCache(true);
            ok = read.Execute(drive);
        } else {
            SCSIRead10 read(static_cast<std::uint32_t>(first + done), into, length, blockSize);
            read.SetDoNotCache(true);
            read.SetBypassCache(true);
            ok = read.Execute(drive);
        }
        if (!ok) return false;
        if (done == 0 && record[8] != 'V' && record[1] != 'K' && record[1] != 'T') return false;
    }
    return true;
}

// The controller's physical drives by the text of their device numbers, each number's first
// drive in the order a search down the controller meets them (one walk for every present drive).
std::unordered_map<std::string, Common::shared_ptr<Core::Device>> DrivesByNumber(
    Schema::ArrayController& controller) {
    Core::DeviceFinder finder(controller.GetSelf());
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    std::unordered_map<std::string, Common::shared_ptr<Core::Device>> byNumber;
    for (const Common::shared_ptr<Core::Device>& drive : drives)
        if (drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER))
            byNumber.emplace(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER), drive);
    return byNumber;
}

void AddConfigMember(const ConfigNode& parent, const char* type, std::uint64_t size,
                     const Core::AttributeValue& name, const std::string& value) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign(type);
    map[ATTR_NAME_SIZE] = Core::AttributeValue(size);
    map[ATTR_NAME_NAME] = name;
    map[ATTR_NAME_VALUE] = Core::AttributeValue(value);
    ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_MEMBER, std::move(map));
}

Core::AttributeValue NameOf(const char* name) {
    Core::AttributeValue value;
    value.Assign(name);
    return value;
}

}  // namespace

ReadConfigurationData::ReadConfigurationData() : Core::DeviceOperation(0) {
    ReadDeviceDiagnosticInfo::RegisterFormatters();
}

ReadConfigurationData::~ReadConfigurationData() = default;

Common::shared_ptr<Core::Filter> ReadConfigurationData::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadConfigurationDataFilter());
}

Core::OperationReturn ReadConfigurationData::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerCommand<IdentifyControllerTrait> identify;
    ExecuteAndReport(identify, &controller, result);
    if (!result.IsSuccess()) return result;
    const std::uint8_t* id = identify.GetBytes();
    const std::uint64_t idLength = identify.GetBufferSize();
    namespace F = Schema::Field;
    std::uint64_t logicalDrives =
        F::Read(id, idLength, F::IdentifyController<"bConfiguredLogicalDrives">());
    if (logicalDrives == 0xFF)
        logicalDrives = F::Read(id, idLength, F::IdentifyController<"wExtendedLogicalUnitCount">());

    std::map<std::string, std::vector<unsigned short>> groups;
    std::map<unsigned short, std::string> creators;

    bool parityInitialising = false;
    if (logicalDrives != 0) {
        for (std::uint16_t i = 0; result.IsSuccess() && i < controller.GetMaxLogicalDrives(); ++i) {
            SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(i);
            SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(i);
            if (!ExecuteAndReport(config, &controller, result)) break;
            if (!ExecuteAndReport(status, &controller, result)) break;
            if (Schema::LogicalDrive::GetStatusText(status.GetBytes(), status.GetBufferSize()) ==
                "ATTR_VALUE_STATUS_RPI_IN_PROGRESS") {
                parityInitialising = true;
                break;
            }
        }
    }

    if (!parityInitialising) {
        // The present-drive map; an extended map is copied only as far as the reply reaches.
        std::vector<std::uint8_t> map;
        const std::uint16_t maxDrives = controller.GetMaxPhysicalDrives();
        if (maxDrives <= 128) {
            const StructureCatalogue::FieldPlace& place =
                F::IdentifyController<"pbBigDrivePresentMap">();
            map.assign(16, 0);
            for (std::size_t b = 0; b < 16; ++b) map[b] = F::Read8(id, idLength, place.offset + b);
        } else {
            const std::uint64_t at =
                F::Read(id, idLength, F::IdentifyController<"wOffsetToExtendedDrivePresentMap">());
            map.assign((maxDrives + 7u) / 8u, 0);
            for (std::size_t b = 0; b < map.size(); ++b) map[b] = F::Read8(id, idLength, at + b);
        }
        const auto drives = DrivesByNumber(controller);
        for (std::size_t n = 0; n < map.size() * 8; ++n) {
            if (((map[n / 8] >> (n % 8)) & 1u) == 0) continue;
            // A report's section nobody waits for any more: the end does not wait for every
            // drive's record.
            if (Common::ProcessEndBegun()) {
                result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE);
                return result;
            }
            const auto number = static_cast<unsigned short>(n);
            const auto found = drives.find(std::to_string(number));
            const Common::shared_ptr<Core::Device> device =
                found != drives.end() ? found->second : Common::shared_ptr<Core::Device>();
            auto* drive = dynamic_cast<SCSIDevice*>(device.Get());
            if (drive == nullptr) {
                groups[std::string()].push_back(number);
                continue;
            }
            Core::OperationReturn driveResult;
            PhysicalDriveIdentify driveIdentify;
            ReadPhysicalDriveIdentify(driveResult, controller.GetSelf(), controller, number,
                                      driveIdentify, 0);
            const std::uint64_t blocks = IdentifyField<"dwRISSize">(driveIdentify);
            const std::uint64_t blockSize = IdentifyField<"wLogicalBlockSize">(driveIdentify);
            // 64-bit product: a count and size from the drive never wrap into a small buffer.
            const std::uint64_t bytes = blocks * blockSize;
            if (!driveResult.IsSuccess() || IdentifyField<"bQBXSupport">(driveIdentify) != 0 ||
                bytes < kSmallestRecord || bytes > kLargestRecord) {
                groups[std::string()].push_back(number);
                continue;
            }
            const std::uint64_t first = IdentifyField<"qwRISStartingLBA">(driveIdentify);
            std::string record;
            if (!ReadRecord(*drive, first, blocks, static_cast<std::uint16_t>(blockSize), record))
                continue;
            record[0] = '\0';
            record[record.size() - 1] = '\0';
            record[record.size() - 2] = '\0';
            creators[number] = record.substr(kCreationIdAt, kCreationIdBytes);
            groups[record].push_back(number);
        }
    }

    const ConfigNode root(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                                       Core::AttributeValue(Core::AttributeMap())));
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Core::Attribute(ATTR_NAME_DIAGNOSTIC_DATA, Core::AttributeValue(root)));
    Core::AttributeMap createdMap;
    createdMap[ATTR_NAME_NAME].Assign("CREATED_BY_DATA");
    const ConfigNode created =
        ReadDeviceDiagnosticInfo::AddNode(root, ATTR_NAME_STRUCTURE, std::move(createdMap));
    for (const auto& [number, creator] : creators)
        AddConfigMember(created, "char []", kCreationIdBytes,
                        Core::AttributeValue("DeviceNumber " + std::to_string(number) +
                                             " controller creation ID"),
                        creator);

    // std::string compares as unsigned bytes, a prefix first: the empty record leads.
    for (const auto& [record, numbers] : groups) {
        Core::AttributeMap dataMap;
        dataMap[ATTR_NAME_NAME].Assign("CONFIGURATION_DATA");
        const ConfigNode data =
            ReadDeviceDiagnosticInfo::AddNode(root, ATTR_NAME_STRUCTURE, std::move(dataMap));
        std::vector<std::uint8_t> numberBytes;
        for (const unsigned short number : numbers) {
            numberBytes.push_back(static_cast<std::uint8_t>(number & 0xFF));
            numberBytes.push_back(static_cast<std::uint8_t>(number >> 8));
        }
        AddConfigMember(data, "WORD []", numberBytes.size(), NameOf("wDeviceNumber"),
                        ReadDeviceDiagnosticInfo::FormatNumber<unsigned short>(numberBytes.data(),
                                                                               numberBytes.size()));
        const ConfigNode numbersNode =
            ReadDeviceDiagnosticInfo::FindChildByName(data, "wDeviceNumber");
        for (const unsigned short number : numbers) {
            Core::AttributeMap index;
            index[ATTR_NAME_VALUE].Assign(number);
            index[ATTR_NAME_ASSOCIATION] =
                Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(number));
            ReadDeviceDiagnosticInfo::AddNode(numbersNode, ATTR_NAME_INDEX, std::move(index));
        }
        if (record.size() > 20) {
            for (const RecordSignature& signature : kRecordSignatures) {
                const std::size_t length = std::strlen(signature.text);
                if (record.compare(signature.at, length, signature.text) != 0) continue;
                AddConfigMember(data, "char []", length, NameOf("sRISSignature"), signature.text);
                break;
            }
        }
        AddConfigMember(
            data, "BYTE []", record.size(), NameOf("bBuffer"),
            ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(record.data(), record.size()));
    }
    return result;
}

}  // namespace Operations
