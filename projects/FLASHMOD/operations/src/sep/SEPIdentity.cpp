#include "FLASHMOD/operations/src/sep/SEPIdentity.h"

#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr std::size_t kIdentifyPaths = 8;  // bMultiPathBox holds eight paths

// A text of the reply, ending early at a zero byte.
std::string IdentifyText(const PhysicalDriveIdentify& identify, std::uint64_t offset,
                         std::uint64_t width) {
    std::string text;
    for (std::uint64_t i = 0; i < width; ++i) {
        const auto c = static_cast<char>(
            Schema::Field::Read8(identify.Bytes(), identify.ByteSize(), offset + i));
        if (c == '\0') break;
        text += c;
    }
    return text;
}

}  // namespace

bool SEPPortPresent(const std::string& port) {
    return !port.empty() && port != "  " && port != "??";
}

bool SEPBoxPresent(std::uint8_t box) {
    return box >= 1 && box <= 254;
}

bool ReadSEPIdentifyPlace(const Common::shared_ptr<Core::Device>& adapter, std::uint16_t number,
                          SEPIdentifyPlace& place) {
    namespace F = Schema::Field;
    PhysicalDriveIdentify identify;
    bool read = false;
    if (auto* transport = dynamic_cast<BMICDevice*>(adapter.Get())) {
        Core::OperationReturn result;
        read =
            ReadPhysicalDriveIdentify(result, adapter, *transport, number, identify, 0).IsSuccess();
    }
    const std::uint8_t* bytes = identify.Bytes();
    const std::uint64_t size = identify.ByteSize();
    place = SEPIdentifyPlace();
    // The model field holds the inquiry vendor (8) and product (16) identifications.
    place.product = IdentifyText(identify, F::PhysicalDriveStatus<"sDriveModel">().offset + 8, 16);
    place.revision =
        IdentifyText(identify, F::PhysicalDriveStatus<"sDriveFirmwareRevision">().offset, 8);
    const std::uint64_t wwid = F::PhysicalDriveStatus<"bWWID">().offset;
    std::uint8_t address[8] = {};
    for (std::uint64_t i = 0; i < 8; ++i) address[i] = F::Read8(bytes, size, wwid + i);
    place.wwid = FormatHexBytes(address, 8, "");
    place.port = IdentifyText(identify, F::PhysicalDriveStatus<"sPhysicalPort">().offset, 2);
    place.box = F::Read8(bytes, size, F::PhysicalDriveStatus<"bPhysicalBox">().offset);
    place.flags = F::Read32(bytes, size, F::PhysicalDriveStatus<"dwMiscDriveFlags">().offset);
    const std::uint8_t n =
        F::Read8(bytes, size, F::PhysicalDriveStatus<"bActivePathNumber">().offset);
    const std::uint8_t present =
        F::Read8(bytes, size, F::PhysicalDriveStatus<"bRedundantPathPresentMap">().offset);
    if (n < kIdentifyPaths && (present >> n & 1) != 0) {
        place.activePath = true;
        place.activePort =
            IdentifyText(identify, F::PhysicalDriveStatus<"bMultiPathPort">().offset + 2u * n, 2);
        place.activeBox =
            F::Read8(bytes, size, F::PhysicalDriveStatus<"bMultiPathBox">().offset + n);
    }
    return read;
}

SEPRecordedIdentity SEPRecordedIdentity::Record(const Common::shared_ptr<Core::Device>& adapter,
                                                const SEPIdentifyPlace& place) {
    SEPRecordedIdentity identity;
    identity.wwid = place.wwid;
    if (SEPPortPresent(place.port)) identity.port = place.port;
    if (SEPBoxPresent(place.box)) identity.box = place.box;
    if (identity.port.empty() || identity.box == 0 || !adapter) return identity;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const Common::shared_ptr<Core::Device> controller =
        finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!controller ||
        !controller->AttributeEquals(ATTR_NAME_MULTI_PATH_SUPPORTED,
                                     ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE) ||
        !place.activePath)
        return identity;
    if (SEPPortPresent(place.activePort)) identity.alternatePort = place.activePort;
    if (SEPBoxPresent(place.activeBox)) identity.alternateBox = place.activeBox;
    return identity;
}

bool SEPRecordedIdentity::MatchesAddress(const SEPIdentifyPlace& place) const {
    return place.wwid == wwid && wwid != std::string(16, '0');
}

bool SEPRecordedIdentity::MatchesLocation(const SEPIdentifyPlace& place) const {
    if (port.empty() || box == 0 || !SEPBoxPresent(place.box) || !SEPPortPresent(place.port))
        return false;
    if (!alternatePort.empty() && alternateBox != 0)
        return place.activePath && place.activePort == alternatePort &&
               place.activeBox == alternateBox;
    return place.port == port && place.box == box;
}

}  // namespace Operations
