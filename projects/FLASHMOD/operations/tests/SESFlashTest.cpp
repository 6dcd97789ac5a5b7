// The SES firmware flash against the SEP of the simulated controller: the segments of each mode,
// the pauses between them, the wait for the SEP after a success, a refused segment in the
// download-and-activate mode, and the arguments refused before anything is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/ses/WriteFlashSESFirmware.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "sim/src/Faults.h"

namespace {

using Operations::FirmwareImageRegistry;

class SESFlash : public flashtest::FlashOnMachine {
protected:
    void SetUp() override {
        sep_ = StartWithSep();
        ASSERT_TRUE(sep_);
        sim::FirmwareImage header;
        header.kind = 'E';
        header.model = "ZK BACKPLANE";
        header.version = "3.10";
        image_ = sim::BuildFirmwareImage(header, 10000 - sim::kFirmwareImageHeader - 4);
        log_ = Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
        Common::DebugLog::AddSink(Common::DebugLog::CategoryProgress, log_);
    }
    void TearDown() override {
        Common::DebugLog::ClearSinks();
        flashtest::FlashOnMachine::TearDown();
    }
    // Flashes the SEP with the arguments; the lent image's handle goes in unless one is given.
    Core::OperationReturn Flash(flashtest::Arguments arguments) {
        const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image_);
        if (arguments.count(ATTR_NAME_BUFFER_ADDRESS) &&
            arguments[ATTR_NAME_BUFFER_ADDRESS] == "lent")
            arguments[ATTR_NAME_BUFFER_ADDRESS] = lease.Handle();
        Operations::WriteFlashSESFirmware operation;
        for (const auto& [name, value] : arguments)
            operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                   Core::AttributeValue(value));
        mark_ = machine_->Log().Mark();
        clock_.ClearSleeps();
        return operation.visit(static_cast<Schema::SEP&>(*sep_));
    }
    flashtest::Arguments Lent(const std::string& mode) const {
        return {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, mode},
                {ATTR_NAME_BUFFER_ADDRESS, "lent"},
                {ATTR_NAME_BUFFER_SIZE, std::to_string(image_.size())}};
    }
    // The WRITE BUFFER commands since the mark: "mode/id:offset/length", "!" when refused.
    std::string WriteBuffers() const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (r.bmicOpcode || r.cdb.size() < 10 || r.cdb[0] != 0x3B) continue;
            text += (text.empty() ? "" : " ") + std::to_string(r.cdb[1] & 0x1F) + "/" +
                    std::to_string(r.cdb[2]) + ":" + std::to_string(Common::GetBe24(r.cdb, 3)) +
                    "/" + std::to_string(Common::GetBe24(r.cdb, 6));
            if (r.scsiStatus != 0) text += "!";
        }
        return text;
    }
    std::string SepRevision() {
        std::string revision;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { revision = hw.controllers[0]->enclosures[0].firmware; });
        return revision;
    }

    Core::DevicePtr sep_;
    std::vector<std::uint8_t> image_;
    Common::shared_ptr<Common::OutputStreamToBuffer> log_;
};

TEST_F(SESFlash, SegmentsArePacedAndTheSepIsWaitedForAfterASuccess) {
    const Core::OperationReturn result = Flash(Lent("7"));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("7/0:0/4096 7/0:4096/4096 7/0:8192/1808", WriteBuffers());
    EXPECT_EQ((std::vector<std::uint32_t>{50, 50, 15000, 15000}), clock_.Sleeps())
        << "a pause after each full segment; the SEP answers at the first test, 30 s on";
    const std::string log = log_->GetString();
    EXPECT_NE(std::string::npos, log.find("Flash started SCSI WRITE BUFFER - mode:0x07,ts:4096"));
    EXPECT_NE(std::string::npos, log.find("Waiting for device (max 375 seconds)"));
    EXPECT_NE(std::string::npos, log.find("Flash succeeded"));
    EXPECT_EQ(sep_->GetAttributeString(ATTR_NAME_UNIQUE_ID),
              result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("3.10", SepRevision()) << "mode 7 activates the whole image";
}

TEST_F(SESFlash, DownloadAndActivateStopsAtARefusedSegment) {
    auto arguments = Lent("239");
    arguments[ATTR_NAME_SCSI_WRITE_BUFFER_ID] = "3";
    EXPECT_TRUE(Flash(arguments).IsSuccess());
    EXPECT_EQ("14/3:0/4096 14/3:4096/4096 14/3:8192/1808 15/0:0/0", WriteBuffers())
        << "the activation carries buffer id 0 and no data";

    OnFlashController([](sim::Controller& c) { c.enclosures[0].refuseDownloadFrom = 4096; });
    const Core::OperationReturn refused = Flash(Lent("239"));
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, refused.GetStatus());
    EXPECT_EQ("4096", refused.GetAttributeString(ATTR_NAME_ADDITIONAL_STATUS));
    EXPECT_EQ("14/0:0/4096 14/0:4096/4096!", WriteBuffers()) << "no activation";
    EXPECT_EQ((std::vector<std::uint32_t>{50}), clock_.Sleeps()) << "no wait";
    EXPECT_NE(std::string::npos, log_->GetString().find("Flash failed"));
}

