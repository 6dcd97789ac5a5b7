// The controller's LUN reports with a scripted controller: what one command answers, how entries
// become device numbers and kinds, and that the second read is bounded by the first read's
// length, the second reply's own length and a cap on absurd lengths.

#include <gtest/gtest.h>

#include <thread>

#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/discovery/PhysicalDeviceDiscovery.h"
#include "SYSMOD/core/tests/SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinIoLayouts.h"

namespace {

namespace Disc = Interface::SysMod::Discovery;
namespace L = Platform::Layout;
using DeviceAddress::Fields;
using sysmodtest::Bytes;
using sysmodtest::Reply;

struct Entry {
    Bytes lun;
    std::uint8_t type = 1;
    std::uint8_t flags = 0;
};

// A physical report: header with `length` (default: the entries' bytes), then the entries.
Bytes Report(const std::vector<Entry>& entries,
             std::optional<std::uint32_t> length = std::nullopt) {
    Bytes out(8, 0);
    for (const Entry& e : entries) {
        Bytes row(24, 0);
        std::copy(e.lun.begin(), e.lun.end(), row.begin());
        row[16] = e.type;
        row[17] = e.flags;
        out.insert(out.end(), row.begin(), row.end());
    }
    const std::uint32_t n = length.value_or(static_cast<std::uint32_t>(out.size() - 8));
    Common::PutBe32(out, 0, n);
    return out;
}

// The controller answers with the report's first bytes, as many as the request's buffer takes.
Reply Answer(const Bytes& report) {
    return Reply().Edit([report](const Platform::ScriptedDeviceIo::Call&, Bytes& out) {
        const std::size_t room =
            out.size() > L::kCissDataOffset ? out.size() - L::kCissDataOffset : 0;
        std::fill(out.begin() + L::kCissDataOffset, out.end(), 0);
        std::copy_n(report.begin(), std::min(room, report.size()),
                    out.begin() + L::kCissDataOffset);
    });
}

class ReportTest : public sysmodtest::TransportTest {
protected:
    std::string Controller(const char* protocol = "0") {
        return sysmodtest::MakeAddress({{DeviceAddress::kControllerPath, "PCI\\CTL"},
                                        {DeviceAddress::kNodePath, "\\\\?\\ctl"},
                                        {DeviceAddress::kProtocol, protocol},
                                        {DeviceAddress::kTarget, "CISS:0000000000000000"},
                                        {DeviceAddress::kNodeKind, "ARRAY_CONTROLLER"}});
    }
    // A second controller, on another path.
    std::string OtherController() {
        return sysmodtest::MakeAddress({{DeviceAddress::kControllerPath, "PCI\\CTL2"},
                                        {DeviceAddress::kNodePath, "\\\\?\\ctl2"},
                                        {DeviceAddress::kProtocol, "0"},
                                        {DeviceAddress::kTarget, "CISS:0000000000000000"},
                                        {DeviceAddress::kNodeKind, "ARRAY_CONTROLLER"}});
    }
    std::vector<std::uint32_t> Allocations() {
        std::vector<std::uint32_t> out;
        for (const auto& c : io.Calls()) {
            const auto p = L::Load<L::CissPassThroughPacket>(c.input.data(), 0);
            out.push_back(Common::GetBe32(p.cdb, 6));
        }
        return out;
    }
};

TEST_F(ReportTest, EmptyListTakesOneCommand) {
    io.Push(Answer(Report({})));
    Disc::PhysicalDeviceResult result;
    EXPECT_EQ(0u, Disc::DiscoverCISSPhysicalDevices(Controller(), result));
    EXPECT_EQ((std::vector<std::uint32_t>{8}), Allocations());
    EXPECT_EQ(0x02, io.Calls()[0].InputU8(offsetof(L::CissPassThroughPacket, cdb) + 1));
}

TEST_F(ReportTest, EntriesBecomeNumbersAndKinds) {
    const std::vector<Entry> entries = {
        {{0, 0, 0, 0, 0, 0, 5, 1}, 1, 0},     // bus 1 target 5: drive 5
        {{0, 0, 0, 0, 0, 0, 0, 3}, 2, 0},     // bus 3 target 0: 512
        {{0, 0, 0, 0, 0, 0, 2, 0}, 9, 0},     // bus 0 target 2: 65282
        {{0, 0, 0, 0, 0, 0, 7, 1}, 1, 1},     // a tape
        {{0, 0, 0, 1, 0, 0, 8, 1}, 1, 0},     // addressing bits: not reported here
        {{3, 0, 0, 0x41, 0, 0, 0, 0}, 7, 0},  // external controller 3, whatever its addressing bits
        {{0, 0, 0, 0, 0, 0, 9, 1}, 4, 0},     // an unknown type keeps its own code
        {{0, 0, 0, 0, 0, 0, 10, 1}, 5, 0},   {{0, 0, 0, 0, 0, 0, 11, 1}, 6, 0},
    };
    Bytes report = Report(entries);
    const std::uint32_t length =
        static_cast<std::uint32_t>(report.size() - 8 + 20);  // a remainder of 20
    report = Report(entries, length);
    io.Push(Answer(report));
    io.Push(Answer(report));
    Disc::PhysicalDeviceResult result;
    EXPECT_EQ(8u, Disc::DiscoverCISSPhysicalDevices(Controller(), result));
    EXPECT_EQ((std::vector<std::uint32_t>{8, length + 8}), Allocations());
    auto numbers = [&](std::uint16_t kind) {
        std::vector<std::string> out;
        const auto it = result.Find(kind);
        if (it == result.end()) return out;
        for (const std::string& a : it->second) {
            Fields f;
            DeviceAddress::Split(a, f);
            out.push_back(f[DeviceAddress::kDeviceNumber] + " " + f[DeviceAddress::kNodeKind]);
        }
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"5 PHYSICAL_DRIVE", "512 PHYSICAL_DRIVE",
                                        "65282 PHYSICAL_DRIVE"}),
              numbers(0));
    EXPECT_EQ((std::vector<std::string>{"7 TAPE_DRIVE"}), numbers(1));
    EXPECT_EQ((std::vector<std::string>{"3 EXTERNAL_ARRAY_CONTROLLER"}), numbers(7));
    EXPECT_EQ((std::vector<std::string>{"9 UNKNOWN"}), numbers(4));
    EXPECT_EQ((std::vector<std::string>{"10 EXPANDER"}), numbers(5));
    EXPECT_EQ((std::vector<std::string>{"11 SEP"}), numbers(6));
    Fields f;
    DeviceAddress::Split(*result.Find(7)->second.begin(), f);
    EXPECT_EQ("CISS:0300004100000000", f[DeviceAddress::kTarget]);
    EXPECT_EQ("CISS:0000000000000000", f[DeviceAddress::kParentTarget]);
    EXPECT_EQ("0", f[DeviceAddress::kProtocol]);
    EXPECT_EQ("\\\\?\\ctl", f[DeviceAddress::kNodePath]);
}

