#include "FLASHMOD/operations/src/component/NVRAMOperations.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr std::uint32_t kNvramPage = 256;

using NvramWrite = SetControllerCommand<NVRAMPassThroughTrait>;
using BusSense = SenseControllerCommand<SenseBusParametersTrait>;

// The read form with a reply buffer of the caller's size and the length it announces.
class NvramReadBack : public ControllerCommand<NVRAMPassThroughTrait> {
public:
    NvramReadBack(const Buffer& room, std::uint32_t parameter, std::uint32_t announced)
        : ControllerCommand<NVRAMPassThroughTrait>(room, Interface::SysMod::Command::kDirectionIn,
                                                   parameter, 0, announced) {}
};

bool FamilyIn(const Core::Device& controller, std::initializer_list<const char*> families) {
    for (const char* family : families)
        if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family)) return true;
    return false;
}

bool OffersIdOne(const Core::Device& c) {
    return FamilyIn(c, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1});
}

bool OffersIdEight(const Core::Device& c) {
    return FamilyIn(c, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1});
}

bool NvramFamily(const Core::Device& c) {
    return FamilyIn(c, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN});
}

// The ids the controller offers, in order: 1, 4 and 5 (bays on bus 0, 1), 8 when asked.
std::vector<int> NvramIds(const Common::shared_ptr<Core::Device>& device, bool withEight) {
    std::vector<int> ids;
    auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get());
    if (controller == nullptr) return ids;
    if (OffersIdOne(*controller)) ids.push_back(1);
    for (std::uint32_t bus = 0; bus < 2; ++bus) {
        BusSense sense(bus, 0);
        if (sense.Execute(*controller) &&
            ReplyNumber(sense.GetBuffer(), BusField<"bBayCount">()) != 0)
            ids.push_back(static_cast<int>(bus + 4));
    }
    if (withEight && OffersIdEight(*controller)) ids.push_back(8);
    return ids;
}

Common::shared_ptr<Core::Capability> NvramInstance(const std::string& value, bool marked) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), marked, false));
}

// The capability: `first` and `second` then the id class, or nothing and the not-found reason.
Common::shared_ptr<Core::Capability> NvramCapability(
    const std::vector<int>& ids, std::initializer_list<Common::shared_ptr<Core::Capability>> lead) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (ids.empty()) {
        root->SetAttribute(ATTR_NAME_UNAVAILABLE_REASON,
                           Core::AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_NVRAM_NOT_FOUND));
        return root;
    }
    for (const auto& c : lead) root->ReceiveCapability(c);
    Common::shared_ptr<Core::Capability> idClass = DriveFlashClass(
        ATTR_NAME_BMIC_I2C_ID, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const int id : ids) idClass->ReceiveCapability(NvramInstance(std::to_string(id), false));
    root->ReceiveCapability(idClass);
    return root;
}

class NvramFilter : public Core::Filter {
public:
    NvramFilter(Core::DeviceOperation* operation, bool read) : operation_(operation), read_(read) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer = FilterControllerStatus().Apply(device);
        if (answer.IsAvailable()) answer = FilterOFAStatus(read_ ? 0 : 1).Apply(device);
        if (!answer.IsAvailable()) return answer;
        if (!device || !NvramFamily(*device)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
            return answer;
        }
        if (read_ && device->HasAttribute(ATTR_NAME_FIRMWARE_VERSION) &&
            static_cast<float>(std::strtod(
                device->GetAttributeString(ATTR_NAME_FIRMWARE_VERSION).c_str(), nullptr)) < 0.02f) {
            answer.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE);
            return answer;
        }
        const auto capability = operation_->GetCapability(device);
        if (capability->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            answer.SetUnavailableReason(
                capability->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
        return answer;
    }

private:
    Core::DeviceOperation* operation_;
    bool read_;
};

std::uint32_t NvramParameter(std::uint8_t id, bool write) {
    return (std::uint32_t{id} << 24) | (write ? 0x10000u : 0u);
}

void NvramLog(const char* text) {
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s", text);
}

Core::OperationReturn WriteFailed(int error) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_FAILURE);
    result.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO,
                        Core::AttributeValue(std::int32_t{error}));
    return result;
}

}  // namespace

// ---- the flash ----------------------------------------------------------------------------------

WriteFlashNVRAM::WriteFlashNVRAM() : Core::DeviceOperation(7) {}
WriteFlashNVRAM::~WriteFlashNVRAM() = default;