TEST_F(SESFlash, AFullTaskSetIsWaitedOutForAMinuteAtMost) {
    // Three TASK SET FULL answers on the second segment: paced retries, then it goes through.
    machine_->Inject(sim::Fault::Status(0x28).OnScsi(0x3B).After(1).Times(3));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, Flash(Lent("7")).GetStatus());
    EXPECT_EQ("7/0:0/4096 7/0:4096/4096! 7/0:4096/4096! 7/0:4096/4096! 7/0:4096/4096 7/0:8192/1808",
              WriteBuffers());
    EXPECT_EQ((std::vector<std::uint32_t>{50, 50, 50, 50, 50, 15000, 15000}), clock_.Sleeps());

    // A task set that stays full: the transfer gives up after 60 s of pauses and reports it.
    machine_->Inject(sim::Fault::Status(0x28).OnScsi(0x3B).Always());
    const Core::OperationReturn full = Flash(Lent("7"));
    EXPECT_FALSE(full.IsSuccess());
    std::uint64_t slept = 0;
    for (std::uint32_t ms : clock_.Sleeps()) slept += ms;
    EXPECT_EQ(60000u, slept);
    EXPECT_NE(std::string::npos, log_->GetString().find("Flash failed"));
}

TEST_F(SESFlash, ArgumentsThatCannotBeSentAreRefusedFirst) {
    const std::string lentSize = std::to_string(image_.size());
    struct Case {
        const char* what;
        flashtest::Arguments arguments;
        const char* status;
        const char* named;
    };
    const Case cases[] = {
        {"nothing given", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"a mode outside the table",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "6"},
          {ATTR_NAME_BUFFER_ADDRESS, "lent"},
          {ATTR_NAME_BUFFER_SIZE, lentSize}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ""},
        {"a memory address",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"},
          {ATTR_NAME_BUFFER_ADDRESS, "140737488355328"},
          {ATTR_NAME_BUFFER_SIZE, lentSize}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_ADDRESS},
        {"more bytes than lent",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"},
          {ATTR_NAME_BUFFER_ADDRESS, "lent"},
          {ATTR_NAME_BUFFER_SIZE, "10001"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE},
        {"segments that never advance",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "14"},
          {ATTR_NAME_BUFFER_ADDRESS, "lent"},
          {ATTR_NAME_BUFFER_SIZE, lentSize},
          {ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
    };
    for (const Case& c : cases) {
        const Core::OperationReturn result = Flash(c.arguments);
        EXPECT_EQ(c.status, result.GetStatus()) << c.what;
        EXPECT_EQ(c.named, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME)) << c.what;
        EXPECT_EQ("", WriteBuffers()) << c.what;
    }

    // Activation alone needs no image.
    EXPECT_TRUE(Flash({{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "15"}}).IsSuccess());
    EXPECT_EQ("15/0:0/0", WriteBuffers());
}

TEST_F(SESFlash, TheCapabilityStatesTheDriversTransferLimit) {
    Operations::WriteFlashSESFirmware operation;
    const auto maxima = [&]() {
        std::string text;
        const auto root = operation.GetCapability(sep_);
        for (const char* mode : {"5", "7"}) {
            const auto instance = root->FindInstance(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, mode);
            if (!instance) continue;
            for (const char* name : {ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, ATTR_NAME_BUFFER_SIZE})
                if (const auto c = instance->FindCapability(name))
                    text += std::string(mode) + ":" +
                            c->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE) + " ";
        }
        return text;
    };
    EXPECT_EQ("5:16777215 7:16777215 7:4294967295 ", maxima());
    controller_->SetAttributeFromString(ATTR_NAME_DRIVER_NAME, "ostraid");
    EXPECT_EQ("5:258048 7:258048 7:4294967295 ", maxima());
}

}  // namespace
