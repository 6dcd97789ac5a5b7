// The descriptor's document tree: which texts it keeps, its sibling order, and documents far
// larger than any descriptor.
#include <gtest/gtest.h>

#include <string>

#include "installer/src/ZktXml.h"
#include "installer/src/tests/TestMachine.h"

namespace corvinst::test {
namespace {

// The children of `node`, as "name" or "name=text", in chain order.
std::string Children(const CZktXMLNode* node) {
    std::string out;
    for (const CZktXMLNode* c = node ? node->FirstChild() : nullptr; c; c = c->NextSibling()) {
        if (!out.empty()) out += ' ';
        out += Narrow(c->Name());
        if (c->Type() == CZktXMLNode::kTextNode) out += "=" + Narrow(c->Text());
    }
    return out;
}

class XmlTree : public ::testing::Test {
protected:
    // Loads `xml` and answers the children of the document element.
    std::string Load(const std::string& xml, int expected = 0) {
        machine_.WriteFile("doc.xml", xml);
        EXPECT_EQ(reader_.Load(u"doc.xml"), expected);
        const CZktXMLNode* top = reader_.Root()->FirstChild();
        return Children(top);
    }
    void SetUp() override { machine_.Start(); }

    TestMachine machine_;
    CZktXMLReader reader_;
};

TEST_F(XmlTree, KeepsStartingTextAndCdataOnly) {
    const struct {
        const char* xml;
        const char* children;
    } rows[] = {
        {"<a>Hello</a>", "#TEXT=Hello"},
        {"<a> Hello</a>", ""},  // text starting with a blank
        {"<a><![CDATA[ two\n lines ]]></a>", "#CDATA= two\n lines "},
        {"<a><b/>after</a>", "b"},                  // text after a child is dropped
        {"<a>Tom &amp; Jerry</a>", "#TEXT=Tom &"},  // a later piece starting with a blank
        {"<a>x&amp;y</a>", "#TEXT=x&y"},
        {"<a>\xE3\x81\x82\xE3\x81\x84</a>", "#TEXT=\xE3\x81\x82\xE3\x81\x84"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.xml);
        EXPECT_EQ(Load(row.xml), row.children);
    }
}

TEST_F(XmlTree, LaterChildrenFollowTheFirstInReverse) {
    EXPECT_EQ(Load("<r><p/><q/><s/></r>"), "p s q");
    EXPECT_EQ(Load("<r><p/><q/><s/><t/></r>"), "p t s q");
    const CZktXMLNode* r = reader_.Root()->FirstChild();
    EXPECT_EQ(reader_.FindChild(r, u"t"), r->FirstChild()->NextSibling());
}

TEST_F(XmlTree, FindsChildrenByNameAndAttributeIgnoringTheValuesCase) {
    Load("<r><x lang=\"EN\">1</x><x lang=\"ja\">2</x><x>3</x></r>");
    const CZktXMLNode* r = reader_.Root()->FirstChild();
    const CZktXMLNode* en = reader_.FindChild(r, u"x", u"lang", u"en");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(Narrow(en->FirstText()), "1");
    EXPECT_EQ(Narrow(reader_.FindChild(r, u"x", u"lang", u"JA")->FirstText()), "2");
    EXPECT_EQ(reader_.FindChild(r, u"x", u"LANG", u"ja"), nullptr);  // names compared exactly
    EXPECT_EQ(reader_.FindChild(r, u"y"), nullptr);
}

TEST_F(XmlTree, LoadErrors) {
    EXPECT_EQ(reader_.Load(u"missing.xml"), 3);
    EXPECT_FALSE(reader_.IsLoaded());
    Load("<a><b></a>", 5);
    EXPECT_EQ(reader_.Root()->FirstChild(), nullptr);  // the root alone
    EXPECT_EQ(reader_.FindChild(nullptr, u"a"), nullptr);
}

TEST(XmlTreeRead, AFailedReadIsCodeFour) {
    TestMachine machine(R"({"failures": [{"call": "ReadFile", "match": "doc.xml", "times": 1}]})");
    machine.WriteFile("doc.xml", "<a/>");
    machine.Start();
    CZktXMLReader reader;
    EXPECT_EQ(reader.Load(u"doc.xml"), 4);
    EXPECT_EQ(reader.Load(u"doc.xml"), 0);
}

TEST_F(XmlTree, HugeSiblingChainsAndNestingLoadAndUnload) {
    std::string wide = "<r>";
    for (int i = 0; i < 100000; ++i) wide += "<s/>";
    wide += "</r>";
    machine_.WriteFile("wide.xml", wide);
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<d>";
    for (int i = 0; i < 20000; ++i) deep += "</d>";
    machine_.WriteFile("deep.xml", deep);
    {
        CZktXMLReader reader;
        ASSERT_EQ(reader.Load(u"wide.xml"), 0);
        std::size_t count = 0;
        for (const CZktXMLNode* c = reader.Root()->FirstChild()->FirstChild(); c;
             c = c->NextSibling())
            ++count;
        EXPECT_EQ(count, 100000u);
    }
    CZktXMLReader reader;
    EXPECT_EQ(reader.Load(u"deep.xml"), 0);
    EXPECT_EQ(reader.Load(u"wide.xml"), 0);  // a second load drops the first tree
}

}  // namespace
}  // namespace corvinst::test
