// The encoder remembers its catalogue lookups by the address a name is read from: a name in
// another structure, or another name read from the same buffer, must find its own entry.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/controller/StructureEncoder.h"

namespace {

constexpr const char* kDrive = "PHYSICAL_DRIVE_STATUS";
constexpr const char* kVolume = "LOGICAL_DRIVE_STATUS";

std::size_t OffsetOf(const char* structure, const char* field) {
    const auto offset = StructureCatalogue::FieldOffset(structure, field);
    EXPECT_TRUE(offset.has_value()) << structure << "." << field;
    return static_cast<std::size_t>(offset.value_or(0));
}

TEST(SimStructureEncoder, OneNameInTwoStructuresFindsEachOnesField) {
    StructureCatalogue::RegisterAll();
    const std::uint64_t faults = sim::EncodingFaultCount();
    // One literal, two structures that hold the field at different offsets, in turn and again.
    const char* field = "bEncryptionFlags";
    ASSERT_NE(OffsetOf(kDrive, field), OffsetOf(kVolume, field));
    for (int round = 0; round < 2; ++round) {
        for (const char* structure : {kDrive, kVolume}) {
            sim::Encoder e(structure);
            e.Num(field, 0x5A);
            const std::size_t at = OffsetOf(structure, field);
            EXPECT_EQ(at, e.Offset(field)) << structure;
            ASSERT_LT(at, e.Bytes().size());
            EXPECT_EQ(0x5A, e.Bytes()[at]) << structure;
        }
    }
    EXPECT_EQ(faults, sim::EncodingFaultCount());
}

TEST(SimStructureEncoder, OneBufferHoldingOtherNamesFindsEachName) {
    StructureCatalogue::RegisterAll();
    const std::uint64_t faults = sim::EncodingFaultCount();
    char name[48];
    for (const char* field : {"bPhysicalBox", "bPhysicalBay", "bSCSIID", "bPhysicalBox"}) {
        std::strcpy(name, field);
        sim::Encoder e(kDrive);
        e.Num(name, 7);
        e.Chars("sDriveModel", "M");
        const std::size_t at = OffsetOf(kDrive, field);
        EXPECT_EQ(at, e.Offset(name)) << field;
        EXPECT_EQ(7, e.Bytes()[at]) << field;
    }
    // The same for structure names: each buffer content sizes its own structure.
    for (const char* structure : {kDrive, kVolume, kDrive}) {
        std::strcpy(name, structure);
        const sim::Encoder e(name);
        EXPECT_EQ(StructureCatalogue::StructureSize(structure).value_or(0), e.Size()) << structure;
    }
    EXPECT_EQ(faults, sim::EncodingFaultCount());
}

// The encoder writes numbers and text itself; each write must leave the bytes, and count a
// fault, exactly where the catalogue's structure writer would.
TEST(SimStructureEncoder, WritesAndRefusesAsTheStructureWriter) {
    StructureCatalogue::RegisterAll();
    const StructureCatalogue::Catalogue& catalogue = StructureCatalogue::Global();
    const auto index = catalogue.FindStructure(kDrive);
    ASSERT_TRUE(index.has_value());
    struct Number {
        const char* field;
        std::uint64_t value;
        std::uint64_t element;
    };
    const Number numbers[] = {
        {"bSCSIBus", 0x12, 0},
        {"wLogicalBlockSize", 0xBEEF, 0},
        {"dwTotalBlocks", 0x12345678, 0},
        {"qwBIGTotalBlockCount", 0xF123456789ABCDEFull, 0},
        {"bSCSIBus", 0x100, 0},             // does not fit a byte
        {"wLogicalBlockSize", 0x10000, 0},  // nor a word
        {"dwTotalBlocks", 0x100000000ull, 0},
        {"bConnectorInfo", 0x7E, 3},  // the last element
        {"bConnectorInfo", 0x7E, 4},  // past the array
        {"sDriveModel", 1, 0},        // text, not a number
        {"bNoSuchField", 1, 0},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(std::string(n.field) + " " + std::to_string(n.value));
        sim::Encoder e(kDrive);
        std::vector<std::uint8_t> expected(e.Size(), 0);
        StructureWriter w(catalogue, GlobalTypeProxyRegistry(), *index, expected.data(),
                          expected.size());
        const bool written = w.SetFieldNumber(n.field, n.value, n.element);
        const std::uint64_t faults = sim::EncodingFaultCount();
        e.Num(n.field, n.value, n.element);
        const std::uint64_t made = sim::EncodingFaultCount() - faults;
        sim::DiscountEncodingFaults(made);
        EXPECT_EQ(written ? 0u : 1u, made);
        EXPECT_EQ(expected, e.Bytes());
    }
    struct Text {
        const char* field;
        std::string text;
        char pad;
    };
    const Text texts[] = {
        {"sDriveModel", "ZK MODEL", ' '},    {"sDriveSerialNumber", "SERIAL", '\0'},
        {"sPhysicalPort", "1I:1:1", ' '},                             // cut to the field
        {"sDriveFirmwareRevision", "", '#'}, {"bSCSIBus", "X", ' '},  // a number, not text
        {"sNoSuchField", "X", ' '},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(std::string(t.field) + " " + t.text);
        sim::Encoder e(kDrive);
        std::vector<std::uint8_t> expected(e.Size(), 0);
        StructureWriter w(catalogue, GlobalTypeProxyRegistry(), *index, expected.data(),
                          expected.size());
        const bool written = w.SetFieldChars(t.field, t.text, t.pad);
        const std::uint64_t faults = sim::EncodingFaultCount();
        e.Chars(t.field, t.text, t.pad);
        const std::uint64_t made = sim::EncodingFaultCount() - faults;
        sim::DiscountEncodingFaults(made);
        EXPECT_EQ(written ? 0u : 1u, made);
        EXPECT_EQ(expected, e.Bytes());
    }
}

}  // namespace
