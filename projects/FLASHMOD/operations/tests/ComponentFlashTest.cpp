// The component flashes against the simulated controller: the cache module's image in one
// component flash request, its precondition, and the images that one request cannot carry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FLASHMOD/operations/src/component/WriteFlashBackplanePIC.h"
#include "FLASHMOD/operations/src/component/WriteFlashDriveVexlock.h"
#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace {

using Operations::FirmwareImageRegistry;

std::vector<std::uint8_t> ComponentImage(std::size_t bytes, const std::string& version) {
    sim::FirmwareImage header;
    header.kind = 'M';
    header.model = "ZK CACHE MODULE";
    header.version = version;
    return sim::BuildFirmwareImage(header, bytes - sim::kFirmwareImageHeader - 4);
}

class ComponentFlash : public flashtest::FlashOnMachine {
protected:
    void SetUp() override { Start(); }
    template <class Op>
    Core::OperationReturn FlashImage(Op& operation, const std::vector<std::uint8_t>& image,
                                     std::size_t size, Core::DevicePtr on = Core::DevicePtr()) {
        const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
        operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_ADDRESS,
                               Core::AttributeValue(lease.Handle()));
        operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_SIZE,
                               Core::AttributeValue(std::to_string(size)));
        mark_ = machine_->Log().Mark();
        if (on && on->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            return operation.visit(static_cast<Schema::PhysicalDrive&>(*on));
        if (on) return operation.visit(static_cast<Schema::StorageEnclosure&>(*on));
        return operation.visit(static_cast<Schema::ArrayController&>(*controller_));
    }
    // The fixture's enclosure as a UBM backplane of that version in box index 2, with its PIC,
    // behind a controller that takes chunked UBM firmware.
    Core::DevicePtr Backplane(const char* ubmVersion) {
        const auto found = Schema::FindDescendants(
            controller_, Core::Attribute(ATTR_NAME_TYPE,
                                         Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)));
        EXPECT_FALSE(found.Empty());
        if (found.Empty()) return Core::DevicePtr();
        const Core::DevicePtr enclosure = *found.begin();
        enclosure->SetAttributeFromString(ATTR_NAME_BACKPLANE_PIC_PRESENT,
                                          ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE);
        enclosure->SetAttributeFromString(ATTR_NAME_BOX_INDEX, "2");
        enclosure->SetAttributeFromString(ATTR_NAME_BACKPLANE_UBM_VERSION, ubmVersion);
        controller_->SetAttributeFromString(ATTR_NAME_UBM_FW_CHUNKING_SUPPORTED,
                                            "ATTR_VALUE_UBM_FW_CHUNKING_SUPPORTED_TRUE");
        return enclosure;
    }
    // The component collect commands since the mark: "D3" or "D2:<CDB 2-5>/<length>".
    std::vector<std::string> Collects() const {
        std::vector<std::string> list;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (!r.bmicOpcode || (*r.bmicOpcode != 0xD2 && *r.bmicOpcode != 0xD3)) continue;
            if (r.cdb.size() < 10 || r.cdb[9] != 1) continue;
            char text[40];
            if (*r.bmicOpcode == 0xD3)
                std::snprintf(text, sizeof text, "D3");
            else
                std::snprintf(text, sizeof text, "D2:%02X%02X%02X%02X/%u", r.cdb[2], r.cdb[3],
                              r.cdb[4], r.cdb[5], static_cast<unsigned>(r.length));
            list.push_back(text);
        }
        return list;
    }
    // The 6Ch requests since the mark: CDB bytes 2-5, 7-8 and 9 in hex, "/" and the data length.
    std::vector<std::string> ComponentRequests() const {
        std::vector<std::string> requests;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (!r.bmicOpcode || *r.bmicOpcode != 0x6C || r.cdb.size() < 10) continue;
            char text[64];
            std::snprintf(text, sizeof text, "%02X%02X%02X%02X %02X%02X %02X/%u", r.cdb[2],
                          r.cdb[3], r.cdb[4], r.cdb[5], r.cdb[7], r.cdb[8], r.cdb[9],
                          static_cast<unsigned>(r.length));
            requests.push_back(text);
        }
        return requests;
    }
    std::string ComponentVersion(std::uint8_t component, std::uint16_t target) {
        std::string version;
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& versions = hw.controllers[0]->flash.componentFirmware;
            const auto it = versions.find(sim::Controller::ComponentKey(component, target));
            if (it != versions.end()) version = it->second;
        });
        return version;
    }
};

TEST_F(ComponentFlash, TheCacheModuleTakesItsImageInOneRequest) {
    Operations::WriteFlashFBWC operation;
    const std::vector<std::uint8_t> image = ComponentImage(49152, "1.20");
    const Core::OperationReturn result = FlashImage(operation, image, image.size());
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(std::vector<std::string>{"00000000 C000 00/49152"}, ComponentRequests());
    EXPECT_EQ("1.20", ComponentVersion(0, 0));
}

