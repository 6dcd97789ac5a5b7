// Drive instruction programs: instruction records, image layout, checksums against zlib, request
// flags and the refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"
#include "COMMANDMOD/core/src/pyrox/Pyrox.h"
#include "COMMANDMOD/core/tests/pyrox/PyroxTestSupport.h"
#include "COMMON/src/ByteOrder.h"

namespace {

using pyroxtest::TestPyrox;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return data;
}

std::uint32_t ZlibCrc(const std::uint8_t* bytes, std::size_t count) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(count)));
}

std::span<const std::uint8_t> Image(const Pyrox& pyrox) {
    return {pyrox.GetImage(), static_cast<std::size_t>(pyrox.GetImageSize())};
}

std::span<const std::uint8_t> Record(const Pyrox& pyrox, std::size_t index) {
    return Image(pyrox).subspan(204 + 40 * index, 40);
}

std::string Text(const std::uint8_t* at, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(at), width);
}

TEST(Pyrox, WriteBufferPiecesAndChecksums) {
    TestPyrox pyrox;
    const std::vector<std::uint8_t> data = Pattern(100000);
    ASSERT_TRUE(pyrox.Build(nullptr, data.data(), 100000, 7, false, 32768));

    // Opening REQUEST SENSE, three full pieces and the rest.
    ASSERT_EQ(pyrox.GetImageSize(), 204 + 5 * 40 + 100000);
    const auto image = Image(pyrox);
    EXPECT_EQ(Common::GetLe32(image, 0xC4), 5u);
    EXPECT_EQ(Record(pyrox, 0)[24], 0x03);
    const std::uint32_t lengths[] = {32768, 32768, 32768, 1696};
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto r = Record(pyrox, 1 + i);
        EXPECT_EQ(r[0], 0x53);
        EXPECT_EQ(r[1], 60);
        EXPECT_EQ(Common::GetLe16(r, 2), 0u);
        EXPECT_EQ(Common::GetLe32(r, 4), 0x4u);
        EXPECT_EQ(Common::GetLe32(r, 8), offset);
        EXPECT_EQ(Common::GetLe32(r, 12), lengths[i]);
        EXPECT_EQ(r[23], 10);
        const std::uint8_t cdb[16] = {0x3B,
                                      7,
                                      0,
                                      static_cast<std::uint8_t>(offset >> 16),
                                      static_cast<std::uint8_t>(offset >> 8),
                                      static_cast<std::uint8_t>(offset),
                                      static_cast<std::uint8_t>(lengths[i] >> 16),
                                      static_cast<std::uint8_t>(lengths[i] >> 8),
                                      static_cast<std::uint8_t>(lengths[i]),
                                      0};
        EXPECT_EQ(std::memcmp(r.data() + 24, cdb, 16), 0);
        offset += lengths[i];
    }

    // Data follows the instructions; every CRC matches an independent zlib computation.
    const std::uint32_t dataOffset = 204 + 5 * 40;
    EXPECT_EQ(Common::GetLe32(image, 0x24), dataOffset);
    EXPECT_EQ(Common::GetLe32(image, 0x28), 100000u);
    EXPECT_EQ(std::memcmp(image.data() + dataOffset, data.data(), data.size()), 0);
    EXPECT_EQ(Common::GetLe32(image, 0x1C), 112u + 5 * 40);
    EXPECT_EQ(Common::GetLe32(image, 0x14), ZlibCrc(image.data() + 48, 44));
    EXPECT_EQ(Common::GetLe32(image, 0x20), ZlibCrc(image.data() + 92, 112 + 5 * 40));
    EXPECT_EQ(Common::GetLe32(image, 0x2C), ZlibCrc(data.data(), data.size()));
    EXPECT_EQ(Common::GetLe32(image, 0x08), ZlibCrc(image.data() + 12, 36));
}

