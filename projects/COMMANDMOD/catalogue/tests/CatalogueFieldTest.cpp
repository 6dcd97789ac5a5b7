#include "COMMANDMOD/catalogue/src/CatalogueField.h"

#include <gtest/gtest.h>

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

}  // namespace
