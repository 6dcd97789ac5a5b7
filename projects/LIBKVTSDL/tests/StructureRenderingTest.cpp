// Diagnostic data rendered as report nodes, and the element names and value texts they carry.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSDL/src/ReportTexts.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using namespace KVTSDL_PRIVATE;
using Composite = Common::shared_ptr<Core::AttributeComposite>;

// A diagnostic node of kind with text attributes and children.
Composite Diag(const char* kind, std::initializer_list<std::pair<const char*, std::string>> texts,
               std::initializer_list<Composite> children = {}) {
    // Texts are stored under their key by assignment, so a key listed twice would keep the later
    // text.
    Core::AttributeMap map;
    for (const auto& [key, text] : texts) map[key] = Core::AttributeValue(text);
    const Composite node(new Core::AttributeComposite(kind, Core::AttributeValue(map)));
    for (const Composite& child : children) node->ReceiveComposite(child);
    return node;
}
// Takes a finished map, for attributes that Diag can't express because they hold a number or a
// nested attribute and not a text.
Composite DiagWith(const char* kind, const Core::AttributeMap& map,
                   std::initializer_list<Composite> children = {}) {
    const Composite node(new Core::AttributeComposite(kind, Core::AttributeValue(map)));
    for (const Composite& child : children) node->ReceiveComposite(child);
    return node;
}
// Returns a copy of the handles, so a child can be reached by index and stays alive after the
// temporary tree around it is gone. The index operator isn't checked: a test that may get no
// children asserts the count first or uses at().
std::vector<PropertyHandle> Kids(const PropertyHandle& node) {
    return std::vector<PropertyHandle>(node->ChildrenBegin(), node->ChildrenEnd());
}
// The rendering of one composite under a fresh device node of deviceType.
PropertyHandle RenderStructure(const Composite& composite,
                               const std::string& deviceType = "PhysicalDrive") {
    // The device type has to be set before the rendering, because it decides whether some
    // structures are shown: SURFACE_STATUS appears for an ArrayController and not for an HBA.
    const PropertyHandle device(new PropertyComposite("Device"));
    device->SetAttribute("deviceType", deviceType);
    // The rendering appends to the device and may append nothing, so callers look at the device's
    // children and find none for a structure that is left out.
    CReportGenerator::RenderDiagnosticNode(composite, device);
    return device;
}
// "id=value" of each sub-member of an instance, size in brackets when asked.
std::vector<std::string> Rows(const PropertyHandle& instance, bool withSize = false) {
    // The size is the row's own attribute and is printed as it stands; in the tests below it
    // equals the length of the value's text.
    std::vector<std::string> out;
    for (const PropertyHandle& row : Kids(instance))
        out.push_back(row->GetAttribute("id") + "=" + row->GetAttribute("value") +
                      (withSize ? "[" + row->GetAttribute("size") + "]" : ""));
    return out;
}

