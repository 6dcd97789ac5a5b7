// The device diagnostic read: structure decoding into the diagnostic data tree (within the bytes
// received, secrets never shown), the formatting and tree helpers, the field exclusions on drives
// read from a simulated controller, decoding left aside for another thread, the array's root-only
// tree and the filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using DiagNode = ReadDeviceDiagnosticInfo::Node;

// The process-wide catalogue as library start-up fills it.
class DiagnosticStructureDecoding : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. The DecodeStructure overload that takes only a
    // structure name looks it up in this shared catalogue.
    static void SetUpTestSuite() { StructureCatalogue::RegisterAll(); }
};

// Gives the decode a node to fill that carries a name and nothing else, so a size or a child found
// later was put there by the decode. Callers pass string literals, which last as long as the
// program.
DiagNode DiagStructureNode(const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(const_cast<char*>(name));
    return DiagNode(new Core::AttributeComposite(ATTR_NAME_STRUCTURE, Core::AttributeValue(map)));
}

// The marker text keeps a missing key apart from a key with an empty value, which a plain empty
// string would not.
std::string DiagKey(const DiagNode& node, const char* key) {
    // The map is kept in a local because the iterator found below points into it.
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto at = map.Find(key);
    return at == map.End() ? std::string("<absent>") : at->second.ToString();
}

std::vector<DiagNode> DiagChildren(const DiagNode& node) {
    return std::vector<DiagNode>(node->ChildrenBegin(), node->ChildrenEnd());
}

// Every member name in the tree, depth first.
void DiagCollectNames(const DiagNode& node, std::vector<std::string>& names) {
    // The starting node's own name is not collected. Children without a name, such as structure
    // instances, are left out of the list but still searched below.
    for (const DiagNode& child : DiagChildren(node)) {
        if (DiagKey(child, ATTR_NAME_NAME) != "<absent>")
            names.push_back(DiagKey(child, ATTR_NAME_NAME));
        DiagCollectNames(child, names);
    }
}
bool DiagHasMember(const DiagNode& node, const std::string& name) {
    std::vector<std::string> names;
    DiagCollectNames(node, names);
    return std::find(names.begin(), names.end(), name) != names.end();
}
// Whether text occurs in any value of the tree.
bool DiagTreeHolds(const DiagNode& node, const std::string& text) {
    // The node itself is searched as well as its children, and a substring is enough, so a text
    // embedded in a longer value is found too.
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    for (auto it = map.Begin(); it != map.End(); ++it)
        if (it->second.ToString().find(text) != std::string::npos) return true;
    for (const DiagNode& child : DiagChildren(node))
        if (DiagTreeHolds(child, text)) return true;
    return false;
}

// The tree as text: one line per node (its kind and map), children indented below it.
void DiagTreeLines(const DiagNode& node, std::size_t depth, std::string& out) {
    // The number of leading spaces shows the depth, so two trees with the same nodes at different
    // levels give different texts.
    out.append(depth, ' ').append(node->GetName()).append(":");
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    for (auto it = map.Begin(); it != map.End(); ++it)
        out.append(" ").append(it->first).append("=").append(it->second.ToString());
    out.append("\n");
    for (const DiagNode& child : DiagChildren(node)) DiagTreeLines(child, depth + 1, out);
}
std::string DiagTreeText(const DiagNode& node) {
    std::string out;
    // An empty pointer gives an empty text instead of being followed.
    if (node) DiagTreeLines(node, 0, out);
    return out;
}

// Returns a pointer that shares ownership of the tree, so the tree outlives the temporary result
// it was taken from. An attribute of another type, or none, gives an empty pointer.
DiagNode DiagRootOf(const Core::OperationReturn& read) {
    for (auto it = read.AttributesBegin(); it != read.AttributesEnd(); ++it)
        if (it->first == ATTR_NAME_DIAGNOSTIC_DATA)
            if (const auto* tree = it->second.Get<DiagNode>()) return *tree;
    return DiagNode();
}

