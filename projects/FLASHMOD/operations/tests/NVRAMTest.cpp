// The backplane NVRAM pages against the simulated controller: the ids a controller offers, a page
// written and read back, a read-back that differs, and a page read into a file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FLASHMOD/operations/src/component/NVRAMOperations.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "sim/src/Faults.h"

namespace {

using Operations::FirmwareImageRegistry;

class NVRAMPages : public flashtest::FlashOnMachine {
protected:
    void SetUp() override {
        // Bays on bus 0 (box index 0) and bus 1 (box index 1).
        Start(flashtest::EditedFlashConfig([](nlohmann::json& controller) {
            controller["enclosures"].push_back({{"port", "CN0"}, {"box", 2}, {"bays", 2}});
        }));
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                            ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN);
    }
    template <class Op>
    Core::OperationReturn Perform(Op& operation, const flashtest::Arguments& arguments) {
        for (const auto& [name, value] : arguments)
            operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                   Core::AttributeValue(value));
        mark_ = machine_->Log().Mark();
        return operation.visit(static_cast<Schema::ArrayController&>(*controller_));
    }
    // The 46h requests since the mark: CDB 0, 2-5 and 7-8 in hex.
    std::vector<std::string> Requests() const {
        std::vector<std::string> list;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (!r.bmicOpcode || *r.bmicOpcode != 0x46 || r.cdb.size() < 10) continue;
            char text[40];
            std::snprintf(text, sizeof text, "%02X %02X%02X%02X%02X %02X%02X", r.cdb[0], r.cdb[2],
                          r.cdb[3], r.cdb[4], r.cdb[5], r.cdb[7], r.cdb[8]);
            list.push_back(text);
        }
        return list;
    }
    std::vector<std::uint8_t> Page(std::uint8_t id) {
        std::vector<std::uint8_t> page;
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& pages = hw.controllers[0]->nvramPages;
            if (const auto it = pages.find(id); it != pages.end()) page = it->second;
        });
        return page;
    }
    static std::string Ids(const Common::shared_ptr<Core::Capability>& root) {
        std::string text;
        const auto ids = root->FindCapability(ATTR_NAME_BMIC_I2C_ID);
        if (!ids) return "none";
        for (auto it = ids->ChildrenBegin(); it != ids->ChildrenEnd(); ++it)
            text += (text.empty() ? "" : " ") + (*it)->GetAttributeString(ATTR_NAME_BMIC_I2C_ID);
        return text;
    }
};

TEST_F(NVRAMPages, TheIdsFollowTheFamilyAndTheBays) {
    Operations::WriteFlashNVRAM flash;
    Operations::ReadNVRAM read;
    EXPECT_EQ("1 4 5 8", Ids(flash.GetCapability(controller_)));
    EXPECT_EQ("1 4 5", Ids(read.GetCapability(controller_)));
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL);
    EXPECT_EQ("4 5 8", Ids(flash.GetCapability(controller_)));
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN);
    const Core::FilterReturn answer = flash.pFilterImpl()->Apply(controller_);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
}

TEST_F(NVRAMPages, APageIsWrittenAndReadBack) {
    std::vector<std::uint8_t> image(256);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(255 - i);
    const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
    Operations::WriteFlashNVRAM flash;
    const Core::OperationReturn result = Perform(flash, {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()},
                                                         {ATTR_NAME_BUFFER_SIZE, "256"},
                                                         {ATTR_NAME_BMIC_I2C_ID, "5"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ((std::vector<std::string>{"27 05010000 0100", "26 05000000 0100"}), Requests());
    EXPECT_EQ(image, Page(5));

    // A page that reads back otherwise is a failure, not a success with a log line.
    machine_->Inject(
        sim::Fault::Raw(std::vector<std::uint8_t>(256, 0xEE)).OnBmic(0x46, 0x05000000));
    Operations::WriteFlashNVRAM again;
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, Perform(again, {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()},
                                                         {ATTR_NAME_BUFFER_SIZE, "256"},
                                                         {ATTR_NAME_BMIC_I2C_ID, "5"}})
                                             .GetStatus());
}

TEST_F(NVRAMPages, APageIsReadIntoAFile) {
    char pattern[] = "/tmp/kvt-nvram-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = pattern;
    Operations::ReadNVRAM read;
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              Perform(read, {{ATTR_NAME_OUTPUT_FILE_NAME, path}, {ATTR_NAME_BMIC_I2C_ID, "4"}})
                  .GetStatus());
    EXPECT_EQ(std::vector<std::string>{"26 04000000 0100"}, Requests());
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    EXPECT_EQ(Page(4), written);
    EXPECT_EQ(256u, written.size());
    ::unlink(path.c_str());

    // A file that cannot be made is reported.
    Operations::ReadNVRAM nowhere;
    const Core::OperationReturn result = Perform(
        nowhere,
        {{ATTR_NAME_OUTPUT_FILE_NAME, "/nonexistent-dir/page.bin"}, {ATTR_NAME_BMIC_I2C_ID, "4"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO));
}

}  // namespace
