// The report tree and its process-wide root.

#include "LIBKVTSDL/src/ReportTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "COMMON/src/Thread.h"

namespace {

using namespace KVTSDL_PRIVATE;

TEST(ReportTree, RootIsReplacedOnlyByANamedCall) {
    const PropertyHandle first = GetReportRoot("ZORReport");
    EXPECT_EQ(first, GetReportRoot(""));
    std::weak_ptr<Property> old = first.Std();
    const PropertyHandle child(new PropertyComposite("Device"));
    EXPECT_TRUE(first->AdoptChild(child));
    EXPECT_EQ(first, child->GetParent());
    EXPECT_EQ(child, child->GetSelf());

    const PropertyHandle second = GetReportRoot("ZORReport");
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->HasChildren());
    EXPECT_FALSE(old.expired());  // still held here
}

TEST(ReportTree, AttributesAreSortedAndReplaced) {
    PropertyComposite node("Device");
    node.SetAttribute("value", "1");
    node.SetAttribute("value", "2");
    node.SetAttribute("Zeta", "z");
    node.SetAttribute("id", "x");
    std::string keys;
    for (const auto& [key, value] : node.Attributes()) keys += key + "=" + value + ";";
    EXPECT_EQ("Zeta=z;id=x;value=2;", keys);
    EXPECT_EQ("", node.GetAttribute("absent"));
}

// A node keeps its attributes packed: values of any length (and bytes) come back whole, in key
// order, and gathering them first gives what setting them one by one gives.
TEST(ReportTree, PackedAttributesKeepEveryValueWhole) {
    const std::string lengths[] = {
        std::string(),         std::string(1, 'a'),          std::string(127, 'b'),
        std::string(128, 'c'), std::string("\0\x80\xff", 3), std::string(70000, 'd')};
    PropertyComposite one("MetaProperty");
    AttributeBuilder gathered;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        const std::string key = "k" + std::to_string(std::size(lengths) - i);
        one.SetAttribute(key, lengths[i]);
        gathered.Set(key, lengths[i]);
    }
    gathered.Set("k1", "replaced");
    one.SetAttribute("k1", "replaced");
    PropertyComposite all("MetaProperty");
    all.SetAttribute("k3", "held before");
    all.SetAttributes(gathered);
    EXPECT_EQ(one.Attributes(), all.Attributes());
    const auto attributes = one.Attributes();
    ASSERT_EQ(attributes.size(), std::size(lengths));
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attributes[i].first, "k" + std::to_string(i + 1));
        const std::string& expected =
            i == 0 ? std::string("replaced") : lengths[std::size(lengths) - 1 - i];
        EXPECT_EQ(attributes[i].second, expected);
        EXPECT_EQ(one.AttributeView(attributes[i].first), expected);
    }
    EXPECT_EQ(gathered.Get("k6"), "");
    EXPECT_EQ(gathered.Get("absent"), "");
    EXPECT_EQ(one.GetName(), "MetaProperty");
}

// A node made with its attributes (held in the node's own allocation) reads as one given them
// afterwards and takes later changes; a builder used again after Clear holds only its new entries.
TEST(ReportTree, NodesMadeWithTheirAttributes) {
    const std::string longValue(200, 'w');
    AttributeBuilder gathered;
    gathered.Set("stale", "from the node before");
    gathered.Set("value", std::string(300, 'v'));
    gathered.Clear();
    gathered.Set("value", "1");
    gathered.Slot(InternReportName("id")) = "name";
    gathered.Set("value", longValue);
    PropertyComposite given("MetaProperty");
    given.SetAttributes(gathered);
    ASSERT_EQ(given.Attributes().size(), 2u);

    const std::uint32_t kind = InternReportName("MetaProperty");
    const PropertyHandle made = MakeReportNode(kind, gathered);
    EXPECT_EQ(made->GetName(), "MetaProperty");
    EXPECT_EQ(made->Attributes(), given.Attributes());
    const PackedAttribute id = PackAttribute(InternReportName("id"), "name");
    const PackedAttribute value = PackAttribute(InternReportName("value"), longValue);
    const PackedAttribute* const entries[] = {&id, &value};
    const PropertyHandle packed = MakeReportNode(kind, entries, 2);
    EXPECT_EQ(packed->Attributes(), given.Attributes());

    made->SetAttribute("value", "2");
    made->SetAttribute("extra", std::string(100, 'x'));
    EXPECT_EQ(made->AttributeView("value"), "2");
    EXPECT_EQ(made->AttributeView("id"), "name");
    EXPECT_EQ(made->AttributeView("extra"), std::string(100, 'x'));
    const PropertyHandle parent = MakeReportNode("Device");
    EXPECT_TRUE(parent->AdoptChild(packed));
    EXPECT_EQ(parent.Get(), packed->Parent());
    EXPECT_EQ(packed->AttributeView("value"), longValue);
}

