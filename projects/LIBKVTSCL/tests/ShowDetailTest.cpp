// Full listings of physical drives on small built trees: links, firmware, sanitize times, SED
// state, LUNs, NVMe logs, disk names and partitions, paths, the SSD wear-out lines and drives
// behind unmanaged adapters.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "LIBKVTSCL/tests/support/ShowTrees.h"
#include "VELDMOD/core/src/AttributeComposite.h"

namespace {

using kvt_test::ExpectLines;
using kvt_test::Has;

using Attributes = std::vector<std::pair<std::string, std::string>>;
using kvt_test::Associate;
using kvt_test::NewPlainNode;

Core::DevicePtr DetailController(const Attributes& more = {}) {
    return NewPlainNode(
        kvt_test::JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                  {"ATTR_NAME_UNIQUE_ID", "ctl"},
                                  {"ATTR_NAME_CONTROLLER_NAME", "ctl"}},
                                 more),
        kvt_test::KeptRoot());
}

Core::DevicePtr DetailDrive(const Core::DevicePtr& controller, const std::string& interface,
                            const Attributes& more = {}) {
    return NewPlainNode(
        kvt_test::JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                  {"ATTR_NAME_UNIQUE_ID", "pd"},
                                  {"ATTR_NAME_PORT", "1I"},
                                  {"ATTR_NAME_BOX", "1"},
                                  {"ATTR_NAME_BAY", "1"},
                                  {"ATTR_NAME_INTERFACE", interface},
                                  {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}},
                                 more),
        controller);
}

class ShowDetail : public ::testing::Test {
protected:
    std::string Listing(const Core::DevicePtr& drive) {
        CShowOp show(CLIPrinter(&out_, true), {.detail = true, .ssdInfo = true});
        show.ShowPhysicalDrive(drive, false, false);
        return Take();
    }
    std::string Take() {
        const std::string text = out_.GetString();
        out_.Clear();
        return text;
    }

    Common::OutputStreamToBuffer out_;
};

TEST_F(ShowDetail, TitleLocationLinksAndFirmware) {
    const Core::DevicePtr controller = DetailController();
    const Core::DevicePtr drive = DetailDrive(
        controller, "ATTR_VALUE_INTERFACE_SAS_HDD",
        {{"ATTR_NAME_FIRMWARE_REVISION", "0004"},
         {"ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE", "ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE"},
         {"ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION", "0007"},
         {"ATTR_NAME_BLOCK_SIZE", "512"},
         {"ATTR_NAME_NATIVE_BLOCK_SIZE", "4096"}});
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHY"},
                  {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
                  {"ATTR_NAME_NEGOTIATED_LINK_RATE", "12.0Gbps"},
                  {"ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE", "12.0Gbps"},
                  {"ATTR_NAME_MAXIMUM_LINK_RATE", "12.0Gbps"}},
                 drive);
    NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHY"},
                  {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}},
                 drive);
    const std::string text = Listing(drive);
    EXPECT_EQ(text.rfind("      physicaldrive 1I:1:1\n         Port: 1I\n         Box: 1\n"
                         "         Bay: 1\n",
                         0),
              0u)
        << text;
    ExpectLines(text, {
                          "         Drive Type: Unassigned Drive",
                          "         Size: 0 GB",
                          "         Logical/Physical Block Size: 512/4096",
                          "         Firmware Revision: 0004 (FW update is recommended to minimum "
                          "version: 0007)",
                          "         PHY Count: 2",
                          "         PHY Transfer Rate: 12.0Gbps, Not Attached",
                          "         PHY Physical Link Rate: 12.0Gbps, Not Attached",
                          "         PHY Maximum Link Rate: 12.0Gbps, Not Attached",
                      });
    // The listing always ends with one empty line.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");

    drive->RemoveAttribute("ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION");
    EXPECT_TRUE(Has(Listing(drive), "         Firmware Revision: 0004 (FW update is recommended)"));
}

TEST_F(ShowDetail, ExposedDriveLineOnlyOnline) {
    const Core::DevicePtr controller = DetailController();
    const Core::DevicePtr drive =
        DetailDrive(controller, "ATTR_VALUE_INTERFACE_SAS_HDD",
                    {{"ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"}});
    EXPECT_NE(Listing(drive).find("         Drive exposed to OS: "), std::string::npos);
    KVTSCL_PRIVATE::g_cliOfflineMode = true;
    const std::string offline = Listing(drive);
    KVTSCL_PRIVATE::g_cliOfflineMode = false;
    EXPECT_EQ(offline.find("Drive exposed to OS"), std::string::npos) << offline;
}