TEST(ReportTexts, NamesAndValuesReadAsWords) {
    EXPECT_EQ("MetaStructure", ElementName(ATTR_NAME_STRUCTURE));
    EXPECT_EQ("id", ElementName(ATTR_NAME_NAME));
    // A name that isn't a known key comes back unchanged.
    EXPECT_EQ("attr_name_status", ElementName("attr_name_status")) << "keys are case-sensitive";
    // The context tells which kind of element carries the text. In a member's name a lowercase
    // type prefix goes when a capital follows it, so "wBlockSize" gives "Block Size", while
    // "bsize" has no capital after the b and merely gains one. Some names have a fixed text of
    // their own, such as the MNP statistics. The last case splits its literal in two because A, B
    // and C are hex digits and would otherwise be read into the escape.
    struct Case {
        const char* name;
        std::string value;
        const char* context;
        std::string text;
    } cases[] = {
        {ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_WARNING", "", "Warning"},
        {ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "", "ArrayController"},
        {ATTR_NAME_VARIATION, "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY", ATTR_NAME_STRUCTURE,
         "Since Factory"},
        {ATTR_NAME_NAME, "wBlockSize", ATTR_NAME_MEMBER, "Block Size"},
        {ATTR_NAME_NAME, "bsize", ATTR_NAME_MEMBER, "Bsize"},
        {ATTR_NAME_NAME, "VPD_PAGE_80", ATTR_NAME_MEMBER, "VPD Page 80 - Serial Number"},
        {ATTR_NAME_NAME, "SENSE_BUS_PARAMETERS", ATTR_NAME_STRUCTURE, "Sense Bus Parameters"},
        {ATTR_NAME_NAME, "SENSE_MNP_STATISTICS", ATTR_NAME_STRUCTURE,
         "Monitor and Performance Statistics"},
        {ATTR_NAME_VALUE, "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00", ATTR_NAME_MEMBER,
         "All Zeroes (9 x [0x00])"},
        {ATTR_NAME_VALUE, "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00", ATTR_NAME_MEMBER,
         "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"},
        {ATTR_NAME_VALUE, "0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF", ATTR_NAME_MEMBER,
         "0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff"},
        // A dump whose last element is cut short is read only as far as the text goes.
        {ATTR_NAME_VALUE, "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x0", ATTR_NAME_MEMBER,
         "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x0"},
        {ATTR_NAME_VALUE, "0xABCD", ATTR_NAME_MEMBER, "0xabcd"},
        {ATTR_NAME_VALUE, std::string("ABC\x01XYZ"), ATTR_NAME_MEMBER, "ABC"},
        {ATTR_NAME_VALUE,
         std::string("\xC8"
                     "ABC"),
         ATTR_NAME_MEMBER, ""},
    };
    // Byte dumps have a threshold: nine zero bytes shrink to a summary with their count, eight
    // stay as they are. Nine 0xFF bytes aren't summarised and merely turn to lowercase. Text that
    // isn't a number ends at its first unprintable character, so "ABC", 0x01, "XYZ" gives "ABC"
    // and a text that starts with the byte 0xC8 gives nothing.
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ValueText(c.name, c.value, c.context)) << c.name << " " << c.value;

    // In a run of capitals the last one belongs to the word that follows, so RISSize parts before
    // "Size". A digit stays with the letters ahead of it, as in PHY2, and may stand inside a short
    // name, as in I2C.
    EXPECT_EQ("RIS Size", SplitCamelCase("RISSize"));
    EXPECT_EQ("PHY2 Count", SplitCamelCase("PHY2Count"));
    EXPECT_EQ("I2C Autorev", SplitCamelCase("I2CAutorev"));
    // A double underscore joins two words without a blank, unlike the single ones in
    // SENSE_BUS_PARAMETERS.
    EXPECT_EQ("NotRedundant", ConstantToWords("NOT__REDUNDANT", ""));
    // Stripping alone keeps the capitals of "OK"; the full conversion further down gives "Ok".
    EXPECT_EQ("OK", StripValuePrefix(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_OK"));

    // A meta value is an attribute inside an attribute: the outer one says that it is a meta
    // value, the inner one has the real name and value.
    const auto meta = [](const char* name, const std::string& value) {
        return Core::Attribute(ATTR_NAME_META_VALUE, Core::AttributeValue(Core::Attribute(
                                                         name, Core::AttributeValue(value))));
    };
    // The label comes from the inner attribute's name, not from the outer one.
    EXPECT_EQ("Serial Number", AttributeLabel(meta("ATTR_NAME_SERIAL_NUMBER", "X")));
    // The inner name also affects the text: a rotational speed gets its unit added.
    EXPECT_EQ("15000 RPM",
              AttributeValueText(meta("ATTR_NAME_ROTATIONAL_SPEED", "15000"), nullptr));
    EXPECT_EQ("Ok", AttributeValueText(meta(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_OK"), nullptr));
    // Here the meta value holds a plain text in place of a nested attribute. There is no inner
    // value to show, so the result is empty.
    EXPECT_EQ("", AttributeValueText(
                      Core::Attribute(ATTR_NAME_META_VALUE, Core::AttributeValue(std::string("x"))),
                      nullptr));
}

TEST(StructureRendering, AFailedCommandAndAStructureKeepTheirNamesAndVariation) {
    const PropertyHandle device = RenderStructure(Diag(
        ATTR_NAME_STRUCTURE,
        {{ATTR_NAME_NAME, "SENSE_MNP_STATISTICS"},
         {ATTR_NAME_VARIATION, "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY"}},
        {Diag(ATTR_NAME_ERROR,
              {{ATTR_NAME_TYPE, "BYTE"}, {ATTR_NAME_NAME, "bASC"}, {ATTR_NAME_VALUE, "0x3A"}})}));
    // Asserted before the index below, which would be undefined on an empty list.
    ASSERT_EQ(1u, Kids(device).size());
    const PropertyHandle record = Kids(device)[0];
    EXPECT_EQ("MetaStructure", record->GetName());
    EXPECT_EQ("Monitor and Performance Statistics", record->GetAttribute("id"));
    EXPECT_EQ("Since Factory", record->GetAttribute("variation"));
    // The error node becomes an ordinary property entry. Its name loses the type prefix, bASC to
    // ASC, and its origin shows in the Critical level.
    const PropertyHandle entry = Kids(record).at(0);
    EXPECT_EQ("MetaProperty", entry->GetName());
    EXPECT_EQ("ASC", entry->GetAttribute("id"));
    EXPECT_EQ("Critical", entry->GetAttribute("statusLevel"));
}

// A member's values held as numbers of each width (and a pointer to text) show as their texts.
TEST(StructureRendering, HeldNumbersShowAsTheirDecimalTexts) {
    struct Case {
        Core::AttributeValue held;
        std::string text;
    };
    Core::AttributeValue narrow, small, wide, negative, word;
    // Assign has to be given the exact type, hence the casts: a plain 255 would be an int, and the
    // narrow widths would go untested.
    narrow.Assign(static_cast<unsigned char>(255));
    small.Assign(static_cast<unsigned short>(65535));
    word.Assign(4294967295u);
    // Written as a subtraction because 2147483648 doesn't fit an int, so negating that literal
    // would give a wider type.
    negative.Assign(-2147483647 - 1);
    wide.Assign(std::uint64_t{18446744073709551615u});
    // The numbers lie at the edge of their types, so a wrong width or sign on the way to text
    // would show: 4294967295 read as a signed 32-bit value would print as -1. Zero checks that an
    // empty-looking number still gives a digit.
    const Case cases[] = {
        {narrow, "255"},
        {small, "65535"},
        {word, "4294967295"},
        {negative, "-2147483648"},
        {wide, "18446744073709551615"},
        {Core::AttributeValue(std::uint64_t{0}), "0"},
        {Core::AttributeValue("text"), "text"},
    };
    for (const Case& c : cases) {
        Core::AttributeMap map;
        // The name is the same in all cases, so the held value is what varies.
        map[ATTR_NAME_NAME] = Core::AttributeValue(std::string("dwCount"));
        map[ATTR_NAME_VALUE] = c.held;
        const PropertyHandle device = RenderStructure(DiagWith(ATTR_NAME_MEMBER, map));
        ASSERT_EQ(1u, Kids(device).size()) << c.text;
        EXPECT_EQ(c.text, Kids(device)[0]->GetAttribute("value"));
        // The value's own text form must agree with the rendered attribute, so the rendering of
        // these values adds and drops nothing.
        EXPECT_EQ(c.held.ToString(), c.text);
    }
}

TEST(StructureRendering, SomeStructuresAreLeftOutAndTheSenseCodePrecedesItsQualifier) {
    const Composite surface = Diag(ATTR_NAME_STRUCTURE, {{ATTR_NAME_NAME, "SURFACE_STATUS"}});
    // The same composite is rendered twice under different device types, so the device type alone
    // accounts for the difference.
    EXPECT_EQ(1u, Kids(RenderStructure(surface, "ArrayController")).size());
    EXPECT_EQ(0u, Kids(RenderStructure(surface, "HBA")).size());
    // This structure is left out even under the device type that shows the surface status.
    EXPECT_EQ(0u,
              Kids(RenderStructure(Diag(ATTR_NAME_STRUCTURE, {{ATTR_NAME_NAME, "CREATED_BY_DATA"}}),
                                   "ArrayController"))
                  .size());

    const auto member = [](const char* name) {
        return Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, name}, {ATTR_NAME_VALUE, "0x01"}});
    };
    // The first qualifier stands directly ahead of the sense code, and the two change places. The
    // last qualifier has no sense code after it and stays where it is, after the key. The input
    // order Qualifier, SenseCode, Key, Qualifier thus becomes ASC, ASCQ, Key, ASCQ.
    const PropertyHandle sense = Kids(RenderStructure(Diag(
        ATTR_NAME_STRUCTURE, {{ATTR_NAME_NAME, "X"}},
        {member("bQualifier"), member("bSenseCode"), member("bKey"), member("bQualifier")})))[0];
    std::vector<std::string> ids;
    for (const PropertyHandle& row : Kids(sense)) ids.push_back(row->GetAttribute("id"));
    EXPECT_EQ((std::vector<std::string>{"ASC", "ASCQ", "Key", "ASCQ"}), ids);
}

TEST(StructureRendering, TheErrorLogShowsItsEntriesOldestFirst) {
    const auto log = [](const std::string& logged, const std::string& entries) {
        // The array is built anew for each call with five entries, e0 to e4, in slot order.
        const Composite array =
            Diag(ATTR_NAME_MEMBER_STRUCTURE, {{ATTR_NAME_NAME, "PhysicalDriveErrorLogEntries"}});
        for (int i = 0; i < 5; ++i)
            array->ReceiveComposite(Diag(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE,
                                         {{ATTR_NAME_VALUE, "e" + std::to_string(i)}}));
        // The order of the children matters to the test: the two counters come first, so the array
        // is child 2 of the rendered node, which is where the entries are read below.
        const Composite structure = Diag(
            ATTR_NAME_STRUCTURE, {{ATTR_NAME_NAME, "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"}},
            {Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, "wEntryCount"}, {ATTR_NAME_VALUE, entries}}),
             Diag(ATTR_NAME_MEMBER,
                  {{ATTR_NAME_NAME, "dwErrorsLogged"}, {ATTR_NAME_VALUE, logged}}),
             array});
        const PropertyHandle node = Kids(RenderStructure(structure)).at(0);
        EXPECT_EQ("Serial SCSI Physical Drive Error Log", node->GetAttribute("id"));
        std::vector<std::string> order;
        for (const PropertyHandle& entry : Kids(Kids(node).at(2)))
            order.push_back(entry->GetAttribute("value"));
        return order;
    };
    using Order = std::vector<std::string>;
    // The log is a ring. After 7 errors in 5 slots the next slot to be overwritten is 7 % 5 = 2,
    // so e2 is the oldest and the order wraps after e4 to e0 and e1. After 3 errors the ring
    // hasn't wrapped, so the first three slots are shown as they stand and the two unused ones are
    // left out.
    EXPECT_EQ((Order{"e2", "e3", "e4", "e0", "e1"}), log("0x00000007", "0x0005"));
    EXPECT_EQ((Order{"e0", "e1", "e2"}), log("0x00000003", "0x0005"));
    // Errors counted without an entry count, and counters too short to read: no division, no
    // reading past the text.
    EXPECT_EQ((Order{"e0", "e1", "e2", "e3", "e4"}), log("0x00000004", "0x0000"));
    // Both counters lack the full number of digits here, and no entry is shown, unlike the case
    // above, where a readable count of errors with zero entries keeps all five in slot order.
    EXPECT_EQ((Order{}), log("0x7", "0x5"));
}