// Keys order as their texts (bytes unsigned, a prefix first), also where they agree in their first
// eight bytes, are prefixes of one another or hold bytes past 0x7F or zero bytes.
TEST(ReportTree, KeysOrderAsTheirTexts) {
    const std::string keys[] = {"metaValue",
                                "metaValu",
                                "metaValueX",
                                "abcdefgh",
                                "abcdefghA",
                                "abcdefghB",
                                "abcdefg",
                                "A",
                                "statusLevel",
                                "\x80key",
                                "\x7fkey",
                                std::string("ab\0c", 4),
                                std::string("ab\0", 3),
                                "ab",
                                "abcdefghAB"};
    for (const std::string& a : keys)
        for (const std::string& b : keys) {
            SCOPED_TRACE(a + " / " + b);
            EXPECT_EQ(ReportNameBefore(InternReportName(a), InternReportName(b)), a < b);
        }
    PropertyComposite node("MetaProperty");
    AttributeBuilder gathered;
    for (const std::string& key : keys) gathered.Set(key, key);
    node.SetAttributes(gathered);
    std::vector<std::string> sorted(std::begin(keys), std::end(keys));
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> held;
    for (const auto& [key, value] : node.Attributes()) held.push_back(key);
    EXPECT_EQ(sorted, held);
}

// The two-key read answers what two single reads do: held and interned values ("type" and "id"
// intern theirs), keys on either side of entries it steps over, a key absent, both keys alike.
TEST(ReportTree, TwoKeysReadAsOneKeyEach) {
    PropertyComposite node("MetaProperty");
    AttributeBuilder gathered;
    gathered.Set("id", "Drive Status");
    gathered.Set("metaValue", std::string(300, 'm'));
    gathered.Set("size", "4");
    gathered.Set("type", "unsigned char");
    gathered.Set("value", "0x01");
    node.SetAttributes(gathered);
    const char* const keys[] = {"id", "metaValue", "size", "type", "value", "absent"};
    for (const char* first : keys)
        for (const char* second : keys) {
            SCOPED_TRACE(std::string(first) + " / " + second);
            std::string_view firstValue = "stale", secondValue = "stale";
            node.AttributeViews(ReportKey(first), firstValue, ReportKey(second), secondValue);
            EXPECT_EQ(node.AttributeView(first), firstValue);
            EXPECT_EQ(node.AttributeView(second), secondValue);
        }
    const PropertyComposite bare("MetaProperty");
    std::string_view firstValue = "stale", secondValue = "stale";
    bare.AttributeViews(ReportKey("value"), firstValue, ReportKey("id"), secondValue);
    EXPECT_TRUE(firstValue.empty() && secondValue.empty());
}

// A name matches the nodes of that name however they were named, and no other (a prefix, a
// longer name, the empty name).
TEST(ReportTree, NamesMatchTheirNodesOnly) {
    const ReportName metaProperty("MetaProperty");
    EXPECT_TRUE(metaProperty.Names(PropertyComposite("MetaProperty")));
    EXPECT_TRUE(metaProperty.Names(*MakeReportNode(InternReportName("MetaProperty"))));
    for (const char* other : {"MetaPropertyStructure", "MetaPropert", "metaProperty", ""}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(metaProperty.Names(PropertyComposite(other)));
    }
}

TEST(ReportTree, ValueTextAndReplaceAll) {
    PropertyComposite node("MetaProperty");
    node.SetAttribute("metaValue", "Enabled");
    EXPECT_EQ("empty", GetValueText(node));
    node.SetAttribute("value", "0x01");
    EXPECT_EQ("Enabled (0x01)", GetValueText(node));
    EXPECT_EQ("a&amp;amp;b", ReplaceAll("a&amp;b", "&", "&amp;"));
    EXPECT_EQ("xx", ReplaceAll("aa", "a", "x"));
}

TEST(ReportTree, OutputsPerFormatAndKind) {
    GetReportRoot("ZORReport");
    CReportGenerator::SetSSDWear(false);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZORReport/>\r\n",
              CReportGenerator::GetOutput(2));
    EXPECT_EQ("", CReportGenerator::GetOutput(1));
    EXPECT_EQ("", CReportGenerator::GetOutput(4));
    EXPECT_EQ("", CReportGenerator::GetOutput(-1));
    CReportGenerator::SetSSDWear(true);
    EXPECT_EQ("", CReportGenerator::GetOutput(0));
    EXPECT_EQ("", CReportGenerator::GetOutput(2));
    CReportGenerator::SetSSDWear(false);
}