// Thirteen bytes: a 4-byte header, one byte at offset 4 and eight at offset 5. The first test
// spells out the value expected of each field.
const unsigned char kDiagPldmPage[13] = {0x10, 0x01, 0x09, 0x00, 0x01, 0xFF, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_F(DiagnosticStructureDecoding, PldmPageGivesHeaderInstanceAndMembersInCatalogueOrder) {
    ReadDeviceDiagnosticInfo operation;
    const DiagNode node = DiagStructureNode("SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1");
    // The empty device pointer means that no exclusion depending on a controller applies, so all
    // the members are expected.
    operation.DecodeStructure("SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1", kDiagPldmPage,
                              sizeof kDiagPldmPage, node, Core::DevicePtr());

    EXPECT_EQ("SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1", DiagKey(node, ATTR_NAME_NAME));
    // The node was built with a name only; the decode added the size from the catalogue.
    EXPECT_EQ("13", DiagKey(node, ATTR_NAME_SIZE));
    const std::vector<DiagNode> members = DiagChildren(node);
    // Asserted because the lines below index the three members directly.
    ASSERT_EQ(3u, members.size());

    // A nested structure takes two levels: a member node with type, offset and size but no value,
    // then one instance node for each element, which holds the fields.
    EXPECT_EQ(ATTR_NAME_MEMBER_STRUCTURE, members[0]->GetName());
    EXPECT_EQ("PageHeader", DiagKey(members[0], ATTR_NAME_NAME));
    EXPECT_EQ("SENSE_FEATURE_PAGE_HEADER", DiagKey(members[0], ATTR_NAME_TYPE));
    EXPECT_EQ("0", DiagKey(members[0], ATTR_NAME_OFFSET));
    EXPECT_EQ("4", DiagKey(members[0], ATTR_NAME_SIZE));
    EXPECT_EQ("<absent>", DiagKey(members[0], ATTR_NAME_VALUE));
    const std::vector<DiagNode> instances = DiagChildren(members[0]);
    ASSERT_EQ(1u, instances.size());
    EXPECT_EQ(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE, instances[0]->GetName());
    EXPECT_EQ("0", DiagKey(instances[0], ATTR_NAME_OFFSET));
    EXPECT_EQ("4", DiagKey(instances[0], ATTR_NAME_SIZE));
    const std::vector<DiagNode> header = DiagChildren(instances[0]);
    ASSERT_EQ(3u, header.size());
    // Name, value and offset of each header field. Words are little-endian: the bytes 0x09 0x00 at
    // offset 2 read as 0x0009.
    const char* expected[][3] = {
        {"bPageCode", "0x10", "0"}, {"bSubPageCode", "0x01", "1"}, {"wPageLength", "0x0009", "2"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i][0], DiagKey(header[i], ATTR_NAME_NAME));
        EXPECT_EQ(expected[i][1], DiagKey(header[i], ATTR_NAME_VALUE));
        EXPECT_EQ(expected[i][2], DiagKey(header[i], ATTR_NAME_OFFSET));
    }

    EXPECT_EQ(ATTR_NAME_MEMBER, members[1]->GetName());
    EXPECT_EQ("bPLDMEnabled", DiagKey(members[1], ATTR_NAME_NAME));
    EXPECT_EQ("BYTE", DiagKey(members[1], ATTR_NAME_TYPE));
    EXPECT_EQ("0x01", DiagKey(members[1], ATTR_NAME_VALUE));
    EXPECT_EQ("4", DiagKey(members[1], ATTR_NAME_OFFSET));
    EXPECT_EQ("qwFlags", DiagKey(members[2], ATTR_NAME_NAME));
    // The text is as wide as the type, so eight bytes give sixteen hex digits, leading zeros
    // included.
    EXPECT_EQ("0x00000000000000FF", DiagKey(members[2], ATTR_NAME_VALUE));
    EXPECT_EQ("5", DiagKey(members[2], ATTR_NAME_OFFSET));
    EXPECT_EQ("8", DiagKey(members[2], ATTR_NAME_SIZE));

    // The member name is the catalogue's own text, held as a pointer; the map is sorted by key.
    const Core::AttributeMap map = members[1]->GetValue().ToAttributeMap();
    EXPECT_NE(nullptr, map.Find(ATTR_NAME_NAME)->second.Get<const char*>());
    std::vector<std::string> keys;
    for (auto it = map.Begin(); it != map.End(); ++it) keys.push_back(it->first);
    EXPECT_EQ((std::vector<std::string>{ATTR_NAME_NAME, ATTR_NAME_OFFSET, ATTR_NAME_SIZE,
                                        ATTR_NAME_TYPE, ATTR_NAME_VALUE}),
              keys);
}

TEST_F(DiagnosticStructureDecoding, ShortRecordsAndUnknownNamesAddOnlyWhatArrived) {
    ReadDeviceDiagnosticInfo operation;
    // Cut to 9 bytes, on the heap so that ASan sees any read past them.
    const std::vector<unsigned char> cut(kDiagPldmPage, kDiagPldmPage + 9);
    const DiagNode node = DiagStructureNode("SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1");
    operation.DecodeStructure("SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1", cut.data(), cut.size(), node,
                              Core::DevicePtr());
    // The size stays the catalogue's 13 and does not shrink to the 9 bytes that arrived.
    EXPECT_EQ("13", DiagKey(node, ATTR_NAME_SIZE));
    // The field at offset 4 lies within the 9 bytes. The next one needs bytes 5 to 12, of which
    // four arrived, so it is left out whole rather than shown in part.
    EXPECT_TRUE(DiagHasMember(node, "bPLDMEnabled"));
    EXPECT_FALSE(DiagHasMember(node, "qwFlags"));

    const DiagNode unknown = DiagStructureNode("NO_SUCH_STRUCTURE");
    // A name the catalogue does not know leaves the node as it was, with neither a size nor
    // children.
    operation.DecodeStructure("NO_SUCH_STRUCTURE", kDiagPldmPage, sizeof kDiagPldmPage, unknown,
                              Core::DevicePtr());
    EXPECT_EQ("<absent>", DiagKey(unknown, ATTR_NAME_SIZE));
    EXPECT_EQ(0u, unknown->ChildCount());
}