TEST(StructureRendering, RawBuffersLoseTheirPrefixes) {
    const auto raw = [](const std::string& value) {
        return Kids(RenderStructure(Diag(ATTR_NAME_MEMBER,
                                         {{ATTR_NAME_NAME, "bBuffer"}, {ATTR_NAME_VALUE, value}})))
            .at(0)
            ->GetAttribute("value");
    };
    // From three bytes on, a buffer is shown as bare hex pairs parted by blanks.
    EXPECT_EQ("01 02 03", raw("0x01 0x02 0x03"));
    EXPECT_EQ("0x01 0x02", raw("0x01 0x02")) << "two bytes stay as they are";
    EXPECT_EQ("01 02 03", raw("0x01 0x02 0x03 ")) << "a trailing separator reads nothing more";
    std::string twenty;
    // Adds "0xAB" twenty times, with a blank ahead of all but the first.
    for (int i = 0; i < 20; ++i) twenty += (i ? " 0x" : "0x") + std::string("A") + "B";
    // Twenty pairs of digits and 19 blanks make 40 + 19 = 59 characters, so a shortened dump would
    // fail.
    EXPECT_EQ(59u, raw(twenty).size()) << "all twenty bytes kept";
}

// Every attribute of a report subtree, one line per node, depth first.
void Describe(const PropertyHandle& node, int depth, std::string& out) {
    // The indent grows by one blank per level, so two trees that differ merely in who is whose
    // parent also give different texts. A failed comparison then shows the differing line.
    out += std::string(static_cast<std::size_t>(depth), ' ') + node->GetName();
    for (const auto& [key, value] : node->Attributes()) out += " " + key + "=" + value;
    out += "\n";
    for (const PropertyHandle& child : Kids(node)) Describe(child, depth + 1, out);
}
std::string Describe(const PropertyHandle& node) {
    std::string out;
    Describe(node, 0, out);
    return out;
}