TEST_F(ShowDetail, SanitizeTimeByDriveKind) {
    const Core::DevicePtr controller = DetailController();
    const std::pair<const char*, const char*> cases[] = {
        {"ATTR_VALUE_INTERFACE_SATA_HDD", "1 hour(s), 30 minute(s) "},
        {"ATTR_VALUE_INTERFACE_NVME_SSD", "1 minute(s), 30 second(s) "},
        {"ATTR_VALUE_INTERFACE_UNKNOWN", ""},
    };
    for (const auto& [interface, time] : cases) {
        const Core::DevicePtr drive =
            DetailDrive(controller, interface, {{"ATTR_NAME_SANITIZE_ESTIMATED_TIME", "90"}});
        EXPECT_TRUE(
            Has(Listing(drive), std::string("         Sanitize Estimated Max Erase Time: ") + time))
            << interface;
    }
}

TEST_F(ShowDetail, SelfEncryptingDriveLunsAndControllerGatedBlocks) {
    const Core::DevicePtr controller = DetailController(
        {{"ATTR_NAME_BOOT_VOLUME_SUPPORTED", "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE"},
         {"ATTR_NAME_BOOT_VOLUME_SECONDARY", "W1"},
         {"ATTR_NAME_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED",
          "ATTR_VALUE_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED_TRUE"}});
    const Core::DevicePtr drive = DetailDrive(
        controller, "ATTR_VALUE_INTERFACE_SAS_SSD",
        {{"ATTR_NAME_DRIVE_UNIQUE_ID_LONG", "W1"},
         {"ATTR_NAME_DRIVE_FEATURE_SED", "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"},
         {"ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED",
          "ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE"},
         {"ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS", "ATTR_VALUE_DRIVE_MANAGED_SED_IS_OFS_TRUE"},
         {"ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE", "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE"},
         {"ATTR_NAME_LUN_COUNT", "2"},
         {"ATTR_NAME_NVME_DRIVE_PCIE_BUS", "5"},
         {"ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT", "ATTR_VALUE_DRIVE_HEALTH_LOG_SUPPORT_TRUE"},
         {"ATTR_NAME_LOG1_PERCENTAGE_USED", "3"}});
    KVTSCL_PRIVATE::AllPhysicalDrivesTargeted = false;
    const std::string text = Listing(drive);
    ExpectLines(text, {
                          "         Boot Volume: Secondary",
                          "            SED Type: ",
                          "            SED Ownership Status: Controller Owned, Original Factory "
                          "State",
                      });
    EXPECT_NE(text.find("            LUN Number: 1\n            LUN Number: 2\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(Has(text, "   PCIe Bus: 5")) << text;
    // Without the controller's log-page support the drive's health log stays out.
    EXPECT_EQ(text.find("Percentarge Used"), std::string::npos) << text;

    controller->SetAttributeFromString("ATTR_NAME_NVME_LOGPAGES_SUPPORTED",
                                       "ATTR_VALUE_NVME_LOGPAGES_SUPPORTED_TRUE");
    const std::string logged = Listing(drive);
    EXPECT_NE(logged.find("         NVMe Drive Health Log\n            Percentarge Used: 3\n"),
              std::string::npos)
        << logged;

    // Listed through "pd all", each LUN is a drive of its own and carries it in its title.
    KVTSCL_PRIVATE::AllPhysicalDrivesTargeted = true;
    drive->SetAttributeFromString("ATTR_NAME_LUN_NUMBER", "1");
    const std::string lun = Listing(drive);
    KVTSCL_PRIVATE::AllPhysicalDrivesTargeted = false;
    EXPECT_EQ(lun.rfind("      physicaldrive 1I:1:1:2\n", 0), 0u) << lun;
    EXPECT_TRUE(Has(lun, "         Lun: 2")) << lun;
    EXPECT_EQ(lun.find("LUN Number"), std::string::npos) << lun;
}

// A disk with extents (number, size in bytes, mount points) associated with a drive.
Core::DevicePtr Volume(const Core::DevicePtr& drive, const Attributes& disk,
                       const std::vector<Attributes>& extents) {
    const Core::DevicePtr volume = NewPlainNode(disk);
    for (const Attributes& extent : extents)
        NewPlainNode(
            kvt_test::JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DISK_EXTENT"}}, extent),
            volume);
    Associate(drive, "ASSOCIATION_STORAGE_VOLUME_DEVICE", {volume});
    return volume;
}

TEST_F(ShowDetail, DiskNamesMountPointsAndPartitions) {
    const Core::DevicePtr drive = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "pd"}});
    const std::string gib = std::to_string(1024ull * 1024 * 1024);
    Volume(drive,
           {{"ATTR_NAME_DRIVE_ACCESS_NAME", "\\\\.\\PHYSICALDRIVE1"},
            {"ATTR_NAME_VOLUME_DISK_ID", "1"},
            {"ATTR_NAME_VOLUME_BUS_ID", "0"},
            {"ATTR_NAME_VOLUME_TARGET_ID", "0"},
            {"ATTR_NAME_VOLUME_LUN_ID", "0"}},
           // As the operating-system read publishes them: every extent with a mount-point text,
           // empty for none, several joined with ",".
           {{{"ATTR_NAME_DISK_EXTENT_NUMBER", "1"},
             {"ATTR_NAME_DISK_EXTENT_SIZE", gib},
             {"ATTR_NAME_DISK_EXTENT_MOUNT_POINT", ""}},
            {{"ATTR_NAME_DISK_EXTENT_NUMBER", "12"},
             {"ATTR_NAME_DISK_EXTENT_SIZE", std::to_string(1024ull * 1024 * 1024 + 1024)},
             {"ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK",
              "ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_TRUE"},
             {"ATTR_NAME_DISK_EXTENT_MOUNT_POINT", "D:\\,E:\\,D:\\"}}});
    CShowOp show(CLIPrinter(&out_, true), {.detail = true});
    show.PrintDiskNames(drive, 3, "         ");
    EXPECT_EQ(Take(),
              "         Disk Name: \\\\.\\PHYSICALDRIVE1 (Disk 1) (Bus: 0,Target: 0,Lun: 0)\n"
              "         Mount Points: 1024 MiB Partition   1, 1.0 GiB Partition  12 D:\\, E:\\\n"
              "         Disk Partition Information\n"
              "            Partition   1: Basic, 1024 MiB, Unknown\n"
              "            Partition  12: Dynamic, 1.0 GiB, D:\\, E:\\\n");

    // A disk without its address and without mounted partitions; a drive without disks.
    const Core::DevicePtr other = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "pd2"}});
    Volume(other, {{"ATTR_NAME_DRIVE_ACCESS_NAME", "\\\\.\\PHYSICALDRIVE2"}},
           {{{"ATTR_NAME_DISK_EXTENT_NUMBER", "1"},
             {"ATTR_NAME_DISK_EXTENT_SIZE", gib},
             {"ATTR_NAME_DISK_EXTENT_MOUNT_POINT", ""}}});
    show.PrintDiskNames(other, 3, "         ");
    show.PrintDiskNames(NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "pd3"}}), 3, "         ");
    EXPECT_EQ(Take(),
              "         Disk Name: \\\\.\\PHYSICALDRIVE2 \n"
              "         Mount Points: None\n");
}

