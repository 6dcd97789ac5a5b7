#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/src/FakeClock.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/MemoryServices.h"
#include "platform/src/Random.h"
#include "platform/src/ScriptedDeviceIo.h"
#include "platform/src/Services.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"

namespace Platform {
namespace {

// The configuration's interfaces without its own search: the base's, one interface after another.
class ScanningConfigManager final : public ConfigManager {
public:
    explicit ScanningConfigManager(MemoryConfigManager& config) : config_(config) {}
    std::vector<std::string> PresentInterfaces(InterfaceClass cls) override {
        return config_.PresentInterfaces(cls);
    }
    bool InterfaceInstanceId(const std::string& path, std::string& id) override {
        return config_.InterfaceInstanceId(path, id);
    }
    bool LocateNode(const std::string&, DevNode&) override { return false; }
    bool NodeStrings(DevNode, NodeProperty, std::vector<std::string>&) override { return false; }
    bool NodeUiNumber(DevNode, std::uint32_t&) override { return false; }
    bool Parent(DevNode, DevNode&) override { return false; }
    bool FirstChild(DevNode, DevNode&) override { return false; }
    bool NextSibling(DevNode, DevNode&) override { return false; }
    std::vector<DevNode> AllNodes() override { return {}; }

private:
    MemoryConfigManager& config_;
};

// Interfaces of both classes with paths and instance ids that repeat in other cases, some without
// an id, added between searches and cleared: the kept index finds what the scan finds.
TEST(MemoryConfigManager, InterfaceOfAnInstanceIsTheScansFirstMatch) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 random(seed);
        MemoryConfigManager config;
        ScanningConfigManager scan(config);
        const auto text = [&](const char* stem) {
            std::string t = stem + std::to_string(random() % 12);
            for (char& c : t)
                if (random() % 3 == 0) c = static_cast<char>(std::toupper(c));
            return t;
        };
        for (int step = 0; step < 300; ++step) {
            const unsigned action = random() % 20;
            const auto cls = random() % 2 ? InterfaceClass::Disk : InterfaceClass::StoragePort;
            if (action == 0) {
                config.Clear();
            } else if (action < 8) {
                config.AddInterface(
                    cls, text("path"),
                    random() % 5 ? std::optional<std::string>(text("id")) : std::nullopt);
            } else {
                const std::string id = text("id");
                std::string found = "none", scanned = "none";
                const bool has = config.FindInterfaceOfInstance(cls, id, found);
                ASSERT_EQ(scan.FindInterfaceOfInstance(cls, id, scanned), has)
                    << "seed " << seed << ", step " << step << ", " << id;
                EXPECT_EQ(scanned, found) << "seed " << seed << ", step " << step << ", " << id;
            }
        }
    }
}

// Everything a configuration answers, each node by its place and its parent's and children's.
std::vector<std::string> ConfigView(MemoryConfigManager& config,
                                    const std::vector<std::string>& ids,
                                    const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    const std::vector<DevNode> all = config.AllNodes();
    const auto place = [&](DevNode node) {
        const auto at = std::find(all.begin(), all.end(), node);
        return at == all.end() ? std::string("?") : std::to_string(at - all.begin());
    };
    for (const DevNode node : all) {
        std::vector<std::string> id;
        config.NodeStrings(node, NodeProperty::InstanceId, id);
        std::string line = place(node) + " " + (id.empty() ? "" : id.front());
        DevNode other = kNoDevNode;
        if (config.Parent(node, other)) line += " parent " + place(other);
        if (config.FirstChild(node, other)) line += " first " + place(other);
        if (config.NextSibling(node, other)) line += " next " + place(other);
        lines.push_back(line);
    }
    for (const std::string& id : ids) {
        DevNode node = kNoDevNode;
        lines.push_back("locate " + id + " " + (config.LocateNode(id, node) ? place(node) : "-"));
        for (const auto cls : {InterfaceClass::Disk, InterfaceClass::StoragePort}) {
            std::string path = "-";
            config.FindInterfaceOfInstance(cls, id, path);
            lines.push_back("interface of " + id + " " + path);
        }
    }
    for (const auto cls : {InterfaceClass::Disk, InterfaceClass::StoragePort})
        for (const std::string& path : config.PresentInterfaces(cls)) lines.push_back(path);
    for (const std::string& path : paths) {
        std::string id = "-";
        config.InterfaceInstanceId(path, id);
        lines.push_back("id of " + path + " " + id);
    }
    return lines;
}

