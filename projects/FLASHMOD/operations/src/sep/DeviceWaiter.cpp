#include "FLASHMOD/operations/src/sep/DeviceWaiter.h"

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/DebugLog.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace Operations {

namespace {

using WaiterDevice = Common::shared_ptr<Core::Device>;
constexpr std::uint8_t kSepKind = 6;
constexpr std::size_t kWaiterPaths = 8;  // bMultiPathBox holds eight paths

// What the waiter reads of an identify reply.
struct SepPlace {
    std::string wwid;
    std::string port;
    std::uint8_t box = 0;
    bool activePath = false;  // the active path is one the reply describes
    std::string activePort;
    std::uint8_t activeBox = 0;
};

// A two-character text of the reply, ending early at a zero byte.
std::string WaiterText(const PhysicalDriveIdentify& identify, std::uint64_t offset) {
    std::string text;
    for (std::uint64_t i = 0; i < 2; ++i) {
        const auto c = static_cast<char>(
            Schema::Field::Read8(identify.Bytes(), identify.ByteSize(), offset + i));
        if (c == '\0') break;
        text += c;
    }
    return text;
}

bool PortPresent(const std::string& port) {
    return !port.empty() && port != "  " && port != "??";
}
bool BoxPresent(std::uint8_t box) {
    return box >= 1 && box <= 254;
}

SepPlace ReadSepPlace(const PhysicalDriveIdentify& identify) {
    namespace F = Schema::Field;
    const std::uint8_t* bytes = identify.Bytes();
    const std::uint64_t size = identify.ByteSize();
    SepPlace place;
    const std::uint64_t wwid = F::PhysicalDriveStatus<"bWWID">().offset;
    if (F::Inside(size, wwid, 8)) place.wwid = FormatHexBytes(bytes + wwid, 8, "");
    place.port = WaiterText(identify, F::PhysicalDriveStatus<"sPhysicalPort">().offset);
    place.box = F::Read8(bytes, size, F::PhysicalDriveStatus<"bPhysicalBox">().offset);
    const std::uint8_t n =
        F::Read8(bytes, size, F::PhysicalDriveStatus<"bActivePathNumber">().offset);
    const std::uint8_t present =
        F::Read8(bytes, size, F::PhysicalDriveStatus<"bRedundantPathPresentMap">().offset);
    if (n < kWaiterPaths && (present >> n & 1) != 0) {
        place.activePath = true;
        place.activePort =
            WaiterText(identify, F::PhysicalDriveStatus<"bMultiPathPort">().offset + 2u * n);
        place.activeBox =
            F::Read8(bytes, size, F::PhysicalDriveStatus<"bMultiPathBox">().offset + n);
    }
    return place;
}

// The identify data of a device number behind the adapter; zero-filled when the read fails.
bool ReadSepIdentify(const WaiterDevice& adapter, std::uint16_t number,
                     PhysicalDriveIdentify& identify) {
    auto* transport = dynamic_cast<BMICDevice*>(adapter.Get());
    if (transport == nullptr) return false;
    Core::OperationReturn result;
    return ReadPhysicalDriveIdentify(result, adapter, *transport, number, identify, 0).IsSuccess();
}

WaiterDevice WaiterAdapter(const WaiterDevice& device) {
    return device ? Schema::FindOwningAdapter(device->GetParent()) : WaiterDevice();
}

}  // namespace

void WaitForDeviceAfterReset(const std::function<bool()>& answered) {
    Platform::Clock& clock = Platform::Services::GetClock();
    clock.SleepMilliseconds(kDeviceWaitPauseMs);
    for (int remaining = kDeviceWaitSeconds; remaining >= 1;) {
        clock.SleepMilliseconds(kDeviceWaitPauseMs);
        remaining -= static_cast<int>(kDeviceWaitPauseMs / 1000);
        if (answered()) return;
    }
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "WARNING: Device did not answer ping after 375 seconds!");
}

DeviceWaiter::DeviceWaiter(Common::shared_ptr<Core::Device> sep) : device_(std::move(sep)) {
    const WaiterDevice adapter = WaiterAdapter(device_);
    behindArrayController_ = adapter && !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    auto* sepNode = dynamic_cast<Schema::SEP*>(device_.Get());
    if (!behindArrayController_ || sepNode == nullptr) return;
    PhysicalDriveIdentify identify;
    ReadSepIdentify(adapter, sepNode->GetDeviceNumber(), identify);
    const SepPlace place = ReadSepPlace(identify);
    wwid_ = place.wwid;
    if (PortPresent(place.port)) port_ = place.port;
    if (BoxPresent(place.box)) box_ = place.box;
    if (port_.empty() || box_ == 0) return;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const WaiterDevice controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!controller || !controller->AttributeEquals(ATTR_NAME_MULTI_PATH_SUPPORTED,
                                                    ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE) ||
        !place.activePath)
        return;
    if (PortPresent(place.activePort)) alternatePort_ = place.activePort;
    if (BoxPresent(place.activeBox)) alternateBox_ = place.activeBox;
}

DeviceWaiter::~DeviceWaiter() = default;

bool DeviceWaiter::Ping() {
    if (!behindArrayController_) return false;
    const WaiterDevice adapter = WaiterAdapter(device_);
    auto* scsi = dynamic_cast<ConcreteSCSIDevice*>(adapter.Get());
    if (scsi == nullptr) return false;
    PhysicalDeviceTable table(*scsi);
    const std::string zeros(16, '0');
    for (auto it = table.Begin(kSepKind); it != table.End(kSepKind); ++it) {
        const Schema::SEP candidate(*it, false, "");
        PhysicalDriveIdentify identify;
        const bool read = ReadSepIdentify(adapter, candidate.GetDeviceNumber(), identify);
        const SepPlace place = ReadSepPlace(identify);
        // A failed read gives sixteen zeros on both sides: no match by address then.
        bool found = place.wwid == wwid_ && wwid_ != zeros;
        if (!found && !port_.empty() && box_ != 0 && BoxPresent(place.box) &&
            PortPresent(place.port)) {
            if (!alternatePort_.empty() && alternateBox_ != 0)
                found = place.activePath && place.activePort == alternatePort_ &&
                        place.activeBox == alternateBox_;
            else
                found = place.port == port_ && place.box == box_;
        }
        if (found) return true;
        if (!read) break;
    }
    return false;
}

}  // namespace Operations