// The image read back through the catalogue's own layouts of the fixed part and the records.
TEST(Pyrox, ReadsBackThroughTheCatalogue) {
    StructureCatalogue::RegisterAll();
    RegisterStandardTypeProxies();
    TestPyrox pyrox;
    pyrox.appendDriveSteps = true;
    const std::vector<std::uint8_t> data = Pattern(100000);
    ASSERT_TRUE(pyrox.Build(nullptr, data.data(), 100000, 7, false, 32768));
    const std::uint64_t size = static_cast<std::uint64_t>(pyrox.GetImageSize());

    StructureProxy fixed("PYROX_DDFF_FIXED", pyrox.GetImage(), size);
    ASSERT_TRUE(fixed.IsValid());
    const StructureProxy header = fixed.GetElement("DDFFHeader", 0);
    const StructureProxy status = fixed.GetElement("DDFFStatus", 0);
    const StructureProxy request = fixed.GetElement("DDFFRequest", 0);
    ASSERT_TRUE(header.IsValid() && status.IsValid() && request.IsValid());
    const std::uint64_t count = 10;  // REQUEST SENSE, 4 pieces, 5 drive steps

    struct Number {
        const StructureProxy* view;
        const char* field;
        std::uint64_t value;
    };
    const Number numbers[] = {
        {&header, "dwSignature", 0x436c4272},
        {&header, "dwHeaderSize", 48},
        {&header, "dwStatusOffset", 48},
        {&header, "dwStatusSize", 44},
        {&header, "dwRequestOffset", 92},
        {&header, "dwRequestSize", 112 + 40 * count},
        {&header, "dwDataOffset", 204 + 40 * count},
        {&header, "dwDataSize", 100000},
        {&header, "dwDataCRC", ZlibCrc(data.data(), data.size())},
        {&header, "dwCRC", ZlibCrc(pyrox.GetImage() + 12, 36)},
        {&status, "dwFixedSize", 44},
        {&status, "dwGlobalStatus", 0},
        {&status, "dwStatus", 1},
        {&status, "dwRequestDate", (2024u << 16) | (3u << 8) | 5u},
        {&status, "dwRequestTime", (14u << 16) | (7u << 8) | 9u},
        {&status, "dwUpdateDate", 0},
        {&status, "dwInstructionOffset", 0},
        {&request, "dwFixedSize", 112},
        {&request, "dwFlags", 0},
        {&request, "dwInstructionOff", 112},
        {&request, "dwInstructionCount", count},
        {&request, "dwInstructionSize", 40},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.field);
        EXPECT_EQ(n.view->GetFieldNumber(n.field), n.value);
    }
    struct Chars {
        const StructureProxy* view;
        const char* field;
        std::string text;
    };
    const Chars texts[] = {
        {&status, "sOldRomVersion", "HPD1"},
        {&request, "sComponentName", "VELDAPI 6.65.9.0                "},
        {&request, "sComponentVersion", "HPD2"},
        {&request, "sComponentROMVersion", "HPD2"},
        {&request, "sMinimumEngineVersion", "0101"},
        {&request, "sDeviceVendorId", "EXAMPLE-"},
        {&request, "sDeviceProductId", "DRIVE-MODEL-01  "},
        {&request, "sDeviceFWRevision", "HPD1"},
        {&request, "sDeviceSerialNumber", std::string("ZX0001") + std::string(14, '\0')},
    };
    for (const Chars& c : texts) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.view->GetFieldText(c.field), c.text);
    }

    // The records after the request, as the catalogue lays out SCSI and control instructions.
    StructureProxy lastPiece("DDFF_SCSI_INST", Record(pyrox, 4).data(), 40);
    EXPECT_EQ(lastPiece.GetFieldNumber("bTag"), 0x53u);
    EXPECT_EQ(lastPiece.GetFieldNumber("bTimeout"), 60u);
    EXPECT_EQ(lastPiece.GetFieldNumber("dwSCSIParameterFlags"), 0x4u);
    EXPECT_EQ(lastPiece.GetFieldNumber("dwDataOffset"), 98304u);
    EXPECT_EQ(lastPiece.GetFieldNumber("dwDataLength"), 1696u);
    EXPECT_EQ(lastPiece.GetFieldNumber("bCDBLength"), 10u);
    EXPECT_EQ(lastPiece.GetFieldText("bCDB"),
              "0x3B 0x07 0x00 0x01 0x80 0x00 0x00 0x06 0xA0 0x00 0x00 0x00 0x00 0x00 0x00 0x00");
    StructureProxy sleep("DDFF_CTRL_INST", Record(pyrox, 5).data(), 40);
    EXPECT_EQ(sleep.GetFieldNumber("bTag"), 0x43u);
    EXPECT_EQ(sleep.GetFieldNumber("bCommandLength"), 3u);
    EXPECT_EQ(sleep.GetFieldNumber("bCommand"), 1u);
    EXPECT_EQ(sleep.GetFieldText("bParameters"),
              "0x10 0x27 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00");
    StructureProxy testUnitReady("DDFF_SCSI_INST", Record(pyrox, 9).data(), 40);
    EXPECT_EQ(testUnitReady.GetFieldNumber("wFlags"), 1u);
    EXPECT_EQ(testUnitReady.GetFieldNumber("wRepeatCount"), 120u);
    EXPECT_EQ(testUnitReady.GetFieldNumber("wRepeatDelay"), 500u);
}

