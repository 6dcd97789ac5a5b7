// Helpers of the storage operation tests: a device of any registered type, the names in a type's
// prototype list, and a capture of the debug log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "COMMON/tests/LogCapture.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace storagetest {

// A new device of the class bound to type (the root: a new root); empty for an unknown type. key
// is the device's address, number or key, as its class takes one.
inline Common::shared_ptr<Core::Device> MakeDevice(const std::string& type,
                                                   const std::string& key = "1") {
    // Types are tried in turn and the first match returns. A caller that may pass an unregistered
    // type has to check the result before it dereferences it.
    if (type == ATTR_VALUE_TYPE_MOD_ROOT) return Schema::ModRoot::Create();
    // Here the key is parsed as a 16-bit number. The logical map is sized for 32 drives and the
    // five physical maps for 128, and all of them start with no drive set, so a test has to add
    // the members it needs.
    if (type == ATTR_VALUE_TYPE_ARRAY)
        return Core::DevicePtr(new Schema::Array(Common::StringToUInt16(key), LogicalDriveMap(32),
                                                 PhysicalDriveMap(128), PhysicalDriveMap(128),
                                                 PhysicalDriveMap(128), PhysicalDriveMap(128),
                                                 PhysicalDriveMap(128), {}, 0, 0));
    // The 32 and 128 are the same figures that size the array's maps above; the key goes in last,
    // as text.
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
        return Core::DevicePtr(new Schema::ArrayController("", 32, 128, key));
    if (type == ATTR_VALUE_TYPE_DRIVE_CAGE)
        return Core::DevicePtr(
            new Schema::DriveCage(1, 0, key, PhysicalDriveMap(std::uint16_t{128})));
    if (type == ATTR_VALUE_TYPE_EXPANDER) return Core::DevicePtr(new Schema::Expander(key));
    if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE)
        return Core::DevicePtr(new Schema::LogicalDrive(Common::StringToUInt16(key), ""));
    // The key is parsed as an 8-bit number, so tests that need several distinct groups should keep
    // their keys within 0 to 255. The parity group below works the same way.
    if (type == ATTR_VALUE_TYPE_MIRROR_GROUP)
        return Core::DevicePtr(new Schema::MirrorGroup(Common::ParseUInt8Value(key), {}));
    if (type == ATTR_VALUE_TYPE_PARITY_GROUP)
        return Core::DevicePtr(new Schema::ParityGroup(Common::ParseUInt8Value(key), {}));
    // One key fills two arguments, once as text and once as a parsed number: the default gives the
    // text "1" and the number 1. A key that isn't numeric therefore leaves the second argument to
    // the parser.
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
        return Core::DevicePtr(new Schema::PhysicalDrive(key, Common::ParseUInt16Value(key),
                                                         PhysicalDriveType::Unassigned, 0));
    if (type == ATTR_VALUE_TYPE_TAPE_DRIVE)
        return Core::DevicePtr(new Schema::TapeDrive(key, Common::StringToUInt16(key)));
    // Both text arguments get the same key, so a test can't tell from the value which of the two
    // it is reading back.
    if (type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE)
        return Core::DevicePtr(new Schema::NonQuorvexPhysicalDrive(key, key));
    // The key becomes the port's number, while the text argument before it stays empty.
    if (type == ATTR_VALUE_TYPE_PORT)
        return Core::DevicePtr(new Schema::Port(std::string(), Common::StringToUInt16(key)));
    if (type == ATTR_VALUE_TYPE_SEP)
        return Core::DevicePtr(new Schema::SEP(key, false, std::string()));
    if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
        return Core::DevicePtr(new Schema::StorageEnclosure(1, std::string(), key));
    if (type == ATTR_VALUE_TYPE_HBA) return Core::DevicePtr(new Schema::HostBusAdapter(key));
    if (type == ATTR_VALUE_TYPE_STORAGE_VOLUME)
        return Core::DevicePtr(new Schema::StorageVolume(key, key, "", "", ""));
    // The key is not used for this type, so remote volumes made with different keys are built
    // alike.
    if (type == ATTR_VALUE_TYPE_REMOTE_VOLUME) return Core::DevicePtr(new Schema::RemoteVolume());
    // The server is built without arguments and takes the key as its name afterwards. The concrete
    // pointer is kept until then, and ownership passes to the shared pointer on return.
    if (type == ATTR_VALUE_TYPE_SERVER) {
        auto* server = new Schema::Server();
        server->SetName(key);
        return Core::DevicePtr(server);
    }
    return Core::DevicePtr();
}

// Operation names in the type's prototype list, in order.
inline std::vector<std::string> PrototypeNames(const std::string& type) {
    std::vector<std::string> names;
    // A type without a prototype list gives a null pointer and so an empty result, the same as a
    // type whose list is empty. Names are appended in list order, so tests can compare the
    // sequence as well as the content.
    if (Core::OperationList* list = Core::DeviceOperationRegistration::FindPrototypeList(type))
        for (const auto& operation : *list) names.push_back(operation->GetNameText());
    return names;
}

using commontest::LogCapture;

}  // namespace storagetest