TEST_F(DiagnosticStructureDecoding, ElementArraysGiveOneInstancePerWholeElementAndSkipReserved) {
    // A catalogue of the test's own allows made-up structures without adding them to the shared
    // one. Each structure is opened, given its fields and then closed with its total size.
    StructureCatalogue::Catalogue catalogue;
    catalogue.BeginStructure("ELEMENT");
    catalogue.AddField("ELEMENT", "dwFirst", 0, 4, "DWORD");
    catalogue.AddField("ELEMENT", "bReserved", 4, 4, "RESERVED []");
    catalogue.AddField("ELEMENT", "dwLast", 8, 4, "DWORD");
    catalogue.EndStructure("ELEMENT", 12);
    catalogue.BeginStructure("HOLDER");
    // 40 bytes hold three whole elements of 12; the last four, bytes 36 to 39, get no instance.
    catalogue.AddField("HOLDER", "sElements", 0, 40, "ELEMENT []");
    catalogue.AddField("HOLDER", "bOdd", 40, 2, "QV_NOTHING_KNOWN");
    catalogue.EndStructure("HOLDER", 42);
    // Called before the decode, which is handed the global registry and takes its formatters from
    // there.
    ReadDeviceDiagnosticInfo::RegisterFormatters();

    std::vector<unsigned char> bytes(42);
    // Each byte holds its own offset, so a decoded value shows where it was read from.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    ReadDeviceDiagnosticInfo operation;
    const DiagNode node = DiagStructureNode("HOLDER");
    operation.DecodeStructure(catalogue, GlobalTypeProxyRegistry(), "HOLDER", bytes.data(),
                              bytes.size(), node, Core::DevicePtr());

    const std::vector<DiagNode> members = DiagChildren(node);
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ("ELEMENT []", DiagKey(members[0], ATTR_NAME_TYPE));
    // The member keeps its full size of 40 although its instances cover 36 bytes.
    EXPECT_EQ("40", DiagKey(members[0], ATTR_NAME_SIZE));
    const std::vector<DiagNode> instances = DiagChildren(members[0]);
    ASSERT_EQ(3u, instances.size());
    for (std::size_t i = 0; i < 3; ++i) {
        // Instance offsets count from the start of the field: 0, 12 and 24.
        EXPECT_EQ(std::to_string(12 * i), DiagKey(instances[i], ATTR_NAME_OFFSET));
        EXPECT_EQ("12", DiagKey(instances[i], ATTR_NAME_SIZE));
        const std::vector<DiagNode> fields = DiagChildren(instances[i]);
        ASSERT_EQ(2u, fields.size()) << "the reserved field has no node";
        EXPECT_EQ("dwLast", DiagKey(fields[1], ATTR_NAME_NAME));
        EXPECT_EQ("8", DiagKey(fields[1], ATTR_NAME_OFFSET)) << "offsets count from the element";
    }
    // The third element's last DWORD is bytes 32 to 35.
    EXPECT_EQ("0x23222120", DiagKey(DiagChildren(instances[2])[1], ATTR_NAME_VALUE));
    // A type with neither formatter nor structure is written in hex under "[unknown]".
    EXPECT_EQ("[unknown]", DiagKey(members[1], ATTR_NAME_TYPE));
    // Bytes 40 and 41 are written singly in the order they arrived, as nothing is known of how to
    // join them.
    EXPECT_EQ("0x28 0x29", DiagKey(members[1], ATTR_NAME_VALUE));
}

// The decodes of one structure for many drives hold alike maps (a nested field's member and its
// instances) in common: a change made to one decoded tree shows in no other, earlier or later.
TEST_F(DiagnosticStructureDecoding, AChangeToOneDecodedTreeShowsInNoOther) {
    StructureCatalogue::Catalogue catalogue;
    catalogue.BeginStructure("ELEMENT");
    catalogue.AddField("ELEMENT", "dwFirst", 0, 4, "DWORD");
    catalogue.EndStructure("ELEMENT", 4);
    catalogue.BeginStructure("HOLDER");
    catalogue.AddField("HOLDER", "sElements", 0, 8, "ELEMENT []");
    catalogue.EndStructure("HOLDER", 8);
    ReadDeviceDiagnosticInfo::RegisterFormatters();
    const std::vector<unsigned char> bytes(8, 0x11);
    // Each decode uses a new operation, so maps held in common between the trees are shared beyond
    // a single operation.
    const auto decode = [&] {
        ReadDeviceDiagnosticInfo operation;
        const DiagNode node = DiagStructureNode("HOLDER");
        operation.DecodeStructure(catalogue, GlobalTypeProxyRegistry(), "HOLDER", bytes.data(),
                                  bytes.size(), node, Core::DevicePtr());
        return node;
    };
    // What a reader that changes a node's map does: the non-const access.
    const auto change = [](const DiagNode& node, const char* key) {
        // This is the access that could leak a change: if it handed out the common map itself, the
        // edit below would appear in the other trees as well.
        Core::AttributeMap* map = node->second.GetValue().Get<Core::AttributeMap>();
        // The assertion leaves just the lambda, which is possible because the lambda returns
        // nothing.
        ASSERT_NE(nullptr, map);
        (*map)[key] = Core::AttributeValue(std::string("changed"));
    };
    const DiagNode first = decode();
    // Decoded before the change, to show that an earlier tree is not touched by it.
    const DiagNode second = decode();
    ASSERT_EQ(1u, first->ChildCount());
    const DiagNode member = DiagChildren(first)[0];
    ASSERT_EQ(2u, member->ChildCount());
    // One change goes to the member's map and one to its second instance's, since both kinds of
    // map are held in common.
    change(member, ATTR_NAME_SIZE);
    change(DiagChildren(member)[1], ATTR_NAME_OFFSET);
    EXPECT_EQ("changed", DiagKey(member, ATTR_NAME_SIZE));
    EXPECT_EQ("changed", DiagKey(DiagChildren(member)[1], ATTR_NAME_OFFSET));

    // The list is built after the changes, so its second entry is a fresh decode. That one would
    // show "changed" if the edit had reached what later decodes start from.
    for (const DiagNode& other : {second, decode()}) {
        ASSERT_EQ(1u, other->ChildCount());
        const DiagNode otherMember = DiagChildren(other)[0];
        EXPECT_EQ("8", DiagKey(otherMember, ATTR_NAME_SIZE));
        const std::vector<DiagNode> instances = DiagChildren(otherMember);
        ASSERT_EQ(2u, instances.size());
        for (std::size_t i = 0; i < 2; ++i) {
            // The 8 bytes hold two 4-byte elements, so the offsets expected here are 0 and 4.
            EXPECT_EQ(std::to_string(4 * i), DiagKey(instances[i], ATTR_NAME_OFFSET));
            EXPECT_EQ("4", DiagKey(instances[i], ATTR_NAME_SIZE));
        }
    }
}

