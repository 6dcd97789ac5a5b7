// The logical-drive, array, remote-volume and port printers on small built trees: one-line
// entries with their status texts and cache relations, the configuration tree's blank lines,
// mirror groups in the tree, the statistics read's three outcomes, split-mirror partners and
// status warnings, pending port changes and target counts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "LIBKVTSCL/tests/support/ShowTrees.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "tests/support/Golden.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::Associate;
using kvt_test::JoinAttributes;
using kvt_test::NewPlainNode;
using kvt_test::ShownController;
using kvt_test::ShownDataDrive;

// Entries in more are joined after the defaults, and a later test relies on them winning: a status
// of FAILED passed here prints as "Status: Failed" although the default is OK. The label also
// forms the unique id, so "A" gives "array A".
Core::DevicePtr TreeArray(const Core::DevicePtr& controller, const std::string& label,
                          const Attributes& more = {}) {
    // NewPlainNode takes the parent as its last argument, so the array hangs below the controller
    // when it is returned, and the printers can reach the controller for the heading and the
    // maker's brand.
    return NewPlainNode(JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                                        {"ATTR_NAME_UNIQUE_ID", "array " + label},
                                        {"ATTR_NAME_ARRAY_LABEL", label},
                                        {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"},
                                        {"ATTR_NAME_FREE_KB", "0"},
                                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                                       more),
                        controller);
}

// Logical drive number + 1, 512 MB, RAID 1+0, OK, under the array.
Core::DevicePtr TreeLogicalDrive(const Core::DevicePtr& array, const std::string& number,
                                 const Attributes& more = {}) {
    // The size is in KB and the listing shows MB: 524288 / 1024 = 512. The drive number is stored
    // from zero, so number "0" is listed as "logicaldrive 1".
    return NewPlainNode(JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                        {"ATTR_NAME_UNIQUE_ID", "ld " + number},
                                        {"ATTR_NAME_DRIVE_NUMBER", number},
                                        {"ATTR_NAME_VOLUME_SIZE_KB", "524288"},
                                        {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_10"},
                                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                                       more),
                        array);
}

// An attribute value that stands for the attribute being removed.
constexpr char kAbsent[] = "(absent)";

// Fixture for printing built trees into one buffer. A test builds its nodes, prints them through
// operations made by Show, and takes the text with Output or Entry; nothing here needs a machine
// or a console.
class ShowTree : public ::testing::Test {
protected:
    // The error code is global and outlives a test. Without this reset, a code left by an earlier
    // test in the same process would fail the check for zero at the end of the statistics test.
    void SetUp() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }

    // Each call gives a new operation writing to the same buffer. Which operation is used matters:
    // one CShowOp prints the controller heading once for several ports of a controller, while a
    // new one prints it again. configView switches on both the view and the listing option, as the
    // tree tests need the two together.
    CShowOp Show(bool detail = false, bool configView = false) {
        return CShowOp(CLIPrinter(&out_, true),
                       {.detail = detail, .configView = configView, .configListing = configView});
    }
    // Taking the text also empties the buffer, so a check sees only what was printed since the
    // previous call. Call it once per check and keep the result if it is needed twice.
    std::string Output() {
        const std::string text = out_.GetString();
        out_.Clear();
        return text;
    }
    // The one-line entry of a logical drive (its heading lines left out).
    std::string Entry(const Core::DevicePtr& drive) {
        // Uses its own short-form operation, so options or headings from an earlier print have no
        // influence on the entry.
        CShowOp show = Show();
        show.ShowLogicalDrive(drive);
        const std::string text = Output();
        // Searches from the end, for the entry with its six leading blanks, so that heading lines
        // before it are cut off. If there is no entry, the whole text is returned and the failed
        // comparison shows what was printed instead.
        const std::size_t at = text.rfind("      logicaldrive");
        return at == std::string::npos ? text : text.substr(at);
    }

    // The printers hold a pointer to this buffer, so it has to outlive them; as a fixture member
    // it lasts until the test body is done, and each test starts with a new, empty one.
    Common::OutputStreamToBuffer out_;
};