TEST(Pyrox, ModesAndDataSizes) {
    struct Case {
        const char* name;
        std::uint32_t dataSize;
        bool nullData;
        std::uint32_t mode;
        bool option;
        std::uint32_t transfer;
        std::vector<std::uint32_t> pieces;  // data lengths of the WRITE BUFFERs after REQUEST SENSE
        std::uint32_t
            activationFlags;  // SCSI flags of the final mode-0x0F WRITE BUFFER, 0 for none
    };
    const Case cases[] = {
        {"mode 5 is one piece", 100000, false, 5, false, 32768, {100000}, 0},
        {"mode 10 ignores a transfer size of 0", 5000, false, 10, false, 0, {5000}, 0},
        {"no data", 0, false, 7, false, 32768, {}, 0},
        {"null data still has pieces", 12, true, 7, false, 8, {8, 4}, 0},
        {"mode 14 activates", 3000, false, 14, false, 1024, {1024, 1024, 952}, 0x4},
        {"mode 13 with the option flag", 10, false, 13, true, 1024, {10}, 0x64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPyrox pyrox;
        const std::vector<std::uint8_t> data = Pattern(c.dataSize);
        ASSERT_TRUE(pyrox.Build(nullptr, c.nullData ? nullptr : data.data(), c.dataSize, c.mode,
                                c.option, c.transfer));
        const auto image = Image(pyrox);
        const std::size_t count = 1 + c.pieces.size() + (c.activationFlags ? 1 : 0);
        ASSERT_EQ(Common::GetLe32(image, 0xC4), count);
        ASSERT_EQ(static_cast<std::size_t>(pyrox.GetImageSize()), 204 + 40 * count + c.dataSize);
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(Common::GetLe32(Record(pyrox, 1 + i), 12), c.pieces[i]);
        if (c.activationFlags) {
            const auto r = Record(pyrox, count - 1);
            EXPECT_EQ(r[24], 0x3B);
            EXPECT_EQ(r[25], 0x0F);
            EXPECT_EQ(Common::GetLe32(r, 4), c.activationFlags);
            EXPECT_EQ(Common::GetLe32(r, 12), 0u);
        }
        EXPECT_EQ(Common::GetLe32(image, 0x28), c.dataSize);
        const bool hasData = !c.nullData && c.dataSize != 0;
        EXPECT_EQ(Common::GetLe32(image, 0x24), hasData ? 204 + 40 * count : 0u);
        if (hasData) {
            EXPECT_EQ(Common::GetLe32(image, 0x2C), ZlibCrc(data.data(), c.dataSize));
        } else if (c.dataSize != 0) {
            // Null data: the CRC covers data-size bytes from the data-offset field's value (0),
            // taken before the header CRC at 0x08 was written.
            std::vector<std::uint8_t> start(image.begin(), image.begin() + c.dataSize);
            std::memset(start.data() + 8, 0, 4);
            EXPECT_EQ(Common::GetLe32(image, 0x2C), ZlibCrc(start.data(), c.dataSize));
        } else {
            EXPECT_EQ(Common::GetLe32(image, 0x2C), 0u);
        }
        if (c.nullData) {
            for (std::uint32_t i = 0; i < c.dataSize; ++i)
                EXPECT_EQ(image[204 + 40 * count + i], 0);
        }
        EXPECT_EQ(Common::GetLe32(image, 0x60) & 0x10, c.option ? 0x10u : 0u);
    }
}

TEST(Pyrox, RefusesWhatCannotBeBuilt) {
    TestPyrox pyrox;
    const std::vector<std::uint8_t> data = Pattern(100);
    ASSERT_TRUE(pyrox.Build(nullptr, data.data(), 100, 7, false, 64));
    // A transfer size of 0 would never finish the pieces: refused, and the old image is gone.
    EXPECT_FALSE(pyrox.Build(nullptr, data.data(), 100, 7, false, 0));
    EXPECT_EQ(pyrox.GetImageSize(), 0);
    EXPECT_EQ(pyrox.GetImage(), nullptr);
    EXPECT_EQ(pyrox.Dump().find("Pyrox Instructions"), std::string::npos);
    // Pieces of one byte for 4 GiB of data would pass the image's int range.
    EXPECT_FALSE(pyrox.Build(nullptr, nullptr, 0xFFFFFFF0u, 7, false, 1));
    EXPECT_EQ(pyrox.GetImageSize(), 0);
    // WRITE BUFFER offsets and lengths are 24-bit: 16 MiB of data would wrap them.
    EXPECT_FALSE(pyrox.Build(nullptr, nullptr, 0x1000000u, 7, false, 32768));
    EXPECT_FALSE(pyrox.Build(nullptr, nullptr, 0x1000000u, 5, false, 0));
    EXPECT_EQ(pyrox.GetImageSize(), 0);
    // The mode field of the CDB holds 5 bits: a larger mode would set the bits above it.
    EXPECT_FALSE(pyrox.Build(nullptr, data.data(), 100, 0x20, false, 64));
    EXPECT_FALSE(pyrox.Build(nullptr, data.data(), 100, 255, false, 64));
    EXPECT_EQ(pyrox.GetImageSize(), 0);
    EXPECT_TRUE(pyrox.Build(nullptr, data.data(), 100, 0x1F, false, 64));
    // The builder is usable again afterwards.
    EXPECT_TRUE(pyrox.Build(nullptr, data.data(), 100, 7, false, 64));
    EXPECT_EQ(pyrox.GetImageSize(), 204 + 3 * 40 + 100);
}

TEST(Pyrox, RequestFlags) {
    struct Case {
        const char* current;
        const char* target;
        bool option;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"5.10", "5.10", false, 0x4},
        {"", "", false, 0x4},
        {"HPD3", "HPD3", true, 0x14},
        {"B", "A", false, 0x2},
        {"A", "B", false, 0x0},
        {"5.10", "5.9", false, 0x2},  // 5.10 is newer than 5.9: installing 5.9 goes down
        {"5.9", "5.10", false, 0x0},
        {"10", "9", false, 0x2},
        {"9", "10", true, 0x10},
        {"5.1", "5.01", false, 0x0},  // the same number written two ways
        {"0102", "0101", false, 0x2},
        {"1.2.3", "1.2.10", false, 0x0},
        {"0", "A", false, 0x0},    // not both positive numbers: compared as bytes ("A" > "0")
        {"HPD3", "", false, 0x2},  // an empty target sorts first
        {"", "HPD3", false, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.target);
        TestPyrox pyrox;
        pyrox.revision = c.current;
        pyrox.target = c.target;
        ASSERT_TRUE(pyrox.Build(nullptr, nullptr, 0, 7, c.option, 32768));
        EXPECT_EQ(Common::GetLe32(Image(pyrox), 0x60), c.flags);
    }
}