TEST_F(ReportTest, SecondReplyBoundsTheEntries) {
    const Entry drive{{0, 0, 0, 0, 0, 0, 1, 1}, 1, 0};
    io.Push(Answer(Report({drive, drive, drive})));
    io.Push(Answer(Report({drive})));  // the list shrank: its own header says one entry
    Disc::PhysicalDeviceResult result;
    EXPECT_EQ(1u, Disc::DiscoverCISSPhysicalDevices(Controller(), result));
}

TEST_F(ReportTest, AbsurdLengthIsCapped) {
    io.Push(Answer(Report({}, 0xFFFFFFF8u)));
    io.Push(Answer(Report({})));
    Disc::PhysicalDeviceResult result;
    EXPECT_EQ(0u, Disc::DiscoverCISSPhysicalDevices(Controller(), result));
    const auto allocations = Allocations();
    ASSERT_EQ(2u, allocations.size());
    EXPECT_EQ(24u * 65536 + 8, allocations[1]);
}

TEST_F(ReportTest, LogicalReportOfASisControllerAndDuplicateNumbers) {
    Bytes report(8, 0);
    auto add = [&](std::uint16_t number, bool external, std::uint8_t idByte) {
        Bytes row(24, 0);
        Common::PutLe16(row, 0, number);
        row[3] = 0x40;
        row[4] = external ? 1 : 0;
        for (int i = 8; i < 24; ++i) row[i] = static_cast<std::uint8_t>(idByte + i);
        report.insert(report.end(), row.begin(), row.end());
    };
    add(1, false, 0x00);
    add(2, true, 0x10);
    add(1, false, 0x20);
    report[3] = 72;
    io.Push(Answer(report));
    io.Push(Answer(report));
    Common::list<std::string> external;
    Disc::LocalLogicalDeviceMap local;
    EXPECT_EQ(3u, Disc::DiscoverLogicalDevices(Controller("0"), external, local));
    EXPECT_EQ(0xC2, io.Calls()[0].InputU8(offsetof(L::CissPassThroughPacket, cdb)));
    EXPECT_EQ(0x01, io.Calls()[0].InputU8(offsetof(L::CissPassThroughPacket, cdb) + 1));
    EXPECT_EQ(1u, external.Size());
    ASSERT_EQ(1u, local.Size());
    Fields f;
    DeviceAddress::Split(local.Find(1)->second, f);
    EXPECT_EQ("28292A2B2C2D2E2F3031323334353637", f[DeviceAddress::kUniqueId]);  // the later entry
    EXPECT_EQ("CISS:0100004000000000", f[DeviceAddress::kTarget]);
    // Each entry's own fields, after an entry of the other kind.
    EXPECT_EQ("LOCAL_LOGICAL_DEVICE", f[DeviceAddress::kNodeKind]);
    EXPECT_EQ("1", f[DeviceAddress::kDeviceNumber]);
    DeviceAddress::Split(*external.begin(), f);
    EXPECT_EQ("EXTERNAL_LOGICAL_DEVICE", f[DeviceAddress::kNodeKind]);
    EXPECT_EQ("2", f[DeviceAddress::kDeviceNumber]);
    EXPECT_EQ("CISS:0200004001000000", f[DeviceAddress::kTarget]);
}