// Table test for the short form: each case states the attributes that differ from a plain drive
// and the exact line expected. The rapid parity message needs the text before the entry too, so it
// is checked separately after the table.
TEST_F(ShowTree, LogicalDriveEntriesStatusAndCacheRelations) {
    const Core::DevicePtr plain = ShownController();
    // The vendor id decides the brand of the cache: with "ZL" a cache unit is called "Vantor
    // Lumbrel", while the plain controller without it gives "Tessivo 4.0".
    const Core::DevicePtr vantor = ShownController({{"ATTR_NAME_CONTROLLER_VENDOR_ID", "ZL"}});
    const Core::DevicePtr rpi = ShownController(
        {{"ATTR_NAME_CONTROLLER_VENDOR_ID", "ZL"},
         {"ATTR_NAME_ALL_RAID_RPI_SUPPORTED", "ATTR_VALUE_ALL_RAID_RPI_SUPPORTED_TRUE"}});
    // Used on two controllers. On the plain one the status text comes out empty, giving "RAID 5,
    // )"; on the one with RPI support the same attributes produce the rapid parity message checked
    // below the table.
    const Attributes rpiStatus = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                  {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"}};
    // The attributes override or extend the defaults of TreeLogicalDrive, and the value kAbsent
    // removes one. The controller belongs to the case because brand and RPI support are read from
    // it, not from the drive.
    struct Case {
        const char* name;
        Core::DevicePtr controller;
        Attributes attributes;
        const char* entry;
    };
    // Number formats differ by kind of progress: an expansion of "37.5" prints as 37.50% and "12"
    // as 12.00%, but a rebuild of "38" stays 38%. A running encryption encode replaces the word
    // Transforming and keeps the expansion's percentage. A primary LUN of "1" counts from zero and
    // so names Logical Drive 2; without it a question mark stands in. An erase reported by both
    // status attributes is still printed once.
    const Case cases[] = {
        {"plain", plain, {}, "      logicaldrive 1 (512 MB, RAID 1+0, OK)\n"},
        {"expanding",
         plain,
         {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_EXPANDING"},
          {"ATTR_NAME_EXPAND_PERCENT_COMPLETE", "37.5"}},
         "      logicaldrive 1 (512 MB, RAID 5, Transforming, 37.50% complete)\n"},
        {"encoding while expanding",
         plain,
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_EXPANDING"},
          {"ATTR_NAME_EXPAND_PERCENT_COMPLETE", "12"},
          {"ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING",
           "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING_TRUE"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, Encryption Encode Running, 12.00% complete)\n"},
        {"rebuilding",
         plain,
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RECOVERING"},
          {"ATTR_NAME_REBUILD_PERCENT_COMPLETE", "38"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, Recovering, 38% complete)\n"},
        {"cache unit of a maker's controller",
         vantor,
         {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
          {"ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"},
          {"ATTR_NAME_PRIMARY_LUN", "1"}},
         "      logicaldrive 1 (512 MB, RAID 0, OK, Vantor Lumbrel for Logical Drive 2)\n"},
        {"cache unit without its primary",
         plain,
         {{"ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, OK, Tessivo 4.0 for Logical Drive ?)\n"},
        {"cached",
         plain,
         {{"ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, OK, cached)\n"},
        {"RPI without RPI support", plain, rpiStatus, "      logicaldrive 1 (512 MB, RAID 5, )\n"},
        {"RPI queued with support",
         rpi,
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_QUEUED"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, Queued for Rapid Parity Initialization)\n"},
        // The " (" belongs to the size; the closing ")" is always there.
        {"no size",
         plain,
         {{"ATTR_NAME_VOLUME_SIZE_KB", kAbsent}, {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}},
         "      logicaldrive 1, RAID 5, OK)\n"},
        {"encrypted backup",
         plain,
         {{"ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION", "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON"},
          {"ATTR_NAME_LOGICAL_DRIVE_TYPE",
           "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, OK, Encrypted, Backup)\n"},
        {"erasing",
         plain,
         {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
          {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}},
         "      logicaldrive 1 (512 MB, RAID 1+0, Erase in progress)\n"},
    };
    for (const Case& c : cases) {
        // Puts the case's name into any failure message, since all cases fail at the same source
        // line.
        SCOPED_TRACE(c.name);
        // Every case gets a new array and drive, because several cases share a controller and the
        // attributes of one must not reach the next.
        const Core::DevicePtr array = TreeArray(c.controller, "A");
        const Core::DevicePtr drive = TreeLogicalDrive(array, "0", c.attributes);
        // Removal has to come after the drive is built: joining can only add or replace, so until
        // now the attribute holds the text "(absent)" as an ordinary value, and would be treated
        // as a real size.
        for (const auto& entry : c.attributes)
            if (entry.second == kAbsent) drive->RemoveAttribute(entry.first);
        EXPECT_EQ(Entry(drive), c.entry);
    }

    // With RPI support the rapid parity message comes first (its leading line break wrapped
    // into empty lines); the
    // detail form shows the status value on its status line and the RPI state below it.
    const Core::DevicePtr drive = TreeLogicalDrive(TreeArray(rpi, "A"), "0", rpiStatus);
    // Output is compared here rather than Entry, which would cut off the message printed ahead of
    // the drive's line.
    CShowOp show = Show();
    show.ShowLogicalDrive(drive);
    kvt::test::ExpectGolden("show/logical-drive-rpi.txt", Output());
    // A second operation with detail switched on; the buffer was emptied by the check before, so
    // this file holds the detailed form alone.
    CShowOp full = Show(true);
    full.ShowLogicalDrive(drive);
    kvt::test::ExpectGolden("show/logical-drive-rpi-detail.txt", Output());
}

// Two arrays in the tree: one empty line before each run of logical and of physical drives,
// two before an array that follows drives, one before the first.
TEST_F(ShowTree, ConfigurationViewBlankLines) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr a = TreeArray(controller, "A");
    const Core::DevicePtr b = TreeArray(controller, "B");
    // The order is part of the test, since the blank lines depend on what was printed just before:
    // array, its logical drives, its physical drives, then the next array. The nodes are created
    // inside the braces, which C++ evaluates from left to right, so they also join their parents
    // in this order.
    const std::vector<Core::DevicePtr> devices = {a,
                                                  TreeLogicalDrive(a, "0"),
                                                  TreeLogicalDrive(a, "1"),
                                                  ShownDataDrive(controller, a, "1"),
                                                  ShownDataDrive(controller, a, "2"),
                                                  b,
                                                  TreeLogicalDrive(b, "2"),
                                                  ShownDataDrive(controller, b, "3")};
    // One operation takes all eight devices. The spacing before a device depends on its
    // predecessor, for example two empty lines before Array B because physical drives came before
    // it, but one before Array A.
    CShowOp show = Show(false, true);
    for (const Core::DevicePtr& device : devices) show.Run(device);
    // No controller heading is expected, as the controller itself is not among the devices run.
    // Array B's only logical drive has number "2" and is therefore listed as 3.
    EXPECT_EQ(Output(),
              "\n   Array A (SAS HDD, Unused Space: 0  MB)\n"
              "\n      logicaldrive 1 (512 MB, RAID 1+0, OK)\n"
              "      logicaldrive 2 (512 MB, RAID 1+0, OK)\n"
              "\n      physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD, 300 GB, OK)\n"
              "      physicaldrive 1I:1:2 (port 1I:box 1:bay 2, SAS HDD, 300 GB, OK)\n"
              "\n\n   Array B (SAS HDD, Unused Space: 0  MB)\n"
              "\n      logicaldrive 3 (512 MB, RAID 1+0, OK)\n"
              "\n      physicaldrive 1I:1:3 (port 1I:box 1:bay 3, SAS HDD, 300 GB, OK)\n");
}

// In "show config detail" a mirror group's drives print under it, twelve blanks before
// "physicaldrive", without the controller heading before each; a group without data drives
// prints its heading only.
TEST_F(ShowTree, MirrorGroupsInTheDetailedTree) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr array = TreeArray(controller, "A");
    const Core::DevicePtr drive = TreeLogicalDrive(array, "0");
    // The group is a child of the logical drive, but its physical drives are not its children;
    // they are tied to it by the association made below.
    const Core::DevicePtr first = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MIRROR_GROUP"},
                                                {"ATTR_NAME_MIRROR_GROUP_NUMBER", "0"}},
                                               drive);
    // The returned pointer is not needed, because the group is reached through the logical drive
    // it was attached to. It gets no association, which makes it the group with a heading and no
    // drives.
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MIRROR_GROUP"},
                  {"ATTR_NAME_MIRROR_GROUP_NUMBER", "1"}},
                 drive);
    // The drives are built under the array as usual and then linked to the first group, so the
    // printer has to follow the association to list them there.
    Associate(first, "ASSOCIATION_DATA_DRIVE",
              {ShownDataDrive(controller, array, "1"), ShownDataDrive(controller, array, "2")});
    // Both options are needed: detail for the full listing of the drive and the configuration view
    // for the tree's form of its mirror groups.
    CShowOp show = Show(true, true);
    show.ShowLogicalDrive(drive);
    kvt::test::ExpectGolden("show/mirror-groups-detail.txt", Output());
}

// A logical drive whose statistics read answers. The read is offered by the test itself.
class StatisticsRead : public Core::DeviceOperation {
public:
    StatisticsRead() : Core::DeviceOperation(0) {}
    // Must be the same name that StatisticsDrive tests for, or the printer would ask for one
    // operation and be given another.
    const char* GetName() const override { return "OPERATION_READ_SSD_CACHE_STATS"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
};

// Stands in for a drive that can read its cache counters: it offers a single operation, returns
// the answer given at construction whatever is asked of it, and counts how often it was asked.
class StatisticsDrive : public kvt_test::PlainNode {
public:
    explicit StatisticsDrive(Core::OperationReturn answer) : answer_(std::move(answer)) {}
    // Has to agree with GetOperation: a name accepted here must yield an operation there, and any
    // other name gives false here and an empty pointer there.
    bool HasOperation(const std::string& name) override {
        return name == "OPERATION_READ_SSD_CACHE_STATS";
    }
    Common::shared_ptr<Core::DeviceOperation> GetOperation(const std::string& name) override {
        if (name != "OPERATION_READ_SSD_CACHE_STATS") return {};
        return Common::shared_ptr<Core::DeviceOperation>(new StatisticsRead());
    }
    // The operation passed in is ignored, so StatisticsRead needs no behaviour of its own. The
    // answer is returned as a copy and can be given again.
    Core::OperationReturn PerformOperation(Common::shared_ptr<Core::DeviceOperation>) override {
        ++reads;
        return answer_;
    }
    // Public so that the test can check that a listing really performed the read; without the
    // count, a listing that never asked would look the same as a refused read.
    int reads = 0;

private:
    Core::OperationReturn answer_;
};

TEST_F(ShowTree, CacheStatisticsReadOnTheSpot) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr array = TreeArray(controller, "A");
    // Builds a new drive for each answer, prints it in full and returns the text. The drive is
    // made by hand because TreeLogicalDrive creates plain nodes, which do not answer the read.
    const auto listing = [&](const Core::OperationReturn& answer) {
        const Common::shared_ptr<StatisticsDrive> drive(new StatisticsDrive(answer));
        for (const auto& [name, value] :
             Attributes{{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                        {"ATTR_NAME_DRIVE_NUMBER", "0"},
                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}})
            drive->SetAttributeFromString(name, value);
        // The attributes are set first, then the drive is placed under the array, where the
        // printer can find its way up to the controller.
        array->ReceiveDevice(drive);
        CShowOp show = Show(true);
        show.ShowLogicalDrive(drive);
        // Exactly one read per listing, also for a refused or failed answer, so there is no second
        // attempt.
        EXPECT_EQ(drive->reads, 1);
        return Output();
    };
    // The read rate of 87 fits 87 hits out of 87 + 13 = 100. The write rate is left unset on
    // purpose of the expected text: with no hits and no misses its line reads 0, without a percent
    // sign.
    Core::OperationReturn counted;
    counted.SetAttributeFromString("ATTR_NAME_READ_CACHE_HITS", "87");
    counted.SetAttributeFromString("ATTR_NAME_READ_CACHE_MISSES_TOTAL", "13");
    counted.SetAttributeFromString("ATTR_NAME_READ_CACHE_HIT_RATE", "87");
    counted.SetAttributeFromString("ATTR_NAME_WRITE_CACHE_HITS", "0");
    counted.SetAttributeFromString("ATTR_NAME_WRITE_CACHE_MISSES_TOTAL", "0");
    const std::string text = listing(counted);
    EXPECT_NE(text.find("         Read Cache Hits: 87\n"
                        "         Read Cache Misses (Total): 13\n"
                        "         Read Cache Hit Rate: 87%\n"
                        "         Write Cache Hits: 0\n"
                        "         Write Cache Misses (Total): 0\n"
                        "         Write Cache Hit Rate: 0\n"),
              std::string::npos)
        << text;
    // A refused read (success without counters) and a failed one print no statistics and no
    // message.
    for (const Core::OperationReturn& answer :
         {Core::OperationReturn(), Core::OperationReturn::Failure()}) {
        const std::string quiet = listing(answer);
        // "Cache Hit" is found in both the "Cache Hits" and the "Cache Hit Rate" lines, so one
        // search rules out the read and the write counters alike.
        EXPECT_EQ(quiet.find("Cache Hit"), std::string::npos) << quiet;
        EXPECT_EQ(quiet.find("Error"), std::string::npos) << quiet;
    }
    // Also covers the failed read: it may not leave an error code, because the listing itself
    // succeeded.
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 0);
}

// Split-mirror partners are found through the other's signature in the whole tree; an array
// without a partner, or without logical drives, ends its type line empty.
TEST_F(ShowTree, ArrayTypeWithTheSplitMirrorPartner) {
    const Core::DevicePtr controller = ShownController();
    const Attributes primary = {
        {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY"}};
    const Attributes backup = {
        {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP"}};
    const Core::DevicePtr a = TreeArray(controller, "A", primary);
    const Core::DevicePtr b = TreeArray(controller, "B", backup);
    // The two signatures cross over: the drive in A names 22 as its other, 22 belongs to the drive
    // in B, and so A's type line names Array B. The search from B by way of 11 leads back to A.
    TreeLogicalDrive(a, "0", {{"ATTR_NAME_SIGNATURE", "11"}, {"ATTR_NAME_SIGNATURE_OTHER", "22"}});
    TreeLogicalDrive(b, "1", {{"ATTR_NAME_SIGNATURE", "22"}, {"ATTR_NAME_SIGNATURE_OTHER", "11"}});
    const Core::DevicePtr lonely = TreeArray(controller, "C", primary);
    // Has a signature of its own but none for a partner, so there is nothing to look up and the
    // type line ends after "Array".
    TreeLogicalDrive(lonely, "2", {{"ATTR_NAME_SIGNATURE", "33"}});
    const Core::DevicePtr childless = TreeArray(controller, "D", backup);

    // Cuts the type line out of the full listing, line break included: the length is the position
    // of the break, plus one, minus the start. Without such a line the whole text is returned, to
    // be seen in the failure.
    const auto typeLine = [&](const Core::DevicePtr& array) {
        CShowOp show = Show(true);
        show.ShowArray(array);
        const std::string text = Output();
        const std::size_t at = text.find("      Array Type: ");
        return at == std::string::npos ? text : text.substr(at, text.find('\n', at) + 1 - at);
    };
    EXPECT_EQ(typeLine(a),
              "      Array Type: Primary Array in a split mirror backup set with Array B as its "
              "backup.\n");
    EXPECT_EQ(typeLine(b),
              "      Array Type: Backup Array in a split mirror backup set with Array A as its "
              "primary.\n");
    EXPECT_EQ(typeLine(lonely), "      Array Type: Primary Array \n");
    EXPECT_EQ(typeLine(childless), "      Array Type: Backup Array \n");
}

TEST_F(ShowTree, ArrayListingsWarningsAndBrands) {
    const Core::DevicePtr controller = ShownController({{"ATTR_NAME_CONTROLLER_VENDOR_ID", "ZL"}});
    // Sizes are divided by 1024, so 1048576 KB free is 1024 MB and 524288 KB used is 512 MB. The
    // blanks around " 50 " are dropped in "(50%)", and the missing percentage of used space reads
    // "Unknown%".
    const Core::DevicePtr failed =
        TreeArray(controller, "A",
                  {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
                   {"ATTR_NAME_FREE_KB", "1048576"},
                   {"ATTR_NAME_PERCENT_FREE", " 50 "},
                   {"ATTR_NAME_USED_KB", "524288"},
                   {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_DATA"}});
    CShowOp show = Show(true);
    show.ShowArray(failed);
    // The failed status adds the warning after the attributes; the OK array further down has none.
    EXPECT_EQ(Output(),
              "\nZK RA-840 in slot 3\n"
              "   Array: A\n"
              "      Interface Type: SAS HDD\n"
              "      Unused Space: 1024 MB (50%)\n"
              "      Used Space: 512 MB (Unknown%)\n"
              "      Status: Failed\n"
              "      Array Type: Data \n"
              "\n"
              "      Warning: One of the drives on this array have failed or has been removed.\n"
              "\n\n");

    const Core::DevicePtr cache =
        TreeArray(controller, "B",
                  {{"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"},
                   {"ATTR_NAME_ACCELERATION_MODE", "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT"}});
    // TreeArray sets an interface by default, so it is removed afterwards; the full listing then
    // has no "Interface Type" line.
    cache->RemoveAttribute("ATTR_NAME_INTERFACE");
    // Both forms are collected in one buffer and compared together. Each comes from its own
    // operation, which is why the controller heading appears twice.
    CShowOp entry = Show();
    entry.ShowArray(cache);
    CShowOp full = Show(true);
    full.ShowArray(cache);
    EXPECT_EQ(Output(),
              "\nZK RA-840 in slot 3\n"
              "   Vantor Lumbrel Array BUnused Space: 0  MB)\n"
              "\nZK RA-840 in slot 3\n"
              "   Vantor Lumbrel Array: B\n"
              "      Unused Space: 0 MB (Unknown%)\n"
              "      Used Space: Unknown (Unknown%)\n"
              "      Status: OK\n"
              "      Array Type: Vantor Lumbrel Array\n"
              "\n"
              "\n");
}

TEST_F(ShowTree, RemoteVolumeOnOneLine) {
    const Core::DevicePtr controller = ShownController();
    const Core::DevicePtr volume =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_REMOTE_VOLUME"},
                      {"ATTR_NAME_VOLUME_NUMBER", "1"},
                      {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "600C1A"}},
                     controller);
    CShowOp show = Show();
    show.ShowRemoteVolume(volume);
    // The same node is changed between two printings, so the two lines differ only by the "Remote
    // - ZK SHELF" part. The volume number is printed as stored, 1 for "1", unlike a logical
    // drive's number.
    volume->SetAttributeFromString("ATTR_NAME_VOLUME_ENCLOSURE_PRODUCT_ID", "ZK SHELF");
    // A new operation reads the changed node and prints the controller heading again.
    CShowOp again = Show();
    again.ShowRemoteVolume(volume);
    EXPECT_EQ(Output(),
              "ZK RA-840 in slot 3\n"
              "      Logical Drive: 1 Unique Identifier: 600C1A\n"
              "ZK RA-840 in slot 3\n"
              "      Logical Drive: 1 Remote - ZK SHELF Unique Identifier: 600C1A\n");
}

// The pending mode shows only where it differs; direct-attach target counts 4 and 8 give lines
// 13, 14 and 16 but not 15; a target count that is no count key is an empty count.
TEST_F(ShowTree, PortListingsWithPendingChanges) {
    const Core::DevicePtr controller =
        ShownController({{"ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG",
                          "ATTR_VALUE_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG_TRUE"}});
    // The mode value ending in QUORVEX is printed as "RAID". The rate limit of "x" adds no line to
    // either form.
    const Attributes base = {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"},
                             {"ATTR_NAME_PORT_NAME", "1I"},
                             {"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_QUORVEX"},
                             {"ATTR_NAME_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT", "x"}};
    // Current and next-reboot protocol are both direct attach, so only the current one appears in
    // the listing and no pending protocol is shown.
    const Attributes direct = {{"ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL",
                                "ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_DIRECT_ATTACH"},
                               {"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL",
                                "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH"}};
    // The current and pending modes mean the same but use different value keys, PORT_MODE and
    // PENDING_PORT_MODE, so comparing the raw strings would wrongly report a pending change.
    const Core::DevicePtr same = NewPlainNode(
        JoinAttributes(base,
                       {{"ATTR_NAME_PENDING_PORT_MODE", "ATTR_VALUE_PENDING_PORT_MODE_QUORVEX"}}),
        controller);
    // The port with real differences: its pending mode is HBA against RAID, and its target count
    // goes from 4 to 8, so both pending lines are expected.
    const Core::DevicePtr counted = NewPlainNode(
        JoinAttributes(JoinAttributes(base, direct),
                       {{"ATTR_NAME_PENDING_PORT_MODE", "ATTR_VALUE_PENDING_PORT_MODE_HBA"},
                        {"ATTR_NAME_CURRENT_TARGET_COUNT", "ATTR_VALUE_CURRENT_TARGET_COUNT_4"},
                        {"ATTR_NAME_PENDING_TARGET_COUNT", "ATTR_VALUE_PENDING_TARGET_COUNT_8"}}),
        controller);
    const Core::DevicePtr odd = NewPlainNode(
        JoinAttributes(JoinAttributes(base, direct), {{"ATTR_NAME_CURRENT_TARGET_COUNT", "4"}}),
        controller);
    // The short form names the current mode only: counted has a pending HBA mode and still prints
    // "(RAID)". Both ports go through one operation and share one heading.
    CShowOp entries = Show();
    entries.ShowPort(same);
    entries.ShowPort(counted);
    EXPECT_EQ(Output(), "ZK RA-840 in slot 3\n   Port Name: 1I (RAID)\n   Port Name: 1I (RAID)\n");

    // Again one operation and one heading, now for three ports in full. The last port has neither
    // a pending mode nor a pending count, so its block has no pending lines.
    CShowOp show = Show(true);
    show.ShowPort(same);
    show.ShowPort(counted);
    show.ShowPort(odd);
    EXPECT_EQ(Output(),
              "ZK RA-840 in slot 3\n"
              "   Port Name: 1I\n"
              "         Port Mode: RAID\n"
              "   Port Name: 1I\n"
              "         Port Mode: RAID\n"
              "         Pending Port Mode: HBA\n"
              "         Current Backplane Discovery Protocol: Direct-Attached Cable\n"
              "         Current Number of Targets: 4\n"
              "         Pending Number of Targets: 8\n"
              "   Port Name: 1I\n"
              "         Port Mode: RAID\n"
              "         Current Backplane Discovery Protocol: Direct-Attached Cable\n"
              "         Current Number of Targets: 4\n");
}

}  // namespace