// What a decode learns of a field holds only while the catalogue and the formatters stay as they
// were: a formatter or a structure registered later changes the next decode of the same field.
TEST_F(DiagnosticStructureDecoding, LaterFormattersAndStructuresChangeTheNextDecode) {
    StructureCatalogue::Catalogue catalogue;
    catalogue.BeginStructure("HOLDER");
    catalogue.AddField("HOLDER", "wCount", 0, 2, "COUNT");
    catalogue.AddField("HOLDER", "sPart", 2, 2, "PART");
    catalogue.EndStructure("HOLDER", 4);
    // A registry of its own starts without formatters and leaves the global one, which other tests
    // use, unchanged.
    TypeProxyRegistry formatters;
    const std::vector<unsigned char> bytes = {0x34, 0x12, 0x01, 0x02};
    const auto decode = [&] {
        ReadDeviceDiagnosticInfo operation;
        // The catalogue and the registry are the same objects in both decodes. Anything remembered
        // under them has to be given up once either one gains an entry.
        const DiagNode node = DiagStructureNode("HOLDER");
        operation.DecodeStructure(catalogue, formatters, "HOLDER", bytes.data(), bytes.size(), node,
                                  Core::DevicePtr());
        return DiagChildren(node);
    };
    std::vector<DiagNode> members = decode();
    ASSERT_EQ(2u, members.size());
    // With no formatter for "COUNT" the two bytes are listed in the order they arrived.
    EXPECT_EQ("[unknown]", DiagKey(members[0], ATTR_NAME_TYPE));
    EXPECT_EQ("0x34 0x12", DiagKey(members[0], ATTR_NAME_VALUE));
    // "PART" is not a structure yet, so there is nothing to nest below the member.
    EXPECT_EQ(0u, members[1]->ChildCount());

    formatters.Register(
        Common::shared_ptr<TypeProxy>(new NumberArrayTypeProxy<unsigned short, 1>("COUNT")));
    // The type name used by the field becomes a structure only now, after the first decode has
    // already met it.
    catalogue.BeginStructure("PART");
    catalogue.AddField("PART", "bLow", 0, 1, "BYTE");
    catalogue.AddField("PART", "bHigh", 1, 1, "BYTE");
    catalogue.EndStructure("PART", 2);
    // The nested fields need this one too, as the test's registry knows nothing it was not given.
    formatters.Register(
        Common::shared_ptr<TypeProxy>(new NumberArrayTypeProxy<unsigned char, 1>("BYTE")));
    members = decode();
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ("COUNT", DiagKey(members[0], ATTR_NAME_TYPE));
    // The same two bytes, 0x34 0x12, are now read as one little-endian word.
    EXPECT_EQ("0x1234", DiagKey(members[0], ATTR_NAME_VALUE));
    EXPECT_EQ("PART", DiagKey(members[1], ATTR_NAME_TYPE));
    ASSERT_EQ(1u, members[1]->ChildCount()) << "one instance of the nested structure";
    // The path goes from the member to its single instance to that instance's second field. This
    // is offset 1 within a part that starts at 2, so byte 3 of the record.
    EXPECT_EQ("0x02", DiagKey(DiagChildren(DiagChildren(members[1])[0])[1], ATTR_NAME_VALUE));
}