TEST(Pyrox, TextFieldsAndStamp) {
    struct Case {
        std::string model;
        std::string firstPart;   // 0x90, 8 bytes
        std::string secondPart;  // 0x98, 16 bytes
    };
    const Case cases[] = {
        {"ABCDEFGH", "ABCDEFGH", std::string(16, '\0')},
        {"SHORT", "SHORT   ", std::string(16, '\0')},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGH", "IJKLMNOPQRSTUVWX"},
        {"ABCDEFGHIJ", "ABCDEFGH", "IJ              "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TestPyrox pyrox;
        pyrox.model = c.model;
        pyrox.revision = "HPD1";
        pyrox.target = "HPD2";
        pyrox.serial = "SER123";
        pyrox.interfaceCode = "0101";
        ASSERT_TRUE(pyrox.Build(nullptr, nullptr, 0, 7, false, 32768));
        const auto image = Image(pyrox);
        EXPECT_EQ(Text(image.data() + 0x90, 8), c.firstPart);
        EXPECT_EQ(Text(image.data() + 0x98, 16), c.secondPart);
        EXPECT_EQ(Text(image.data() + 0x64, 32), "VELDAPI 6.65.9.0                ");
        EXPECT_EQ(Text(image.data() + 0x84, 4), "HPD2");
        EXPECT_EQ(Text(image.data() + 0x88, 4), "HPD2");
        EXPECT_EQ(Text(image.data() + 0x8C, 4), "0101");
        EXPECT_EQ(Text(image.data() + 0xA8, 4), "HPD1");
        EXPECT_EQ(Text(image.data() + 0xAC, 20), std::string("SER123") + std::string(14, '\0'));
        EXPECT_EQ(Text(image.data() + 0x4C, 16), std::string("HPD1") + std::string(12, '\0'));
        // 2024-03-05 14:07:09 from the fake clock.
        EXPECT_EQ(Common::GetLe32(image, 0x3C), 2024u * 65536 + 3 * 256 + 5);
        EXPECT_EQ(Common::GetLe32(image, 0x40), 14u * 65536 + 7 * 256 + 9);
    }

    // Empty getters leave blanks, and zeros for the serial number and the status revision.
    TestPyrox empty;
    empty.model = empty.revision = empty.target = empty.serial = empty.interfaceCode = "";
    ASSERT_TRUE(empty.Build(nullptr, nullptr, 0, 7, false, 32768));
    EXPECT_EQ(Text(empty.GetImage() + 0x84, 4), "    ");
    EXPECT_EQ(Text(empty.GetImage() + 0x90, 8), "        ");
    EXPECT_EQ(Text(empty.GetImage() + 0xAC, 20), std::string(20, '\0'));
    EXPECT_EQ(Text(empty.GetImage() + 0x4C, 4), std::string(4, '\0'));

    // A revision longer than its field stays inside it.
    TestPyrox longer;
    longer.revision = "ABCDEFGHIJKLMNOPQRS";
    ASSERT_TRUE(longer.Build(nullptr, nullptr, 0, 7, false, 32768));
    EXPECT_EQ(Text(longer.GetImage() + 0x4C, 4), "ABCD");
    EXPECT_EQ(Common::GetLe32(Image(longer), 0x50), 0u);
}

TEST(Pyrox, ControlAndEmptyInstructions) {
    TestPyrox pyrox;
    pyrox.appendDriveSteps = true;
    pyrox.appendEmpty = true;
    ASSERT_TRUE(pyrox.Build(nullptr, nullptr, 0, 7, false, 32768));
    // REQUEST SENSE, sleep 10000, bus device reset, sleep 2000, START STOP UNIT, TEST UNIT READY,
    // an empty control and an empty SCSI instruction.
    ASSERT_EQ(Common::GetLe32(Image(pyrox), 0xC4), 8u);
    ASSERT_EQ(pyrox.GetImageSize(), 204 + 8 * 40);

    const std::uint8_t sleep[40] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,   0,
                                    0,    0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0x10, 0x27};
    EXPECT_EQ(std::memcmp(Record(pyrox, 1).data(), sleep, 40), 0);
    const std::uint8_t reset[40] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(std::memcmp(Record(pyrox, 2).data(), reset, 40), 0);
    const std::uint8_t startStop[40] = {0x53, 60,  1, 0,    0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0,
                                        0,    120, 0, 0xF4, 1, 0, 0, 0, 6, 0x1B, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(Record(pyrox, 4).data(), startStop, 40), 0);
    const std::uint8_t testUnitReady[40] = {0x53, 60, 1, 0, 0,   0, 0,    0, 0, 0, 0, 0,
                                            0,    0,  0, 0, 120, 0, 0xF4, 1, 0, 0, 0, 6};
    EXPECT_EQ(std::memcmp(Record(pyrox, 5).data(), testUnitReady, 40), 0);
    const std::uint8_t zero[40] = {};
    EXPECT_EQ(std::memcmp(Record(pyrox, 6).data(), zero, 40), 0);
    EXPECT_EQ(std::memcmp(Record(pyrox, 7).data(), zero, 40), 0);
}