// Nodes under random parents and interfaces, with ids and paths that repeat (the first of a name
// is the one found), kept in part and followed by other additions, twice over as rescan after
// rescan does: what stays, with what is added after, answers as the same additions made anew
// after Clear; handles of before resolve no more.
TEST(MemoryConfigManager, KeepingTheFirstNodesAnswersAsAddingThemAgain) {
    struct Step {
        bool node;
        NodeSpec spec;
        std::size_t parent;  // a node's place + 1, 0: top level
        InterfaceClass cls;
        std::string path;
    };
    const std::vector<std::string> ids = {"id0", "ID1", "id2", "id3", "nope"};
    const std::vector<std::string> paths = {"p0", "P1", "p2", "nope"};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        // Appends count random steps to steps.
        const auto more = [&](std::vector<Step>& steps, int count) {
            std::size_t nodes = std::count_if(steps.begin(), steps.end(),
                                              [](const Step& step) { return step.node; });
            for (int i = 0; i < count; ++i) {
                Step step;
                step.node = random() % 2 == 0;
                step.spec.instanceId = ids[random() % 4];
                step.parent = nodes == 0 ? 0 : random() % (nodes + 1);
                step.cls = random() % 2 ? InterfaceClass::Disk : InterfaceClass::StoragePort;
                step.path = paths[random() % 3];
                nodes += step.node ? 1 : 0;
                steps.push_back(step);
            }
        };
        const auto add = [](MemoryConfigManager& config, const std::vector<Step>& steps,
                            std::size_t from) {
            for (std::size_t i = from; i < steps.size(); ++i) {
                const Step& step = steps[i];
                if (step.node)
                    config.AddNode(step.spec,
                                   step.parent == 0 ? kNoDevNode : config.NodeAt(step.parent - 1));
                else
                    config.AddInterface(step.cls, step.path, step.spec.instanceId);
            }
        };
        std::vector<Step> steps;
        more(steps, 40);
        MemoryConfigManager config;
        add(config, steps, 0);
        for (int round = 0; round < 2; ++round) {
            const std::size_t keep = random() % (steps.size() + 1);
            std::size_t keptNodes = 0, keptInterfaces = 0;
            for (std::size_t i = 0; i < keep; ++i)
                (steps[i].node ? keptNodes : keptInterfaces) += 1;
            steps.resize(keep);
            more(steps, static_cast<int>(random() % 30));

            MemoryConfigManager expected;
            expected.AddNode(NodeSpec{"old", {}, {}, {}, {}, {}, {}});
            expected.Clear();
            add(expected, steps, 0);

            // The search index made before the change must not answer after it.
            std::string ignored;
            config.FindInterfaceOfInstance(InterfaceClass::Disk, "id0", ignored);
            const std::vector<DevNode> before = config.AllNodes();
            config.KeepFirst(keptNodes, keptInterfaces);
            add(config, steps, keep);
            EXPECT_EQ(ConfigView(expected, ids, paths), ConfigView(config, ids, paths))
                << "seed " << seed << ", round " << round << ", kept " << keep;
            std::vector<std::string> strings;
            if (!before.empty()) {
                EXPECT_FALSE(config.NodeStrings(before.front(), NodeProperty::InstanceId, strings));
            }
        }
    }
}

TEST(PlatformServices, DefaultDeviceIoFindsNoDevice) {
    DeviceIo& io = Services::GetDeviceIo();
    EXPECT_EQ(&NullDeviceIo(), &io);
    OpenResult r = io.Open("\\\\.\\PhysicalDrive0", Access::ReadWrite);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(kErrorFileNotFound, r.error);
    EXPECT_EQ(kErrorPathNotFound, io.Open("", Access::Read).error);
    EXPECT_EQ(&SystemClock(), &Services::GetClock());
}

TEST(PlatformServices, ScopedOverrideNestsAndRestores) {
    ScriptedDeviceIo outerIo, innerIo;
    FakeClock clock;
    {
        ScopedServices outer({.deviceIo = &outerIo, .clock = &clock});
        EXPECT_EQ(&outerIo, &Services::GetDeviceIo());
        {
            ScopedServices inner({.deviceIo = &innerIo});
            EXPECT_EQ(&innerIo, &Services::GetDeviceIo());
            EXPECT_EQ(&clock, &Services::GetClock());  // not overridden: kept
        }
        EXPECT_EQ(&outerIo, &Services::GetDeviceIo());
    }
    EXPECT_EQ(&NullDeviceIo(), &Services::GetDeviceIo());
    EXPECT_EQ(&SystemClock(), &Services::GetClock());
}

TEST(FakeClock, RecordsSleepsAndAdvancesTime) {
    FakeClock clock;
    const auto wall = clock.Now();
    const auto steady = clock.SteadyNow();
    clock.SleepMilliseconds(1000);
    clock.SleepMilliseconds(2500);
    EXPECT_EQ((std::vector<std::uint32_t>{1000, 2500}), clock.Sleeps());
    EXPECT_EQ(std::chrono::milliseconds(3500), clock.SteadyNow() - steady);
    EXPECT_EQ(std::chrono::milliseconds(3500), clock.Now() - wall);
}

// Real devices wait between paced requests on the platform clock (simulated ones override Pace).
TEST(PlatformServices, DeviceIoPacesOnThePlatformClock) {
    ScriptedDeviceIo io;
    FakeClock clock;
    ScopedServices scope({.deviceIo = &io, .clock = &clock});
    Services::GetDeviceIo().Pace(50);
    Services::GetDeviceIo().Pace(50);
    EXPECT_EQ((std::vector<std::uint32_t>{50, 50}), clock.Sleeps());
}

class ScriptedDeviceIoTest : public ::testing::Test {
protected:
    ScriptedDeviceIo io;
};

