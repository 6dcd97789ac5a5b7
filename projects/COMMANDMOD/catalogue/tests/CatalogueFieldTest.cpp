#include "COMMANDMOD/catalogue/src/CatalogueField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"

namespace {

using StructureCatalogue::CatalogueField;
using StructureCatalogue::FieldPlace;

TEST(CatalogueField, AnswersTheCataloguesPlaceOnceLookedUp) {
    const FieldPlace& length = CatalogueField<"IDENTIFY_CONTROLLER", "dwFixedStructureLength">();
    const auto info =
        StructureCatalogue::FindField("IDENTIFY_CONTROLLER", "dwFixedStructureLength");
    ASSERT_TRUE(info);
    EXPECT_TRUE(length.Found());
    EXPECT_EQ(info->offset, length.offset);
    EXPECT_EQ(info->size, length.size);
    // Cached: every use answers the same place.
    EXPECT_EQ(&length, &(CatalogueField<"IDENTIFY_CONTROLLER", "dwFixedStructureLength">()));
    // A nested structure's field, as a place in the outer structure.
    const FieldPlace& heads =
        StructureCatalogue::NestedCatalogueField<"LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable",
                                                 "DRIVE_PARAM_TABLE", "bMaxHeads">();
    EXPECT_EQ(StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable")
                      .value_or(0) +
                  StructureCatalogue::FieldOffset("DRIVE_PARAM_TABLE", "bMaxHeads").value_or(0),
              heads.offset);
    EXPECT_EQ(1u, heads.size);
}

TEST(CatalogueField, AnUnknownNameIsNowhere) {
    for (const FieldPlace& missing :
         {CatalogueField<"IDENTIFY_CONTROLLER", "wNoSuchField">(),
          CatalogueField<"NO_SUCH_STRUCTURE", "dwTotalStructureLength">()}) {
        EXPECT_FALSE(missing.Found());
        EXPECT_EQ(0u, missing.size);
        EXPECT_GT(missing.offset, std::uint64_t{1} << 62);  // beyond any buffer
        EXPECT_FALSE(missing.Element(0).Found());
        EXPECT_FALSE(missing.Within(FieldPlace{0, 1}).Found());
    }
}

TEST(CatalogueField, ElementsAndNestedFieldsStayInsideTheirField) {
    const FieldPlace array{100, 8};
    struct Row {
        FieldPlace place;
        FieldPlace expected;  // size 0: nowhere
    };
    const Row rows[] = {
        {array.Element(0), {100, 1}},     {array.Element(7), {107, 1}},
        {array.Element(8), {}},           {array.Element(1, 4), {104, 4}},
        {array.Element(2, 4), {}},        {array.Element(0, 0), {}},
        {array.Within({0, 8}), {100, 8}}, {array.Within({6, 2}), {106, 2}},
        {array.Within({7, 2}), {}},       {array.Within({9, 1}), {}},
        {array.Within({0, 0}), {}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].expected.size, rows[i].place.size);
        if (rows[i].expected.size != 0)
            EXPECT_EQ(rows[i].expected.offset, rows[i].place.offset);
        else
            EXPECT_FALSE(rows[i].place.Found());
    }
}

// Never called: a misspelt name in code that does not run is caught all the same.
[[maybe_unused]] std::uint64_t ReadsAMisspeltField(const std::uint8_t* bytes, std::uint64_t n) {
    return CatalogueField<"IDENTIFY_CONTROLLER", "dwFixedStructureLenght">().Number(bytes, n);
}

TEST(CatalogueField, EveryNameInTheProgramIsCheckedAgainstTheCatalogue) {
    const std::vector<std::string> unresolved = StructureCatalogue::UnresolvedFieldNames();
    const auto has = [&](const char* name) {
        return std::find(unresolved.begin(), unresolved.end(), name) != unresolved.end();
    };
    EXPECT_TRUE(has("IDENTIFY_CONTROLLER.dwFixedStructureLenght"));
    EXPECT_TRUE(has("IDENTIFY_CONTROLLER.wNoSuchField"));
    EXPECT_TRUE(has("NO_SUCH_STRUCTURE.dwTotalStructureLength"));
    // Names the catalogue resolves, nested ones too, are not listed.
    EXPECT_FALSE(has("IDENTIFY_CONTROLLER.dwFixedStructureLength"));
    EXPECT_FALSE(has("DRIVE_PARAM_TABLE.bMaxHeads"));
    EXPECT_TRUE(std::is_sorted(unresolved.begin(), unresolved.end()));
}

TEST(CatalogueField, APlaceReadsItsFieldWithinTheBytes) {
    const FieldPlace flags{2, 11};  // an 11-byte flag array: its first 8 bytes are its number
    std::vector<std::uint8_t> bytes(16, 0);
    for (std::size_t i = 0; i < 11; ++i) bytes[2 + i] = static_cast<std::uint8_t>(0x41 + i);
    EXPECT_EQ(0x4847464544434241u, flags.Number(bytes.data(), bytes.size()));
    EXPECT_EQ("ABCDEFGHIJK", flags.Text(bytes.data(), bytes.size()));
    bytes[5] = 0;
    EXPECT_EQ("ABC", flags.Text(bytes.data(), bytes.size()));
    EXPECT_EQ(11u, flags.AllBytes(bytes.data(), bytes.size()).size());
    // Not wholly inside, nowhere, or no bytes: 0 and empty.
    for (const auto& [place, length] : {std::pair{flags, std::uint64_t{12}},
                                        std::pair{FieldPlace::Nowhere(), std::uint64_t{16}}}) {
        EXPECT_EQ(0u, place.Number(bytes.data(), length));
        EXPECT_EQ("", place.Text(bytes.data(), length));
        EXPECT_EQ("", place.AllBytes(bytes.data(), length));
    }
    EXPECT_EQ(0u, flags.Number(nullptr, 16));
}

}  // namespace
