// Bit meanings added to the members of a decoded structure whose members are kept as leaves: a
// member gets its bit nodes in row order, and one whose named bits are all clear stays a leaf.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using Operations::MemberAnnotations::AddSetBits;
using Operations::MemberAnnotations::BitMeaning;
using MaNode = ReadDeviceDiagnosticInfo::Node;

constexpr BitMeaning kMaRows[] = {
    {0, "ATTR_VALUE_ZERO"},
    {2, "ATTR_VALUE_TWO", "ATTR_VALUE_STATUS_WARNING"},
    {5, "ATTR_VALUE_FIVE"},
};

Core::AttributeValue MaSharedEntries(const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_TYPE].Assign("BYTE");
    return Core::AttributeValue(map);
}

// A structure of two members kept as leaves, as a decoder adds them.
MaNode MaTwoLeafStructure() {
    const MaNode structure = ReadDeviceDiagnosticInfo::AddStructureNode(MaNode(), "FLAGS_TEST");
    ReadDeviceDiagnosticInfo::AddMemberLeaf(structure, MaSharedEntries("bFirst"), "0x00");
    ReadDeviceDiagnosticInfo::AddMemberLeaf(structure, MaSharedEntries("bSecond"), "0x25");
    return structure;
}

// "bit:meaning[!status]" of each child of node.
std::vector<std::string> MaBitTexts(const MaNode& node) {
    std::vector<std::string> texts;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        Core::AttributeMap map = (*it)->GetValue().ToAttributeMap();
        std::string text = map[ATTR_NAME_VALUE].ToString() + ":";
        if (const auto* meta = map[ATTR_NAME_META_VALUE].Get<Core::Attribute>())
            text += meta->second.ToString();
        const auto status = map.Find(ATTR_NAME_STATUS);
        if (status != map.End()) text += "!" + status->second.ToString();
        texts.push_back(text);
    }
    return texts;
}

TEST(MemberAnnotations, SetBitsGoUnderTheMemberInRowOrderAndClearOnesLeaveItALeaf) {
    const MaNode structure = MaTwoLeafStructure();
    AddSetBits(structure, "bFirst", 0x1A, "ATTR_NAME_FLAG", kMaRows);   // bits 1, 3, 4: none named
    AddSetBits(structure, "bSecond", 0x25, "ATTR_NAME_FLAG", kMaRows);  // bits 0, 2, 5
    AddSetBits(structure, "bMissing", 0x01, "ATTR_NAME_FLAG", kMaRows);

    ASSERT_EQ(structure->LeafCount(), 2u);
    EXPECT_FALSE(structure->LeafAt(0).node) << "no named bit set: the member is not made a node";
    ASSERT_TRUE(structure->LeafAt(1).node);
    EXPECT_EQ(
        MaBitTexts(structure->LeafAt(1).node),
        (std::vector<std::string>{"0:ATTR_VALUE_ZERO", "2:ATTR_VALUE_TWO!ATTR_VALUE_STATUS_WARNING",
                                  "5:ATTR_VALUE_FIVE"}));
    // A missing member takes nothing into the structure.
    EXPECT_EQ(structure->ChildCount(), 2u);
    EXPECT_EQ(ReadDeviceDiagnosticInfo::FindChildByName(structure, "bFirst")->ChildCount(), 0u);
}

}  // namespace