TEST_F(ComponentFlash, AnImageOneRequestCannotAnnounceIsRefusedFirst) {
    Operations::WriteFlashFBWC operation;
    const std::vector<std::uint8_t> image = ComponentImage(70000, "1.30");
    const Core::OperationReturn result = FlashImage(operation, image, image.size());
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ(ATTR_NAME_BUFFER_SIZE, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_TRUE(ComponentRequests().empty());

    Operations::WriteFlashFBWC missing;
    mark_ = machine_->Log().Mark();
    const Core::OperationReturn none =
        missing.visit(static_cast<Schema::ArrayController&>(*controller_));
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, none.GetStatus());
    EXPECT_EQ(ATTR_NAME_BUFFER_SIZE, none.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_TRUE(ComponentRequests().empty());
}

TEST_F(ComponentFlash, TheCacheModuleFlashNeedsASupportedInstalledModule) {
    struct Case {
        const char* family;
        const char* supported;
        const char* installed;
        const char* answer;
    };
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE,
         ATTR_VALUE_QUELLAN_CACHE_INSTALLED_TRUE,
         ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, "", "",
         ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_SUPPORTED},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE, "",
         ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_INSTALLED},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE,
         ATTR_VALUE_QUELLAN_CACHE_INSTALLED_TRUE, "available"},
    };
    Operations::WriteFlashFBWC operation;
    for (const Case& c : cases) {
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        controller_->SetAttributeFromString(ATTR_NAME_QUELLAN_CACHE_SUPPORTED, c.supported);
        controller_->SetAttributeFromString(ATTR_NAME_QUELLAN_CACHE_INSTALLED, c.installed);
        const Core::FilterReturn answer = operation.pFilterImpl()->Apply(controller_);
        EXPECT_EQ(c.answer, answer.IsAvailable()
                                ? std::string("available")
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON))
            << c.family << " " << c.supported << " " << c.installed;
    }
}

TEST_F(ComponentFlash, AUbmBackplaneTakesALargeImageInSegments) {
    const Core::DevicePtr enclosure = Backplane("5");
    ASSERT_TRUE(enclosure);
    Operations::WriteFlashBackplanePIC operation;
    const std::vector<std::uint8_t> image = ComponentImage(40000, "7.01");
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              FlashImage(operation, image, image.size(), enclosure).GetStatus());
    EXPECT_EQ((std::vector<std::string>{"D3", "D2:00000301/16384", "D2:00000302/16384",
                                        "D2:00000303/7232"}),
              Collects());
    const std::vector<std::string> requests = ComponentRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("02020000 0000 00", requests[0].substr(0, 16))
        << "no data: the backplane takes the collected image";
    EXPECT_EQ("7.01", ComponentVersion(2, 2));
}

TEST_F(ComponentFlash, AnOlderBackplaneTakesItInOneRequest) {
    const Core::DevicePtr enclosure = Backplane("4");
    ASSERT_TRUE(enclosure);
    Operations::WriteFlashBackplanePIC operation;
    const std::vector<std::uint8_t> image = ComponentImage(40000, "7.02");
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              FlashImage(operation, image, image.size(), enclosure).GetStatus());
    EXPECT_TRUE(Collects().empty());
    EXPECT_EQ(std::vector<std::string>{"02020000 9C40 00/40000"}, ComponentRequests());
    EXPECT_EQ("7.02", ComponentVersion(2, 2));
}

TEST_F(ComponentFlash, SegmentsWaitForAnActivationToEnd) {
    const Core::DevicePtr enclosure = Backplane("5");
    ASSERT_TRUE(enclosure);
    controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS,
                                        ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING);
    Operations::WriteFlashBackplanePIC operation;
    const std::vector<std::uint8_t> image = ComponentImage(40000, "7.03");
    const Core::OperationReturn result = FlashImage(operation, image, image.size(), enclosure);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILED, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_TRUE(Collects().empty());
    EXPECT_TRUE(ComponentRequests().empty());
}

TEST_F(ComponentFlash, ACarrierIsAddressedByItsDrivesDeviceNumber) {
    const auto drives = Schema::FindDescendants(
        controller_,
        Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
    ASSERT_FALSE(drives.Empty());
    const Core::DevicePtr drive = *drives.begin();
    drive->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, "300");
    Operations::WriteFlashDriveVexlock operation;
    const std::vector<std::uint8_t> image = ComponentImage(20000, "2.04");
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              FlashImage(operation, image, image.size(), drive).GetStatus());
    EXPECT_EQ(std::vector<std::string>{"2C010000 4E20 01/20000"}, ComponentRequests());
    EXPECT_EQ("2.04", ComponentVersion(1, 300));

    // Only an authenticated carrier behind the two families that carry them.
    struct Case {
        const char* family;
        const char* status;
        const char* answer;
    };
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK,
         ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, "",
         ATTR_VALUE_UNAVAILABLE_REASON_CARRIER_AUTHENTICATION_STATUS_NOT_OK},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK,
         "available"},
    };
    for (const Case& c : cases) {
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        drive->SetAttributeFromString(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, c.status);
        const Core::FilterReturn answer = operation.pFilterImpl()->Apply(drive);
        EXPECT_EQ(c.answer, answer.IsAvailable()
                                ? std::string("available")
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON))
            << c.family << " " << c.status;
    }
}

}  // namespace