TEST(Pyrox, InstructionStateChanges) {
    Pyrox::CtrlSleepInstruction sleep(0x1234);
    ASSERT_NE(sleep.Encode(), nullptr);
    EXPECT_EQ(sleep.Encode()[23], 3);
    // Another operation drops the parameters; the same one keeps them.
    sleep.SetOperation(1);
    EXPECT_EQ(sleep.Encode()[25], 0x34);
    sleep.SetOperation(2);
    const std::uint8_t* r = sleep.Encode();
    EXPECT_EQ(r[23], 1);
    EXPECT_EQ(r[24], 2);
    EXPECT_EQ(r[25], 0);
    // Reset empties the instruction and its record.
    sleep.Reset();
    EXPECT_EQ(sleep.GetSize(), 0u);
    EXPECT_EQ(sleep.Encode(), nullptr);

    Pyrox::RequestSenseInstruction sense(18, true);
    const std::uint8_t cdb[6] = {0x03, 0x01, 0, 0, 18, 0};
    EXPECT_EQ(std::memcmp(sense.Encode() + 24, cdb, 6), 0);
    EXPECT_EQ(Common::GetLe32({sense.Encode(), 40}, 12), 18u);
    sense.Reset();
    EXPECT_EQ(sense.GetSize(), 0u);
    EXPECT_EQ(sense.GetKind(), 0x53);
    EXPECT_EQ(sense.GetDataLength(), 0u);

    // The CDB holds the low 24 bits of offset and length.
    Pyrox::WriteBufferInstruction big(7, 0x01234567, 0x0189ABCD, 0x4);
    const std::uint8_t bigCdb[10] = {0x3B, 7, 0, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0};
    EXPECT_EQ(std::memcmp(big.Encode() + 24, bigCdb, 10), 0);
}

}  // namespace