Core::AttributeValue PathMap(const Attributes& fields) {
    Core::AttributeMap map;
    for (const auto& [name, value] : fields) map.Insert(name, Core::AttributeValue(value));
    return Core::AttributeValue(map);
}

TEST_F(ShowDetail, ActiveAndRedundantPaths) {
    const Core::DevicePtr drive = NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "pd"}});
    CShowOp show(CLIPrinter(&out_, true), {.detail = true});
    Core::AttributeList paths;
    paths.PushBack(PathMap({{"ATTR_NAME_PORT", "1I"},
                            {"ATTR_NAME_BOX", "1"},
                            {"ATTR_NAME_BAY", "3"},
                            {"ATTR_NAME_IS_PATH_ACTIVE", "ATTR_VALUE_IS_PATH_ACTIVE_TRUE"}}));
    paths.PushBack(PathMap(
        {{"ATTR_NAME_PORT", "2I"},
         {"ATTR_NAME_BOX", "1"},
         {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"}}));
    drive->SetAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS", Core::AttributeValue(paths));
    show.PrintMultiDomainPaths(drive);
    EXPECT_EQ(Take(),
              "         Active Path:\n"
              "            Port: 1I Box: 1 Bay: 3 \n"
              "         Redundant Path(s):\n"
              "            Port: 2I Box: 1  -  Path Failure\n");

    Core::AttributeList standby;
    standby.PushBack(PathMap({{"ATTR_NAME_PORT", "2I"}, {"ATTR_NAME_STATUS", "OK"}}));
    drive->SetAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS", Core::AttributeValue(standby));
    show.PrintMultiDomainPaths(drive);
    EXPECT_EQ(Take(), "         Redundant Path(s):\n            Port: 2I  - Status: OK \n");
}

TEST_F(ShowDetail, WearoutLinesOfSolidStateDrivesOnly) {
    const Core::DevicePtr controller = DetailController();
    CShowOp show(CLIPrinter(&out_, true), {.detail = true});
    const Core::DevicePtr ssd =
        DetailDrive(controller, "ATTR_VALUE_INTERFACE_NVME_SSD",
                    {{"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
                     {"ATTR_NAME_EXINFO_SSD_UTILIZATION", "12.5"},
                     {"ATTR_NAME_EXINFO_POWER_ON_HOURS", "1200"},
                     {"ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT", "40"},
                     {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                      "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"},
                     {"ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE",
                      "ATTR_VALUE_WARNING_MEDIA_IN_READ_ONLY_MODE_TRUE"}});
    show.PrintSSDWearout(ssd);
    EXPECT_EQ(Take(),
              "         Usage remaining: 87.50%\n"
              "         Power On Hours: 1200\n"
              "         Estimated Life Remaining based on workload to date: 40 days\n"
              "         SSD has less than 2% life remaining before wearout.\n"
              "         NVMe SSD - media in read only mode.\n");

    // A SAS SSD never shows the NVMe warnings; one without wear indicators says so; a hard
    // drive shows nothing.
    ssd->SetAttributeFromString("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD");
    show.PrintSSDWearout(ssd);
    EXPECT_EQ(Take().find("NVMe SSD"), std::string::npos);
    ssd->RemoveAttribute("ATTR_NAME_EXINFO_SUPPORTED");
    show.PrintSSDWearout(ssd);
    EXPECT_EQ(Take(), "         SSD Smart Trip Wearout: Not Supported\n");
    show.PrintSSDWearout(DetailDrive(controller, "ATTR_VALUE_INTERFACE_SAS_HDD"));
    EXPECT_EQ(Take(), "");
}

TEST_F(ShowDetail, DrivesBehindAnUnmanagedAdapter) {
    const Core::DevicePtr hba = NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_HBA"},
                                              {"ATTR_NAME_UNIQUE_ID", "hba"},
                                              {"ATTR_NAME_CONTROLLER_NAME", "hba"},
                                              {"ATTR_NAME_MARKETING_NAME", "ZK HB-8"}},
                                             kvt_test::KeptRoot());
    const Core::DevicePtr drive =
        NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE"},
                      {"ATTR_NAME_UNIQUE_ID", "nq"},
                      {"ATTR_NAME_PROTOCOL", "ATTR_VALUE_PROTOCOL_SAS"},
                      {"ATTR_NAME_MEDIA_TYPE", "ATTR_VALUE_MEDIA_TYPE_HDD"},
                      {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
                      {"ATTR_NAME_SERIAL_NUMBER", "S1"}},
                     hba);
    CShowOp brief(CLIPrinter(&out_, true), {.ssdInfo = true});
    brief.ShowNonQuorvexPhysicalDrive(drive);
    EXPECT_EQ(Take(), "         Unmanaged HBA SAS HDD      Drive Type: Unassigned Drive\n, 0 GB\n");
    CShowOp full(CLIPrinter(&out_, true), {.detail = true, .ssdInfo = true});
    full.ShowNonQuorvexPhysicalDrive(drive);
    EXPECT_EQ(Take(),
              "         Unmanaged HBA SAS HDD      Drive Type: Unassigned Drive\n\n"
              "         Serial Number: S1\n\n");
}

}  // namespace