TEST_F(ScriptedDeviceIoTest, RecordsOpensAndScriptedFailures) {
    io.FailOpen("missing", kErrorAccessDenied);
    OpenResult a = io.Open("node-a", Access::Read);
    OpenResult b = io.Open("missing", Access::ReadWrite);
    ASSERT_TRUE(a.IsOpen());
    EXPECT_EQ(kErrorAccessDenied, b.error);
    EXPECT_EQ(1u, io.OpenHandleCount());
    io.Close(a.handle);
    EXPECT_EQ(0u, io.OpenHandleCount());
    ASSERT_EQ(2u, io.Opens().size());
    EXPECT_EQ(Access::Read, io.Opens()[0].access);
    EXPECT_EQ("missing", io.Opens()[1].path);
}

TEST_F(ScriptedDeviceIoTest, AnswersLikeABufferedDriver) {
    OpenResult node = io.Open("node", Access::ReadWrite);
    io.Push(ScriptedDeviceIo::Reply().Set8(1, 0xAA).Set32(4, 0x11223344).Returned(6));
    std::vector<std::uint8_t> buf{1, 2, 3, 4, 5, 6, 7, 8};
    std::uint32_t returned = 99, error = 99;
    ASSERT_TRUE(io.IoControl(node.handle, IoControl::kScsiMiniport, buf.data(), 8, buf.data(), 8,
                             returned, error));
    EXPECT_EQ(6u, returned);
    EXPECT_EQ(0u, error);
    // Six bytes come back (echo edited), the last two stay as they were.
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0xAA, 3, 4, 0x44, 0x33, 7, 8}), buf);
    ASSERT_EQ(1u, io.Calls().size());
    EXPECT_EQ("node", io.Calls()[0].path);
    EXPECT_EQ(0x04030201u, io.Calls()[0].InputU32(0));
    EXPECT_EQ(0u, io.Calls()[0].InputU32(8));  // beyond the input reads 0
}

TEST_F(ScriptedDeviceIoTest, ScriptedErrorsThenDefault) {
    OpenResult node = io.Open("node", Access::ReadWrite);
    io.PushError(kErrorBusy, 2);
    std::uint8_t byte = 0;
    std::uint32_t returned = 0, error = 0;
    EXPECT_FALSE(io.IoControl(node.handle, 1, &byte, 1, &byte, 1, returned, error));
    EXPECT_EQ(kErrorBusy, error);
    EXPECT_FALSE(io.IoControl(node.handle, 1, &byte, 1, &byte, 1, returned, error));
    EXPECT_TRUE(io.IoControl(node.handle, 1, &byte, 1, &byte, 1, returned, error));
    EXPECT_FALSE(io.IoControl(kInvalidHandle, 1, nullptr, 0, nullptr, 0, returned, error));
    EXPECT_EQ(kErrorInvalidHandle, error);
    EXPECT_EQ(4u, io.Calls().size());
}

TEST_F(ScriptedDeviceIoTest, PassThroughDirectDataIsRecordedAndWrittenBack) {
    OpenResult node = io.Open("disk", Access::ReadWrite);
    std::vector<std::uint8_t> data{9, 8, 7, 6};
    Layout::ScsiPassThroughDirectWithSense spt{};
    spt.sptd.length = sizeof(Layout::ScsiPassThroughDirect);
    spt.sptd.dataTransferLength = 4;
    spt.sptd.dataBuffer = Layout::AddressOf(data.data());
    io.Push(ScriptedDeviceIo::Reply().DirectData({1, 2, 3, 4, 5, 6}).Set8(2, 2));
    std::uint32_t returned = 0, error = 0;
    ASSERT_TRUE(io.IoControl(node.handle, IoControl::kScsiPassThroughDirect, &spt, sizeof spt, &spt,
                             sizeof spt, returned, error));
    EXPECT_EQ((std::vector<std::uint8_t>{9, 8, 7, 6}), io.Calls()[0].directData);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4}), data);  // bounded by the transfer length
    EXPECT_EQ(2, spt.sptd.scsiStatus);
}

TEST(PlatformServices, RandomIsTheKernelsUnlessScripted) {
    EXPECT_EQ(&SystemRandom(), &Services::GetRandom());
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(Services::GetRandom().Fill(a, sizeof a));
    ASSERT_TRUE(Services::GetRandom().Fill(b, sizeof b));
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));

    ScriptedRandom scripted;
    scripted.Queue(0x141);
    scripted.Queue(7);
    ScopedServices scope({.random = &scripted});
    std::uint32_t draw = 0;
    ASSERT_TRUE(Services::GetRandom().Next(draw));
    EXPECT_EQ(0x141u, draw);
    unsigned char bytes[3] = {};
    ASSERT_TRUE(Services::GetRandom().Fill(bytes, sizeof bytes));
    // One byte per draw; the last draw repeats once the script is spent.
    EXPECT_EQ(7, bytes[0]);
    EXPECT_EQ(7, bytes[2]);
    EXPECT_EQ(4u, scripted.Drawn());
}

}  // namespace
}  // namespace Platform
