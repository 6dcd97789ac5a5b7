// The controller firmware flash submitted through the browser layer's base handler, the browser
// started over the storage library as the web application starts it, on the flash fixture
// machine: the controller commands the flash sends, the new version the controller then reports,
// and a submitted buffer address that must not reach memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "sim/src/controller/FirmwareImage.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

class ControllerFlashPage : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        std::ifstream in(std::string(KVT_ROOT_DIR) +
                         "/projects/FLASHMOD/operations/tests/configs/flash.json");
        std::stringstream text;
        text << in.rdbuf();
        sim::LoadResult loaded = sim::Machine::FromJson(text.str());
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        Platform::ServiceSet services = loaded.machine->Services();
        services.clock = &clock_;
        services.namedLock = &namedLock_;
        Install(std::move(loaded.machine), &services);
    }
    void TearDown() override {
        std::filesystem::remove(imageFile_);
        SimCommandTest::TearDown();
    }
    // The flash's controller commands since mark, each opcode with its CDB bytes 2-5 where not 0.
    std::string FlashCommands(std::uint64_t mark) const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark)) {
            if (!r.bmicOpcode) continue;
            const std::uint8_t op = *r.bmicOpcode;
            if (op != 0x98 && op != 0x99 && op != 0xD2 && op != 0xD3 && op != 0xE3 && op != 0xF7)
                continue;
            char item[32];
            std::snprintf(item, sizeof item, r.bmicParameter ? "%02X:%08X" : "%02X", unsigned{op},
                          r.bmicParameter);
            text += (text.empty() ? "" : " ") + std::string(item);
            if (op == 0xD2) text += "/" + std::to_string(r.length);
        }
        return text;
    }
    static KVTSAL::NameValueList Pairs(const std::string& name, const std::string& value) {
        KVTSAL::NameValueList list;
        list.PushBack(Common::pair<std::string, std::string>(name, value));
        return list;
    }

    Platform::MemoryNamedLock namedLock_;
    std::string imageFile_ = std::filesystem::temp_directory_path() /
                             ("kvt-flash-page-" + std::to_string(::getpid()) + ".bin");
};

TEST_F(ControllerFlashPage, AFileFlashesTheControllerAndAnAddressIsRefused) {
    InFreshProcess([this] {
        sim::FirmwareImage header;
        header.model = "ZK RA-2400";
        header.version = "4.10";
        const std::vector<std::uint8_t> image =
            sim::BuildFirmwareImage(header, 16385 - sim::kFirmwareImageHeader - 4);
        std::ofstream(imageFile_, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));

        KVTSAL::RegisterOperations("kvt", false, false, true);
        // The browser's own firmware page only reports; the flash runs through the base handler.
        KVTSAL::SALOperationHandler::SetHandlerFactory([](const std::string& id) {
            return id == OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE
                       ? KVTSAL::SALOperationHandler::Handle(new KVTSAL::SALOperationHandler(id))
                       : KVTSAL::SALOperationHandler::Handle();
        });
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        ASSERT_TRUE(manager.SelectDevice(controllers[0]));

        KVTSAL::GetOperationDetails(OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE);
        std::uint64_t mark = machine_->Log().Mark();
        KVTSAL::OperationDetailsHandle page =
            KVTSAL::ExecuteOperation(Pairs(ATTR_NAME_FIRMWARE_FILE_NAME, imageFile_));
        EXPECT_EQ("ExecutedWithMessage", page->Status);
        EXPECT_EQ("98 D3 D2:00000201/16384 D2:00000202/1 E3 F7 D3 99", FlashCommands(mark));
        EXPECT_EQ("4.10", manager.FindDevice(controllers[0])
                              ->GetAttributeString(ATTR_NAME_FIRMWARE_VERSION_PENDING));

        // A submitted address names no image lent inside the process: refused, nothing sent.
        KVTSAL::GetOperationDetails(OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE);
        mark = machine_->Log().Mark();
        page = KVTSAL::ExecuteOperation(Pairs(ATTR_NAME_BUFFER_ADDRESS, "140737488355328"));
        EXPECT_EQ("ExecutedWithError", page->Status);
        EXPECT_EQ("", FlashCommands(mark));
    });
}

}  // namespace