TEST(DiagnosticHelpers, FormattersAndBitsGiveTheirTexts) {
    ReadDeviceDiagnosticInfo::RegisterFormatters();
    const unsigned char ab[] = {0xAB};
    const unsigned char one[] = {0x01, 0x00, 0x00, 0x00};
    // Five bytes hold two whole words; the fifth is dropped from the text.
    const unsigned char words[] = {0x01, 0x00, 0x02, 0x00, 0x03};
    const unsigned char sixteen[16] = {0xFF, 0, 0, 0, 0, 0, 0, 0x80, 1, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char chars[] = {0x41, 0x42, 0x00, 0x43};
    // Each row compares a produced text with the expected one. Lengths shorter than one element,
    // such as 1 byte for an int or 7 for a 64-bit number, give an empty text and no partial value.
    // The word at sixteen + 1 starts at an odd offset, as fields of packed structures may.
    struct Row {
        std::string got, want;
    } rows[] = {
        {ReadDeviceDiagnosticInfo::FormatByte(ab), "0xAB"},
        {ReadDeviceDiagnosticInfo::FormatWord(sixteen + 1), "0x0000"},
        {ReadDeviceDiagnosticInfo::FormatDword(one), "0x00000001"},
        {ReadDeviceDiagnosticInfo::FormatNumber<int>(sixteen, 1), ""},
        {ReadDeviceDiagnosticInfo::FormatNumber<unsigned short>(words, 5), "0x0001 0x0002"},
        {ReadDeviceDiagnosticInfo::FormatNumber<std::uint64_t>(sixteen, 7), ""},
        {ReadDeviceDiagnosticInfo::FormatNumber<std::uint64_t>(sixteen, 16),
         "0x80000000000000FF 0x0000000000000001"},
        {ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(sixteen, 0), ""},
    };
    for (const Row& row : rows) EXPECT_EQ(row.want, row.got);

    std::string text;
    FindTypeProxy("char []")->Write(chars, 4, text);
    // The length is given because the text has a zero in the middle; without it the expected
    // string would end after "AB".
    EXPECT_EQ(std::string("AB\0C", 4), text);
    EXPECT_EQ(text, ReadDeviceDiagnosticInfo::CharFieldText(chars, 4));
    // The text still holds the four characters from before, so the empty result shows that the
    // formatter replaces it rather than leaving or extending it.
    FindTypeProxy("RESERVED []")->Write(chars, 4, text);
    EXPECT_EQ("", text);

    unsigned char map[16] = {};
    // Bit 127 is the top bit of byte 15, as 15 * 8 + 7 = 127.
    map[15] = 0x80;
    EXPECT_TRUE(ReadDeviceDiagnosticInfo::IsBitSet(map, 127));
    EXPECT_FALSE(ReadDeviceDiagnosticInfo::IsBitSet(map, 126));
    // Index 128 is one past the 16-byte map and answers false without reading beyond it.
    EXPECT_FALSE(ReadDeviceDiagnosticInfo::IsBitSet(map, 128));
    const std::uint64_t twenty = 20, three = 3;
    const unsigned char long20[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // Of 20 bytes offered the first 16 are copied, so the last one kept is the value 16.
    EXPECT_EQ(16, ReadDeviceDiagnosticInfo::CopyUpTo16Bytes(long20, twenty)[15]);
    // With a length of 3 the rest of the result is zero, although the source goes on with 4 at
    // that position.
    const auto short3 = ReadDeviceDiagnosticInfo::CopyUpTo16Bytes(long20, three);
    EXPECT_EQ(3, short3[2]);
    EXPECT_EQ(0, short3[3]);

    EXPECT_STREQ(ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED,
                 ReadDeviceDiagnosticInfo::FanModuleStatusText(5));
    EXPECT_STREQ(ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_MISSING,
                 ReadDeviceDiagnosticInfo::PowerSupplyModuleStatusText(7));
}

TEST(DiagnosticHelpers, FindChildByNameAnswersTheFirstMatchOrADetachedEmptyNode) {
    const DiagNode parent = DiagStructureNode("PARENT");
    const DiagNode first = DiagStructureNode("twin");
    const DiagNode second = DiagStructureNode("twin");
    parent->ReceiveComposite(first);
    parent->ReceiveComposite(second);
    // Pointers are compared because the two twins have the same name and could not be told apart
    // by it.
    EXPECT_EQ(first.Get(), ReadDeviceDiagnosticInfo::FindChildByName(parent, "twin").Get());
    // The beginning of a name is not a match; the whole name has to agree.
    const DiagNode missing = ReadDeviceDiagnosticInfo::FindChildByName(parent, "tw");
    // A caller gets a usable node instead of an empty pointer, so it can go on asking for children
    // without a check of its own.
    ASSERT_TRUE(missing);
    EXPECT_EQ("", missing->GetName());
    EXPECT_EQ(0u, missing->ChildCount());
    // The node handed out for a miss is not added to the parent.
    EXPECT_EQ(2u, parent->ChildCount());

    const Core::AttributeMap key = ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(3);
    EXPECT_EQ(ATTR_VALUE_TYPE_LOGICAL_DRIVE, key.Find(ATTR_NAME_TYPE)->second.ToString());
    // Reading back the exact type gives null for any other, so this fixes that the number is held
    // as an unsigned short and not as text or an int.
    EXPECT_NE(nullptr, key.Find(ATTR_NAME_DRIVE_NUMBER)->second.Get<unsigned short>());
}

constexpr char kDiagnosticConfig[] = R"({
  "name": "diagnostics",
  "controllers": [
    {"id": "c1", "model": "ZK RA-420", "serial": "ZKTDIAG01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 64,
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]}
  ]
})";