// A listing after another answers each entry as it is now: a changed entry gets its new address,
// an entry of another controller that controller's, while an unchanged entry keeps its address.
TEST_F(ReportTest, LogicalReportListedAgainFollowsTheEntriesAndTheController) {
    const auto report = [](std::uint8_t idByte) {
        Bytes out(8, 0);
        for (const std::uint16_t number : {std::uint16_t{0}, std::uint16_t{1}}) {
            Bytes row(24, 0);
            Common::PutLe16(row, 0, number);
            for (int i = 8; i < 24; ++i) row[i] = static_cast<std::uint8_t>(number ? idByte : i);
            out.insert(out.end(), row.begin(), row.end());
        }
        Common::PutBe32(out, 0, 48);
        return out;
    };
    const auto list = [&](const std::string& controller, std::uint8_t idByte) {
        io.Push(Answer(report(idByte)));
        io.Push(Answer(report(idByte)));
        Common::list<std::string> external;
        Disc::LocalLogicalDeviceMap local;
        EXPECT_EQ(2u, Disc::DiscoverLogicalDevices(controller, external, local));
        return local;
    };
    const auto field = [](const Disc::LocalLogicalDeviceMap& local, std::uint16_t number,
                          std::size_t index) {
        Fields f;
        const auto found = local.Find(number);
        if (found != local.End()) DeviceAddress::Split(found->second, f);
        return f[index];
    };
    const Disc::LocalLogicalDeviceMap first = list(Controller(), 0x11);
    const Disc::LocalLogicalDeviceMap second = list(Controller(), 0x22);
    ASSERT_EQ(2u, first.Size());
    ASSERT_EQ(2u, second.Size());
    EXPECT_EQ(first.Find(0)->second, second.Find(0)->second);
    EXPECT_EQ("11111111111111111111111111111111", field(first, 1, DeviceAddress::kUniqueId));
    EXPECT_EQ("22222222222222222222222222222222", field(second, 1, DeviceAddress::kUniqueId));
    const std::string otherController = OtherController();
    const Disc::LocalLogicalDeviceMap other = list(otherController, 0x22);
    ASSERT_EQ(2u, other.Size());
    EXPECT_EQ("PCI\\CTL2", field(other, 0, DeviceAddress::kControllerPath));
    EXPECT_EQ("PCI\\CTL2", field(other, 1, DeviceAddress::kControllerPath));
    EXPECT_EQ("PCI\\CTL", field(list(Controller(), 0x22), 1, DeviceAddress::kControllerPath));
}