// A structure whose members are kept as leaves (as the decoder keeps them) renders as the same
// structure of member nodes does, and the rendering makes none of the leaves' nodes.
TEST(StructureRendering, MembersKeptAsLeavesRenderAsMemberNodes) {
    // ReceiveLeaf is given the address of this string. Static storage keeps the address valid for
    // as long as any leaf could refer to it.
    static const std::string kMember = ATTR_NAME_MEMBER;
    struct Field {
        const char* name;
        const char* type;
        std::uint64_t offset;
        std::string value;
    };
    // The fields meet the special cases on purpose: a qualifier ahead of its sense code, which
    // must change places, a buffer of more than two bytes, which loses its prefixes, and the error
    // counter that the log structure reads.
    const std::vector<Field> fields = {
        {"bQualifier", "BYTE", 0, "0x01"},
        {"bSenseCode", "BYTE", 1, "0x3A"},
        {"wBlockSize", "WORD", 2, "0x0200"},
        {"bBuffer", "BYTE []", 4, "0x01 0x02 0x03 0x04"},
        {"dwErrorsLogged", "DWORD", 8, "0x00000007"},
    };
    // Builds the attributes other than the value. A member node gets the value added to the same
    // map, while a leaf is given it as a separate argument, so both forms start from equal data.
    const auto shared = [](const Field& field) {
        Core::AttributeMap map;
        map[ATTR_NAME_TYPE] = Core::AttributeValue(std::string(field.type));
        map[ATTR_NAME_SIZE] = Core::AttributeValue(std::uint64_t{1});
        map[ATTR_NAME_OFFSET] = Core::AttributeValue(field.offset);
        map[ATTR_NAME_NAME].Assign(field.name);
        return map;
    };
    // The first structure takes the ordinary route; the second is the error log, whose rendering
    // looks up members by name and so must also find them among leaves.
    for (const char* structureName :
         {"SENSE_BUS_PARAMETERS", "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"}) {
        SCOPED_TRACE(structureName);
        const Composite nodes = Diag(ATTR_NAME_STRUCTURE, {{ATTR_NAME_NAME, structureName}});
        const Composite leaves = Diag(ATTR_NAME_STRUCTURE, {{ATTR_NAME_NAME, structureName}});
        for (const Field& field : fields) {
            Core::AttributeMap whole = shared(field);
            whole[ATTR_NAME_VALUE] = Core::AttributeValue(field.value);
            nodes->ReceiveComposite(DiagWith(ATTR_NAME_MEMBER, whole));
            leaves->ReceiveLeaf(&kMember, Core::AttributeValue(shared(field)), ATTR_NAME_VALUE,
                                field.value);
        }
        // A node after the leaves keeps its place.
        nodes->ReceiveComposite(Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, "wLast"}}));
        leaves->ReceiveComposite(Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, "wLast"}}));
        // The count includes the member added as a node, so it is the five fields and one more.
        ASSERT_EQ(fields.size() + 1, leaves->LeafCount());

        // Both renderings are compared as whole trees, names, attributes, order and nesting
        // included.
        EXPECT_EQ(Describe(RenderStructure(nodes)), Describe(RenderStructure(leaves)));
        // Must come after the rendering, since it checks that rendering made no nodes. The loop
        // stops at the five fields because the sixth entry was handed over as a node and has one
        // already.
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_FALSE(leaves->LeafAt(i).node) << "leaf " << i << " was made a node";
    }
}