TEST(ReportTree, ZeroBytesOfValuesDoNotCutTheReport) {
    const PropertyHandle root = GetReportRoot("ZORReport");
    CReportGenerator::SetSSDWear(false);
    const PropertyHandle entry(new PropertyComposite("MetaProperty"));
    entry->SetAttribute("id", "Serial Number");
    entry->SetAttribute("value", std::string("AB\0\0", 4));
    root->AdoptChild(entry);
    const PropertyHandle after(new PropertyComposite("MetaProperty"));
    after->SetAttribute("id", "Model");
    after->SetAttribute("value", "M");
    root->AdoptChild(after);
    const std::string text = CReportGenerator::GetOutput(3);
    EXPECT_EQ(std::string::npos, text.find('\0'));
    EXPECT_NE(std::string::npos, text.find("Model")) << text;
}

// Records the thread it is destroyed on.
class ReleaseProbe {
public:
    explicit ReleaseProbe(std::thread::id& releasedOn) : releasedOn_(releasedOn) {}
    ~ReleaseProbe() { releasedOn_ = std::this_thread::get_id(); }
    ReleaseProbe(const ReleaseProbe&) = delete;
    ReleaseProbe& operator=(const ReleaseProbe&) = delete;

private:
    std::thread::id& releasedOn_;
};

// The jobs run in order on the worker's thread; what a job held is let go on the thread that
// gave the jobs (the one that allocated it), not on the worker's.
TEST(SectionWorker, RunsJobsInOrderElsewhereAndLetsThemGoOnTheGivingThread) {
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread::id releasedOn;
    SectionWorker worker;
    auto probe = std::make_shared<ReleaseProbe>(releasedOn);
    worker.Run([&order, &ranOn, probe] {
        ranOn = std::this_thread::get_id();
        order.push_back(0);
    });
    probe.reset();
    for (int i = 1; i < 40; ++i) worker.Run([&order, i] { order.push_back(i); });
    worker.Finish();

    ASSERT_EQ(40u, order.size());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(i, order[static_cast<std::size_t>(i)]);
    EXPECT_NE(std::this_thread::get_id(), ranOn);
    EXPECT_EQ(std::this_thread::get_id(), releasedOn);
}

// Render parts may run side by side, in any order; the link parts run one at a time in the order
// the jobs were given, each after its own render part.
TEST(SectionWorker, LinkPartsRunInOrderEachAfterItsRenderPart) {
    constexpr int kJobs = 60;
    std::vector<std::atomic<bool>> rendered(kJobs);
    std::vector<int> order;
    std::vector<bool> renderedFirst;
    {
        SectionWorker worker;
        for (int i = 0; i < kJobs; ++i)
            worker.Run(
                [&rendered, i] {
                    // Earlier jobs render longer, so later ones finish first when they can.
                    std::this_thread::sleep_for(std::chrono::microseconds((kJobs - i) * 20));
                    rendered[static_cast<std::size_t>(i)] = true;
                },
                [&rendered, &order, &renderedFirst, i] {
                    renderedFirst.push_back(rendered[static_cast<std::size_t>(i)]);
                    order.push_back(i);
                });
        worker.Finish();
    }
    ASSERT_EQ(static_cast<std::size_t>(kJobs), order.size());
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(i, order[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(renderedFirst[static_cast<std::size_t>(i)]) << "job " << i;
    }
}

// A long render part holds up no other job's render part: the other threads go on rendering
// while the finished jobs wait for their turn to link.
TEST(SectionWorker, ALongRenderHoldsUpNoLaterRender) {
    if (Common::Synchronization::UsableProcessors() < 2) GTEST_SKIP() << "one render thread";
    constexpr int kJobs = 12;
    std::mutex mutex;
    std::condition_variable lastRendered;
    bool last = false;
    bool sawLast = false;
    std::vector<int> order;
    {
        SectionWorker worker;
        worker.Run(
            [&] {
                std::unique_lock<std::mutex> lock(mutex);
                sawLast =
                    lastRendered.wait_for(lock, std::chrono::seconds(20), [&] { return last; });
            },
            [&order] { order.push_back(0); });
        for (int i = 1; i < kJobs; ++i)
            worker.Run(
                [&, i] {
                    if (i != kJobs - 1) return;
                    std::lock_guard<std::mutex> lock(mutex);
                    last = true;
                    lastRendered.notify_all();
                },
                [&order, i] { order.push_back(i); });
        worker.Finish();
    }
    EXPECT_TRUE(sawLast);
    ASSERT_EQ(static_cast<std::size_t>(kJobs), order.size());
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(i, order[static_cast<std::size_t>(i)]);
}

}  // namespace