class DeviceDiagnosticRead : public simtest::SimCommandTest {
protected:
    // The configuration comes first, because the tree's objects take the addresses of the
    // controller c1 and its drive.
    void SetUp() override {
        LoadConfig(kDiagnosticConfig);
        BuildTree();
    }
    // A fresh root with the controller and its drive.
    void BuildTree() {
        // May be called again within a test: new objects drop the attributes set on the previous
        // ones, while the simulated machine stays as it is.
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("c1"), 32, 64, "c1"));
        root_->ReceiveDevice(controller_);
        drive_ = Core::DevicePtr(new Schema::PhysicalDrive(PhysicalAddress("c1", 0), 0, 0, 0));
        controller_->ReceiveDevice(drive_);
    }
    // The drive's status structure as the controller answers 0x15.
    std::vector<unsigned char> DriveStatus() {
        SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(0, 0);
        // An EXPECT is used because ASSERT cannot return from a function that has a result. The
        // cast holds as BuildTree made this device an ArrayController.
        EXPECT_TRUE(identify.Execute(static_cast<Schema::ArrayController&>(*controller_)));
        // The bytes are copied out, since the buffer belongs to the command, which ends with this
        // function.
        return std::vector<unsigned char>(identify.GetBytes(),
                                          identify.GetBytes() + identify.GetBufferSize());
    }
    DiagNode DecodeDriveStatus(const Core::DevicePtr& device,
                               const std::vector<unsigned char>& bytes) {
        // The device is passed along because the hidden members are chosen from the attributes of
        // the controller above it.
        ReadDeviceDiagnosticInfo operation;
        const DiagNode node = DiagStructureNode("PHYSICAL_DRIVE_STATUS");
        operation.DecodeStructure("PHYSICAL_DRIVE_STATUS", bytes.data(), bytes.size(), node,
                                  device);
        return node;
    }

    Core::DevicePtr root_, controller_, drive_;
};

TEST_F(DeviceDiagnosticRead, ControllerSupportDecidesWhichDriveMembersAreHidden) {
    // Read once and reused for each row. The bytes are the same throughout, so a difference
    // between the trees comes from the attributes.
    const std::vector<unsigned char> status = DriveStatus();
    // The structure arrived in full, so a member missing later was hidden and not cut off.
    ASSERT_EQ(3072u, status.size());
    const std::vector<std::string> encryption = {"sEncryptionKeyName", "bEncryptionFlags",
                                                 "wDriveEncryptionFlags"};
    const std::vector<std::string> authentication = {
        "bDriveAuthentication", "bVexlockAuthentication", "bVexlockApplicationVersion",
        "bVexlockBootloaderVersion"};
    // An attribute that is not published hides its group just as a false value does, and the two
    // groups are decided independently.
    struct Row {
        const char* encryptionValue;  // null: the attribute is not published
        const char* authenticationValue;
        bool encryptionShown, authenticationShown;
    } rows[] = {
        {ATTR_VALUE_ENCRYPTION_SUPPORTED_FALSE, nullptr, false, false},
        {ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE, nullptr, true, false},
        {nullptr, "ATTR_VALUE_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT_TRUE", false, true},
    };
    for (const Row& row : rows) {
        // A null in the row means the attribute is absent. A new tree gives that state without
        // having to remove what an earlier row set.
        BuildTree();
        if (row.encryptionValue)
            controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                                row.encryptionValue);
        if (row.authenticationValue)
            controller_->SetAttributeFromString(ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT,
                                                row.authenticationValue);
        const DiagNode node = DecodeDriveStatus(drive_, status);
        // This member belongs to neither group, so its presence shows that the decode ran and that
        // the absences below mean something.
        EXPECT_TRUE(DiagHasMember(node, "bExtendedDriveDataOEMID"));
        for (const std::string& name : encryption)
            EXPECT_EQ(row.encryptionShown, DiagHasMember(node, name)) << name;
        for (const std::string& name : authentication)
            EXPECT_EQ(row.authenticationShown, DiagHasMember(node, name)) << name;
    }

    // A drive under a host bus adapter, and decoding without a device, hide nothing.
    const Core::DevicePtr hba(new Schema::HostBusAdapter("SIM\\hba"));
    root_->ReceiveDevice(hba);
    const Core::DevicePtr hbaDrive(new Schema::PhysicalDrive("SIM\\hba\\drive", 0, 0, 0));
    hba->ReceiveDevice(hbaDrive);
    // The empty pointer stands for decoding without a device. Hiding therefore needs an array
    // controller above the drive and is not the default.
    for (const Core::DevicePtr& device : {hbaDrive, Core::DevicePtr()}) {
        const DiagNode node = DecodeDriveStatus(device, status);
        for (const std::string& name : encryption) EXPECT_TRUE(DiagHasMember(node, name)) << name;
        for (const std::string& name : authentication)
            EXPECT_TRUE(DiagHasMember(node, name)) << name;
    }
}

