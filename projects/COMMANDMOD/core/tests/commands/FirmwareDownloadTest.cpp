#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "CommandTestSupport.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

Bytes DownloadImage(std::size_t size) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

class FirmwareDownloadTest : public cmdtest::CommandTest {
protected:
    // The image as the target received it, reassembled from the WRITE BUFFER offsets.
    Bytes Reassembled(std::size_t size) {
        Bytes target(size, 0);
        for (const auto& call : sys.Scsi()) {
            const std::uint32_t offset = Common::GetBe24(call.cdb, 3);
            const std::uint32_t length = Common::GetBe24(call.cdb, 6);
            EXPECT_EQ(length, call.data.size());
            EXPECT_LE(offset + length, size);
            std::copy(call.data.begin(), call.data.end(), target.begin() + offset);
        }
        return target;
    }

    ConcreteSCSIDevice device{cmdtest::Address("ctl")};
};

TEST_F(FirmwareDownloadTest, SegmentedImagesArriveWholeAtTheirOffsets) {
    struct Row {
        const char* name;
        std::uint32_t mode;
        std::size_t size;
        std::uint32_t segment;
        std::vector<std::uint32_t> offsets;
        bool ses;
    };
    const Row rows[] = {
        {"drive, two and a half segments", 7, 2500, 1000, {0, 1000, 2000}, false},
        {"drive, an exact multiple", 14, 3000, 1000, {0, 1000, 2000}, false},
        {"drive, smaller than a segment", 6, 10, 1000, {0}, false},
        {"enclosure, two and a half segments", 1, 2500, 1000, {0, 1000, 2000}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.scsi.clear();
        clock.ClearSleeps();
        const Bytes image = DownloadImage(row.size);
        std::unique_ptr<ScsiCommand> flash;
        if (row.ses)
            flash = std::make_unique<FlashSESFirmware>(row.mode, image.data(), image.size(),
                                                       row.segment, 0x02);
        else
            flash = std::make_unique<FlashPhysicalDriveFirmware>(row.mode, image.data(),
                                                                 image.size(), row.segment, 0);
        ASSERT_TRUE(flash->Execute(device));
        const auto calls = sys.Scsi();
        ASSERT_EQ(row.offsets.size(), calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(0x3B, calls[i].cdb[0]);
            EXPECT_EQ(static_cast<std::uint8_t>(row.mode), calls[i].cdb[1]);
            EXPECT_EQ(row.ses ? 0x02 : 0x00, calls[i].cdb[2]);
            EXPECT_EQ(row.offsets[i], Common::GetBe24(calls[i].cdb, 3));
            EXPECT_EQ(kDirectionOut, calls[i].direction);
        }
        EXPECT_EQ(image, Reassembled(image.size()));
        // The enclosure download pauses 50 ms after each full segment.
        const std::vector<std::uint32_t> pauses =
            row.ses ? std::vector<std::uint32_t>{50, 50} : std::vector<std::uint32_t>{};
        EXPECT_EQ(pauses, clock.Sleeps());
    }
}

TEST_F(FirmwareDownloadTest, SegmentedDownloadStopsAtTheFirstFailure) {
    const Bytes image = DownloadImage(3000);
    sys.Push(Answer());
    sys.Push(Answer::Check(5, 0x26));
    FlashPhysicalDriveFirmware flash(7, image.data(), image.size(), 1000, 0);
    EXPECT_FALSE(flash.Execute(device));
    EXPECT_EQ(2u, sys.Scsi().size());
    EXPECT_EQ(5, flash.SenseKey());
    EXPECT_EQ(0x26, flash.AdditionalSenseCode());
}

TEST_F(FirmwareDownloadTest, SingleCommandModesAndRefusals) {
    const Bytes image = DownloadImage(600);
    FlashPhysicalDriveFirmware whole(5, image.data(), image.size(), image.size(), 0);
    ASSERT_TRUE(whole.Execute(device));
    FlashPhysicalDriveFirmware activate(15, nullptr, 0, 0, 0);
    ASSERT_TRUE(activate.Execute(device));
    auto calls = sys.Scsi();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((Bytes{0x3B, 5, 0, 0, 0, 0, 0, 0x02, 0x58, 0}), calls[0].cdb);
    EXPECT_EQ(image, calls[0].data);
    EXPECT_EQ((Bytes{0x3B, 15, 0, 0, 0, 0, 0, 0, 0, 0}), calls[1].cdb);
    EXPECT_EQ(kDirectionNone, calls[1].direction);

    struct Row {
        const char* name;
        std::function<std::unique_ptr<CdbCommand>()> make;
    };
    const Row rows[] = {
        {"unknown drive mode",
         [&] {
             return std::make_unique<FlashPhysicalDriveFirmware>(2, image.data(), 600, 100, 0);
         }},
        {"segment size 0",
         [&] { return std::make_unique<FlashPhysicalDriveFirmware>(7, image.data(), 600, 0, 0); }},
        {"enclosure segment size 0",
         [&] { return std::make_unique<FlashSESFirmware>(14, image.data(), 600, 0, 0); }},
        {"unknown enclosure mode",
         [&] { return std::make_unique<FlashSESFirmware>(6, image.data(), 600, 100, 0); }},
        {"image past 24 bits",
         [&] {
             return std::make_unique<FlashPhysicalDriveFirmware>(7, image.data(), 0x1000000, 0x8000,
                                                                 0);
         }},
        {"ATA segment not whole blocks",
         [&] {
             return std::make_unique<FlashATAPhysicalDriveFirmware>(3, image.data(), 600, 100);
         }},
        {"unknown ATA mode",
         [&] {
             return std::make_unique<FlashATAPhysicalDriveFirmware>(1, image.data(), 600, 512);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto command = row.make();
        EXPECT_FALSE(command->Execute(device));
        EXPECT_EQ(kCommandRefused, command->GetLowLevelStatus());
    }
    EXPECT_EQ(2u, sys.Scsi().size());
}

TEST_F(FirmwareDownloadTest, AtaDownloadMicrocodeCountsBlocks) {
    const Bytes image = DownloadImage(2 * 512 + 512);  // three blocks
    FlashATAPhysicalDriveFirmware flash(3, image.data(), image.size(), 1024);
    ASSERT_TRUE(flash.Execute(device));
    const auto calls = sys.Scsi();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((Bytes{0x85, 0x0A, 0x06, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x92, 0}), calls[0].cdb);
    EXPECT_EQ((Bytes{0x85, 0x0A, 0x06, 0, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x92, 0}), calls[1].cdb);
    EXPECT_EQ(1024u, calls[0].length);
    EXPECT_EQ(512u, calls[1].length);

    sys.scsi.clear();
    const Bytes big = DownloadImage(0x20000);  // 256 blocks: count low 0, high 1
    FlashATAPhysicalDriveFirmware whole(7, big.data(), big.size(), 0);
    ASSERT_TRUE(whole.Execute(device));
    EXPECT_EQ((Bytes{0x85, 0x0A, 0x06, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x92, 0}),
              sys.Scsi().at(0).cdb);
}

std::string DownloadRecord(const std::string& body) {
    char count[3];
    std::snprintf(count, sizeof count, "%02X", static_cast<unsigned>(body.size() / 2));
    return "S1" + std::string(count) + body;
}

TEST_F(FirmwareDownloadTest, SRecordImagesGoRecordByRecord) {
    // Records of 4 + 2 * 0x20 = 68 characters each with CR LF; a chunk closes once it holds 11264.
    std::string text = "\r\n";
    const std::string body(64, 'A');
    std::vector<std::size_t> recordStarts;
    for (int i = 0; i < 200; ++i) {
        recordStarts.push_back(text.size());
        text += DownloadRecord(body) + "\r\n";
    }
    text += "S9030000FC\r\n";
    const Bytes image(text.begin(), text.end());

    FlashSESFirmware flash(FlashSESFirmware::kSRecordMode7, image.data(), image.size(), 0, 0);
    ASSERT_TRUE(flash.Execute(device));
    const auto calls = sys.Scsi();
    ASSERT_EQ(2u, calls.size());
    // 70 characters a record: the first chunk takes 161 records (11270 >= 11264).
    EXPECT_EQ(0x07, calls[0].cdb[1]);
    EXPECT_EQ(2u, Common::GetBe24(calls[0].cdb, 3));
    EXPECT_EQ(161u * 70, Common::GetBe24(calls[0].cdb, 6));
    EXPECT_EQ(recordStarts[161], Common::GetBe24(calls[1].cdb, 3));
    // Every chunk begins at a record and together they hold the image after the leading line break.
    EXPECT_EQ('S', calls[1].data.at(0));
    Bytes sent = {'\r', '\n'};
    for (const auto& call : calls) sent.insert(sent.end(), call.data.begin(), call.data.end());
    EXPECT_EQ(image, sent);
    EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(FirmwareDownloadTest, MalformedSRecordImagesFailWithoutSending) {
    const std::string good = DownloadRecord(std::string(8, '0')) + "\r\n";
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"a record not starting with S", good + "X1030000FC\r\n" + good},
        {"a count that is not hexadecimal", good + "S1G30000FC\r\n"},
        {"a record running past the image", good + "S1FF0000"},
        {"a record cut inside its header", good + "S1"},
        {"no records at all", "\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image(row.text.begin(), row.text.end());
        FlashSESFirmware flash(FlashSESFirmware::kSRecordMode14, image.data(), image.size(), 0, 0);
        EXPECT_FALSE(flash.Execute(device));
        EXPECT_EQ(kCommandRefused, flash.GetLowLevelStatus());
        EXPECT_STRNE("ATTR_VALUE_STATUS_SUCCESS", flash.GetStatusText());
    }
    EXPECT_TRUE(sys.Scsi().empty());

    // Blank lines after the last record are not records.
    const std::string tail = good + "\r\n\r\n";
    const Bytes image(tail.begin(), tail.end());
    FlashSESFirmware flash(FlashSESFirmware::kSRecordMode14, image.data(), image.size(), 0, 0);
    EXPECT_TRUE(flash.Execute(device));
    EXPECT_EQ(0x0E, sys.Scsi().at(0).cdb[1]);
}

TEST_F(FirmwareDownloadTest, EnclosureSendsRetryUnitAttentionAndFullQueues) {
    const Bytes image = DownloadImage(100);
    Answer unitAttention = Answer::Check(6, 0x29);
    unitAttention.sense[3] = 0x12;
    unitAttention.sense[6] = 0x34;
    sys.Push(unitAttention, 11);
    FlashSESFirmware persistent(5, image.data(), image.size(), image.size(), 0);
    EXPECT_FALSE(persistent.Execute(device));
    EXPECT_EQ(11u, sys.Scsi().size());
    EXPECT_EQ(0x12000034u, persistent.GetSenseInformation());

    sys.scsi.clear();
    Answer full;
    full.scsiStatus = 0x28;
    sys.Push(full, 3);
    sys.Push(unitAttention, 2);
    FlashSESFirmware recovers(5, image.data(), image.size(), image.size(), 0);
    EXPECT_TRUE(recovers.Execute(device));
    EXPECT_EQ(6u, sys.Scsi().size());
    EXPECT_EQ(0u, recovers.GetSenseInformation());
    EXPECT_EQ((std::vector<std::uint32_t>{50, 50, 50}), clock.Sleeps());

    sys.scsi.clear();
    sys.Push(Answer::Check(5, 0x24));
    FlashSESFirmware refused(5, image.data(), image.size(), image.size(), 0);
    EXPECT_FALSE(refused.Execute(device));
    EXPECT_EQ(1u, sys.Scsi().size());

    // A task set that stays full: the transfer gives up after a minute of pauses.
    sys.scsi.clear();
    clock.ClearSleeps();
    sys.Push(full, 5000);
    FlashSESFirmware stuck(5, image.data(), image.size(), image.size(), 0);
    EXPECT_FALSE(stuck.Execute(device));
    EXPECT_EQ(1201u, sys.Scsi().size());
    const auto sleeps = clock.Sleeps();
    EXPECT_EQ(60000u, std::accumulate(sleeps.begin(), sleeps.end(), 0u));
}

}  // namespace