TEST(StructureRendering, BitsElementsAndPortsBecomeSubTables) {
    // A bit naming its parity group: no position, the meaning, a default status.
    Core::AttributeMap bit;
    // Bit 3 is the one set in the member's 0x0008. Because the bit has a meta value, the expected
    // rows name the parity group and say nothing of position 3.
    bit[ATTR_NAME_VALUE] = Core::AttributeValue(std::string("3"));
    bit[ATTR_NAME_BIT_VALUE] = Core::AttributeValue(std::string("1"));
    bit[ATTR_NAME_META_VALUE] = Core::AttributeValue(
        Core::Attribute("ATTR_NAME_PARITY_GROUP", Core::AttributeValue(std::string("2"))));
    const PropertyHandle member = Kids(RenderStructure(
        Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, "wParityMap"}, {ATTR_NAME_VALUE, "0x0008"}},
             {DiagWith(ATTR_NAME_BIT_POSITION, bit)})))[0];
    EXPECT_EQ("MetaPropertyStructure", member->GetName());
    // The size is the length of the value's text: "0x0008" has 6 characters, and in the rows below
    // "2" has 1 and "Informational" has 13.
    EXPECT_EQ("6", member->GetAttribute("size"));
    ASSERT_EQ(1u, Kids(member).size());
    EXPECT_EQ((std::vector<std::string>{"Parity Group=2[1]", "Status=Informational[13]"}),
              Rows(Kids(member)[0], true));

    // An element of a drive map whose association finds nothing.
    const PropertyHandle map = Kids(
        RenderStructure(Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, "pwDriveMap"}},
                             {Diag(ATTR_NAME_INDEX, {{ATTR_NAME_VALUE, "3"}},
                                   {Diag(ATTR_NAME_BIT_POSITION, {{ATTR_NAME_VALUE, "0"}}),
                                    Diag(ATTR_NAME_BIT_POSITION, {{ATTR_NAME_VALUE, "1"}})})})))[0];
    ASSERT_EQ(2u, Kids(map).size());
    // A device that can't be found is shown as None and the row is kept, with the same default
    // status as above.
    EXPECT_EQ(
        (std::vector<std::string>{"Index=3[1]", "Device=None[4]", "Status=Informational[13]"}),
        Rows(Kids(map)[1], true));

    // Port information: each instance numbered by its offset over its size.
    const PropertyHandle ports = Kids(RenderStructure(Diag(
        ATTR_NAME_MEMBER_STRUCTURE, {{ATTR_NAME_NAME, "internalPortInfo"}},
        {Diag(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE,
              {{ATTR_NAME_OFFSET, "96"}, {ATTR_NAME_SIZE, "48"}},
              {Diag(ATTR_NAME_MEMBER, {{ATTR_NAME_NAME, "bPortType"}, {ATTR_NAME_VALUE, "0x01"}})}),
         Diag(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE,
              {{ATTR_NAME_OFFSET, "45"}, {ATTR_NAME_SIZE, "0"}})})))[0];
    EXPECT_EQ("Internal Port Info", ports->GetAttribute("id"));
    ASSERT_EQ(2u, Kids(ports).size());
    // The number is put ahead of the instance's own members, and an instance without members still
    // gets its Index row.
    EXPECT_EQ((std::vector<std::string>{"Index=2", "Port Type=0x01"}), Rows(Kids(ports)[0]));
    EXPECT_EQ((std::vector<std::string>{"Index=45"}), Rows(Kids(ports)[1]));
}

}  // namespace