TEST_F(DeviceDiagnosticRead, ThePasswordOfControllerParametersNeverReachesTheTree) {
    OnController("c1", [](sim::Controller& c) {
        c.overrides.SetText("CONTROLLER_PARAMETERS", "sVESKPassword", "Zq7!");
    });
    SenseControllerCommand<SenseControllerParametersTrait> parameters;
    ASSERT_TRUE(parameters.Execute(static_cast<Schema::ArrayController&>(*controller_)));
    // Built with an explicit length, so zero bytes in the structure do not end the text before the
    // password.
    const std::string raw(reinterpret_cast<const char*>(parameters.GetBytes()),
                          parameters.GetBufferSize());
    // Without this the absence from the tree would prove nothing.
    ASSERT_NE(std::string::npos, raw.find("Zq7!")) << "the controller holds the password";

    // Run with the controller and with no device at all: unlike the encryption members, the
    // password stays hidden in both cases.
    for (const Core::DevicePtr& device : {controller_, Core::DevicePtr()}) {
        ReadDeviceDiagnosticInfo operation;
        const DiagNode node = DiagStructureNode("CONTROLLER_PARAMETERS");
        operation.DecodeStructure("CONTROLLER_PARAMETERS", parameters.GetBytes(),
                                  parameters.GetBufferSize(), node, device);
        // Shows that the structure was decoded, since an empty tree would pass the checks below as
        // well.
        EXPECT_GT(node->ChildCount(), 10u);
        EXPECT_FALSE(DiagHasMember(node, "sVESKPassword"));
        EXPECT_FALSE(DiagHasMember(node, "sAccessID"));
        // Searches the values too, in case the text comes out under another member's name.
        EXPECT_FALSE(DiagTreeHolds(node, "Zq7!"));
    }
}

TEST_F(DeviceDiagnosticRead, AnArrayGetsItsRootAloneWithoutACommand) {
    // The array's maps are all empty; the root-only tree needs nothing but the array's type and
    // unique id.
    const Core::DevicePtr array(new Schema::Array(0, {}, {}, {}, {}, {}, {}, {}, 0, 0));
    controller_->ReceiveDevice(array);
    // Held by a shared pointer because the operation is handed to the array and goes through
    // PerformOperation here, instead of a direct visit.
    const Common::shared_ptr<ReadDeviceDiagnosticInfo> operation(new ReadDeviceDiagnosticInfo());
    EXPECT_EQ(0u, operation->GetAction()) << "no reenumeration pass performs it";
    EXPECT_EQ(0, operation->GetKind());

    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = array->PerformOperation(operation);
    EXPECT_TRUE(machine_->Log().Since(mark).empty());
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    // The value stays in a local because the pointer taken from it below points into it.
    const Core::AttributeValue tree = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
    const DiagNode* root = tree.Get<DiagNode>();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(ATTR_NAME_DIAGNOSTIC_DATA, (*root)->GetName());
    EXPECT_EQ(0u, (*root)->ChildCount());
    const Core::AttributeMap map = (*root)->GetValue().ToAttributeMap();
    ASSERT_EQ(2u, map.Size());
    EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY, map.Find(ATTR_NAME_TYPE)->second.ToString());
    // The type is held as a pointer to constant text, not as a string of its own.
    EXPECT_NE(nullptr, map.Find(ATTR_NAME_TYPE)->second.Get<const char*>());
    const Core::AttributeMap key = map.Find(ATTR_NAME_ASSOCIATION)->second.ToAttributeMap();
    ASSERT_EQ(1u, key.Size());
    // Checked first, or the comparison below could pass with both ids missing.
    EXPECT_FALSE(array->GetAttributeString(ATTR_NAME_UNIQUE_ID).empty());
    EXPECT_EQ(array->GetAttributeString(ATTR_NAME_UNIQUE_ID),
              key.Find(ATTR_NAME_UNIQUE_ID)->second.ToString());
}

TEST_F(DeviceDiagnosticRead, AnActivationOfTheControllerMakesItUnavailableAndDrivesPerPortCount) {
    // The operation is a temporary. The shared pointer keeps the filter alive after it has gone.
    const Common::shared_ptr<Core::Filter> filter = ReadDeviceDiagnosticInfo().pFilterImpl();
    // The starting point: without an activation status the read is offered, so the refusal below
    // comes from the one attribute set next.
    EXPECT_TRUE(filter->Apply(drive_).IsAvailable());
    // The status is set on the controller but asked about the drive, so the filter has to look up
    // the tree for it.
    controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS,
                                        ATTR_VALUE_OFA_STATUS_INITIATE_PENDING);
    const Core::FilterReturn answer = filter->Apply(drive_);
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));

    const Core::DevicePtr hba(new Schema::HostBusAdapter("SIM\\hba"));
    root_->ReceiveDevice(hba);
    // The same status on a host bus adapter does not count, because the filter goes by an array
    // controller.
    hba->SetAttributeFromString(ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING);
    EXPECT_TRUE(filter->Apply(hba).IsAvailable()) << "no array controller at or above it";

    // Without the attribute on the controller the index is returned unchanged.
    EXPECT_EQ(15, ReadDeviceDiagnosticInfo::DeviceNumberFromDriveIndex(15, drive_));
    // The same drive index now gives 33, so the count is read from the controller above the drive
    // at the time of the call.
    controller_->SetAttributeFromString(ATTR_NAME_DRIVES_PER_PORT, "16");
    EXPECT_EQ(33, ReadDeviceDiagnosticInfo::DeviceNumberFromDriveIndex(15, drive_));
    // The key holds the converted number, as a 16-bit value, and not the index passed in.
    EXPECT_EQ(33, ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(15, drive_)
                      .Find(ATTR_NAME_DEVICE_NUMBER)
                      ->second.HeldUInt16());
}