Common::shared_ptr<Core::Filter> WriteFlashNVRAM::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new NvramFilter(const_cast<WriteFlashNVRAM*>(this), false));
}

Common::shared_ptr<Core::Capability> WriteFlashNVRAM::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    const auto number = [](const char* name) {
        Common::shared_ptr<Core::Capability> c =
            DriveFlashClass(name, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
        c->ReceiveCapability(NvramInstance("0", false));
        return c;
    };
    return NvramCapability(NvramIds(device, true),
                           {number(ATTR_NAME_BUFFER_ADDRESS), number(ATTR_NAME_BUFFER_SIZE)});
}

Core::OperationReturn WriteFlashNVRAM::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name :
         {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE, ATTR_NAME_BMIC_I2C_ID})
        if (!HasAttribute(name)) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    const std::string idText = GetAttributeString(ATTR_NAME_BMIC_I2C_ID);
    if (!OffersIdOne(device) && Common::StringToUInt16(idText) == 1)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_I2C_ID);
    if (!result.IsSuccess()) return result;
    const std::uint8_t id = Common::ParseUInt8Value(idText);
    if (id == 8 && !OffersIdEight(device))
        return Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    const auto image = LentComponentImage(*this, kComponentImageLimit, result);
    if (!image) return result;

    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "Flashing NVRAM with I2C ID of %u",
                             unsigned{id});
    NvramWrite::Buffer data(std::uint64_t{image->size()});
    std::memcpy(data.Bytes(), image->data(), image->size());
    NvramWrite write(data, NvramParameter(id, true), 0, static_cast<std::uint32_t>(image->size()));
    if (!ExecuteAndReport(write, static_cast<BMICDevice*>(&device), result)) {
        NvramLog("Failed to flash NVRAM");
        return result;
    }
    // The reply buffer holds a whole page at least; the bytes both sides have are compared.
    const auto size = static_cast<std::uint32_t>(image->size());
    NvramReadBack::Buffer room(std::uint64_t{std::max(size, kNvramPage)});
    NvramReadBack read(room, NvramParameter(id, false), size);
    if (!ExecuteAndReport(read, static_cast<BMICDevice*>(&device), result)) {
        NvramLog("Failed to verify (read back) NVRAM flash");
        return result;
    }
    const std::size_t compared = std::min<std::size_t>(size, read.GetBufferSize());
    if (std::memcmp(read.GetBytes(), image->data(), compared) == 0) {
        NvramLog("NVRAM Flash verified");
    } else {
        NvramLog("NVRAM Flash verification failed (data mismatch)");
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    return result;
}

// ---- the read -----------------------------------------------------------------------------------

ReadNVRAM::ReadNVRAM() : Core::DeviceOperation(7) {}
ReadNVRAM::~ReadNVRAM() = default;

Common::shared_ptr<Core::Filter> ReadNVRAM::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new NvramFilter(const_cast<ReadNVRAM*>(this), true));
}

Common::shared_ptr<Core::Capability> ReadNVRAM::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> file =
        DriveFlashClass(ATTR_NAME_OUTPUT_FILE_NAME, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_OPEN);
    file->ReceiveCapability(NvramInstance(std::string(), true));
    return NvramCapability(NvramIds(device, false), {file});
}

Core::OperationReturn ReadNVRAM::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name : {ATTR_NAME_OUTPUT_FILE_NAME, ATTR_NAME_BMIC_I2C_ID})
        if (!HasAttribute(name)) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    const std::string idText = GetAttributeString(ATTR_NAME_BMIC_I2C_ID);
    if (!OffersIdOne(device) && Common::StringToUInt16(idText) == 1)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_I2C_ID);
    if (!result.IsSuccess()) return result;
    NvramReadBack::Buffer room(std::uint64_t{kNvramPage});
    NvramReadBack read(room, NvramParameter(Common::ParseUInt8Value(idText), false), kNvramPage);
    if (!ExecuteAndReport(read, static_cast<BMICDevice*>(&device), result)) return result;

    const std::string path = GetAttributeString(ATTR_NAME_OUTPUT_FILE_NAME);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return WriteFailed(errno);
    std::size_t written = 0;
    const std::size_t page = std::min<std::size_t>(kNvramPage, read.GetBufferSize());
    while (written < page) {
        const ssize_t n = ::write(fd, read.GetBytes() + written, page - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const int error = written == page ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && written == page) return WriteFailed(errno);
    if (written != page) return WriteFailed(error);
    return result;
}

}  // namespace Operations
