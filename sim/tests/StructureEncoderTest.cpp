// The encoder remembers its catalogue lookups by the address a name is read from: a name in
// another structure, or another name read from the same buffer, must find its own entry.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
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

}  // namespace
