#include <gtest/gtest.h>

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
