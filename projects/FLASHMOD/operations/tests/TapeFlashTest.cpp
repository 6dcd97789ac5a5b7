// The tape drive firmware flash against a tape behind the simulated controller: the default mode
// and segments with a status dump per command, the download-and-activate mode with its buffer id,
// and a mode the flash does not know.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/tape/WriteFlashTapeDrive.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverTapeDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using Operations::FirmwareImageRegistry;

class TapeFlash : public flashtest::FlashOnMachine {
protected:
    void SetUp() override {
        Start(flashtest::EditedFlashConfig([](nlohmann::json& controller) {
            controller["devices"] = nlohmann::json::array({{{"kind", "tape"}, {"index", 20}}});
        }));
        Operations::DiscoverTapeDrive tapes;
        tapes.visit(static_cast<Schema::ArrayController&>(*controller_));
        const auto found = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TAPE_DRIVE)));
        ASSERT_EQ(1u, found.Size());
        tape_ = *found.begin();
        log_ = Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
        Common::DebugLog::AddSink(Common::DebugLog::CategoryProgress, log_);
    }
    void TearDown() override {
        Common::DebugLog::ClearSinks();
        flashtest::FlashOnMachine::TearDown();
    }
    std::string TapeRevision() {
        std::string revision;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const sim::ReportedDevice& r : hw.controllers[0]->devices)
                if (r.kind == sim::ReportedDevice::Kind::Tape) revision = r.firmware;
        });
        return revision;
    }
    // The revision the library reads when it asks the tape again.
    std::string RequeriedRevision() {
        const std::string before = tape_->GetAttributeString(ATTR_NAME_REVISION_LEVEL);
        Operations::DiscoverTapeDrive tapes;
        tapes.visit(static_cast<Schema::ArrayController&>(*controller_));
        const auto found = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TAPE_DRIVE)));
        std::string revision;
        for (const Core::DevicePtr& tape : found)
            revision = tape->GetAttributeString(ATTR_NAME_REVISION_LEVEL);
        EXPECT_NE(before, revision) << "the revision changes after the requery";
        return revision;
    }
    std::vector<std::uint8_t> TapeImage(std::size_t bytes, const std::string& version) {
        sim::FirmwareImage header;
        header.kind = 'T';
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const sim::ReportedDevice& r : hw.controllers[0]->devices)
                if (r.kind == sim::ReportedDevice::Kind::Tape) header.model = r.model;
        });
        header.version = version;
        return sim::BuildFirmwareImage(header, bytes - sim::kFirmwareImageHeader - 4);
    }
    Core::OperationReturn Flash(const std::vector<std::uint8_t>& image, flashtest::Arguments more) {
        const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
        more.emplace(ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
        more.emplace(ATTR_NAME_BUFFER_SIZE, std::to_string(image.size()));
        Operations::WriteFlashTapeDrive operation;
        for (const auto& [name, value] : more)
            operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                   Core::AttributeValue(value));
        mark_ = machine_->Log().Mark();
        return operation.visit(static_cast<Schema::TapeDrive&>(*tape_));
    }
    // "mode/id:offset/length" per WRITE BUFFER since the mark.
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
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }

    Core::DevicePtr tape_;
    Common::shared_ptr<Common::OutputStreamToBuffer> log_;
};

TEST_F(TapeFlash, WithoutAModeTheImageGoesInSegmentsOfThirtyTwoKiB) {
    const Core::OperationReturn result = Flash(TapeImage(70000, "T2A1"), {});
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("7/0:0/32768 7/0:32768/32768 7/0:65536/4464", WriteBuffers());
    EXPECT_EQ(3, Count(log_->GetString(), "\nLowLevelStatus...0\nCommandStatus....0x0\n"))
        << "one status dump after each segment";
    EXPECT_EQ("T2A1", TapeRevision()) << "the last piece activates the image";
    EXPECT_EQ("T2A1", RequeriedRevision());
}

TEST_F(TapeFlash, DownloadAndActivateCarryTheBufferId) {
    const Core::OperationReturn result =
        Flash(TapeImage(40000, "T2B2"),
              {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "239"}, {ATTR_NAME_SCSI_WRITE_BUFFER_ID, "2"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("14/2:0/32768 14/2:32768/7232 15/2:0/0", WriteBuffers());
    const std::string log = log_->GetString();
    EXPECT_LT(log.find("Flash started SCSI WRITE BUFFER - mode:0xEF id:0x02"),
              log.find("Activating firmware SCSI WRITE BUFFER"));
    EXPECT_EQ(3, Count(log, "\nLowLevelStatus...")) << "two segments and the activation";
    EXPECT_EQ("T2B2", RequeriedRevision());
}

TEST_F(TapeFlash, AModeOutsideTheTableSendsNothing) {
    const Core::OperationReturn result =
        Flash(TapeImage(1000, "T2C3"), {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "15"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ("", WriteBuffers());
    EXPECT_NE(std::string::npos, log_->GetString().find("Flash failed"));
}

}  // namespace