TEST_F(DeviceDiagnosticRead, DecodingAsideGivesTheEagerTreeWhereverAndWheneverItRuns) {
    auto& drive = static_cast<Schema::PhysicalDrive&>(*drive_);
    // The plain read decodes at once; its tree and its number of commands are the measure for the
    // postponed read below.
    ReadDeviceDiagnosticInfo eagerRead;
    std::uint64_t mark = machine_->Log().Mark();
    const DiagNode eager = DiagRootOf(eagerRead.visit(drive));
    const std::size_t eagerCommands = machine_->Log().Since(mark).size();
    ASSERT_TRUE(DiagHasMember(eager, "bExtendedDriveDataOEMID"));
    // An excluded member is confirmed missing here, so the comparison at the end also covers the
    // exclusions.
    ASSERT_FALSE(DiagHasMember(eager, "sEncryptionKeyName"));

    // Declared outside the block, as are the jobs and the tree, so that all three outlive the
    // DecodingAside object.
    ReadDeviceDiagnosticInfo laterRead;
    Operations::DecodingAside::Jobs jobs;
    DiagNode later;
    mark = machine_->Log().Mark();
    {
        Operations::DecodingAside aside;
        // Constructing the object makes it the current one. The visit below finds it that way, as
        // nothing is passed to it.
        EXPECT_EQ(&aside, Operations::DecodingAside::Current());
        later = DiagRootOf(laterRead.visit(drive));
        // The jobs are taken while the object still exists and are run after it has gone.
        jobs = aside.Take();
    }
    // The end of the block has withdrawn it, so later reads decode at once again.
    EXPECT_EQ(nullptr, Operations::DecodingAside::Current());
    // The same number of commands went out, so the drive is fully read during the visit and only
    // the decoding waits.
    EXPECT_EQ(eagerCommands, machine_->Log().Since(mark).size());
    ASSERT_FALSE(jobs.empty());
    // The structures are in place, still empty.
    EXPECT_FALSE(DiagHasMember(later, "bExtendedDriveDataOEMID"));
    // Shows that the trees differ before the jobs run; otherwise the equality at the end could
    // hold without them.
    EXPECT_NE(DiagTreeText(eager), DiagTreeText(later));

    // The exclusions are the ones of the read: a controller changed since hides the same members.
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                        ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE);
    // The jobs run on another thread after the visit has returned. Joining it before the
    // comparison makes sure the tree is finished and no longer being written.
    std::thread([&jobs] {
        for (const auto& job : jobs) job();
    }).join();
    // The equality also covers the attribute change above: had the jobs asked the controller
    // again, the encryption members would now be shown.
    EXPECT_EQ(DiagTreeText(eager), DiagTreeText(later));
}

TEST_F(DeviceDiagnosticRead, AReenumerationOffersTheReadButNeverPerformsIt) {
    // Declaring an operation changes registration shared by the whole process, so it is done in a
    // process of its own where other tests do not see it.
    kvt::test::InFreshProcess([this] {
        Core::DeviceOperationRegistration::Declare<Schema::PhysicalDrive, ReadDeviceDiagnosticInfo>(
            ATTR_VALUE_TYPE_PHYSICAL_DRIVE, true);
        // The tree from SetUp was built before the declaration, so a new one is made after it.
        BuildTree();
        Core::Device::ReenumeratePredicate everything;
        const std::uint64_t mark = machine_->Log().Mark();
        // No predicate narrows this pass, so if reenumeration could perform the read, its
        // diagnostic data would be among these results.
        const Core::OperationReturnList results = drive_->Reenumerate(everything);
        for (auto it = results.Begin(); it != results.End(); ++it)
            EXPECT_FALSE(it->HasAttribute(ATTR_NAME_DIAGNOSTIC_DATA));
        // The log confirms it from the other side: the pass sent nothing to the controller.
        EXPECT_TRUE(machine_->Log().Since(mark).empty());
        // The filter let the operation through, so the drive offers it although it was not run.
        EXPECT_TRUE(drive_->HasOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO));

        controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS,
                                            ATTR_VALUE_OFA_STATUS_INITIATE_PENDING);
        // What the drive offers is worked out during a reenumeration, so the new controller status
        // shows after this second pass.
        drive_->Reenumerate(everything);
        EXPECT_FALSE(drive_->HasOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO));
        const auto record = drive_->GetUnavailableOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO);
        // Asserted because the next line follows the pointer. The operation is not simply gone: it
        // is kept among the unavailable ones together with the reason.
        ASSERT_TRUE(record);
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
                  record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    });
}

}  // namespace