// Listed again after a first listing, the physical report gives the addresses and the count a
// first listing gives (on a thread that listed nothing before), whatever changed in between; the
// same report listed again gives them again.
TEST_F(ReportTest, PhysicalReportListedAgainGivesWhatAFirstListingGives) {
    const auto list = [&](const std::string& controller, const std::vector<Entry>& entries,
                          bool first) {
        const Bytes report = Report(entries);
        io.Push(Answer(report));
        io.Push(Answer(report));
        Disc::PhysicalDeviceResult result;
        unsigned count = 0;
        const auto run = [&] { count = Disc::DiscoverCISSPhysicalDevices(controller, result); };
        if (first)
            std::thread(run).join();
        else
            run();
        std::vector<std::string> out{"count " + std::to_string(count)};
        for (const auto& [kind, addresses] : result)
            for (const std::string& address : addresses)
                out.push_back(std::to_string(kind) + " " + address);
        return out;
    };
    const std::vector<Entry> before = {{{0, 0, 0, 0, 0, 0, 5, 1}, 1, 0},
                                       {{0, 0, 0, 0, 0, 0, 6, 1}, 1, 0},
                                       {{0, 0, 0, 0, 0, 0, 10, 1}, 5, 0}};
    std::vector<Entry> moved = before;
    moved[1].lun[6] = 7;  // drive 6 is drive 7 now
    std::vector<Entry> tape = before;
    tape[0].flags = 1;  // drive 5 answers as a tape drive
    std::vector<Entry> sep = before;
    sep[2].type = 6;  // the expander is a SEP
    const std::string other = OtherController();
    struct Row {
        const char* name;
        std::string controller;
        std::vector<Entry> entries;
    };
    const Row rows[] = {
        {"nothing changed", Controller(), before},
        {"a drive moved", Controller(), moved},
        {"a drive is a tape", Controller(), tape},
        {"an expander is a SEP", Controller(), sep},
        {"another controller", other, before},
        {"a drive left", Controller(), {before[0], before[2]}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list(Controller(), before, false);
        const std::vector<std::string> again = list(row.controller, row.entries, false);
        EXPECT_EQ(list(row.controller, row.entries, true), again);
        EXPECT_EQ(row.entries.size() + 1, again.size());
    }
}

// Listed again after a first listing, the logical report gives what a first listing gives (on a
// thread that listed nothing before), whatever changed in between: nothing, an entry's number,
// kind or id, entries left or joined after the others, the controller.
TEST_F(ReportTest, LogicalReportListedAgainGivesWhatAFirstListingGives) {
    struct Row {
        std::uint16_t number;
        bool external;
        std::uint8_t id;
    };
    const auto report = [](const std::vector<Row>& rows) {
        Bytes out(8, 0);
        for (const Row& r : rows) {
            Bytes row(24, 0);
            Common::PutLe16(row, 0, r.number);
            row[4] = r.external ? 1 : 0;
            for (int i = 8; i < 24; ++i) row[i] = static_cast<std::uint8_t>(r.id + i);
            out.insert(out.end(), row.begin(), row.end());
        }
        Common::PutBe32(out, 0, static_cast<std::uint32_t>(out.size() - 8));
        return out;
    };
    const auto list = [&](const std::string& controller, const std::vector<Row>& rows, bool first) {
        const Bytes bytes = report(rows);
        io.Push(Answer(bytes));
        if (!rows.empty()) io.Push(Answer(bytes));  // an empty list takes one command
        Common::list<std::string> external;
        Disc::LocalLogicalDeviceMap local;
        unsigned count = 0;
        const auto run = [&] { count = Disc::DiscoverLogicalDevices(controller, external, local); };
        if (first)
            std::thread(run).join();
        else
            run();
        std::vector<std::string> out{std::to_string(count)};
        for (const std::string& address : external) out.push_back("external " + address);
        for (const auto& [number, address] : local)
            out.push_back(std::to_string(number) + " " + address);
        return out;
    };
    const std::vector<Row> before = {{0, false, 0x10}, {1, false, 0x20}, {2, true, 0x30}};
    std::vector<Row> renumbered = before;
    renumbered[1].number = 3;
    std::vector<Row> external = before;
    external[0].external = true;
    std::vector<Row> id = before;
    id[2].id = 0x40;
    const std::string other = OtherController();
    struct Case {
        const char* name;
        std::string controller;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"nothing changed", Controller(), before},
        {"an entry renumbered", Controller(), renumbered},
        {"an entry external", Controller(), external},
        {"an entry's id", Controller(), id},
        {"an entry left", Controller(), {before[0], before[1]}},
        {"an entry joined", Controller(), {before[0], before[1], before[2], {4, false, 0x50}}},
        {"an entry joined with a number listed",
         Controller(),
         {before[0], before[1], before[2], {1, false, 0x60}}},
        {"all entries left", Controller(), {}},
        {"another controller", other, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list(Controller(), before, false);
        const std::vector<std::string> again = list(c.controller, c.rows, false);
        EXPECT_EQ(list(c.controller, c.rows, true), again);
        EXPECT_EQ(std::to_string(c.rows.size()), again.front());
        // Listed once more, the same.
        EXPECT_EQ(list(c.controller, c.rows, false), again);
    }
}

TEST(PhysicalDeviceAddressForIndex, OnlyForRaidControllers) {
    Common::list<std::string> list;
    const std::string hba = sysmodtest::MakeAddress({{DeviceAddress::kNodeKind, "CSMI_HBA"}});
    EXPECT_FALSE(Disc::PhysicalDeviceAddressForIndex(hba, 3, list));
    const std::string ctl =
        sysmodtest::MakeAddress({{DeviceAddress::kControllerPath, "PCI\\CTL"},
                                 {DeviceAddress::kNodePath, "\\\\?\\ctl"},
                                 {DeviceAddress::kProtocol, "0"},
                                 {DeviceAddress::kNodeKind, "ARRAY_CONTROLLER"}});
    EXPECT_TRUE(Disc::PhysicalDeviceAddressForIndex(ctl, 3, list));
    ASSERT_EQ(1u, list.Size());
    Fields f;
    DeviceAddress::Split(*list.begin(), f);
    EXPECT_EQ("9", f[DeviceAddress::kProtocol]);
    EXPECT_EQ("CISS:", f[DeviceAddress::kTarget]);
    EXPECT_EQ("3", f[DeviceAddress::kDeviceNumber]);
    EXPECT_EQ("", f[DeviceAddress::kNodeKind]);
    EXPECT_EQ("\\\\?\\ctl", f[DeviceAddress::kNodePath]);
}

}  // namespace
