// CShowOp::PrintDiskNames: the operating-system disks a drive presents
// (ASSOCIATION_STORAGE_VOLUME_DEVICE): per disk its name, number and SCSI address, then its mount
// points with the sizes of the mounted partitions, and one line per partition ("Partition   1:
// Basic, 931.5 GiB, C:\"). Sizes are binary and truncated (MiB up to 2^20 KiB, GiB up to 2^30 KiB,
// then TiB). A disk none of whose partitions is mounted prints "Mount Points: None" alone.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace {

// Takes the size as decimal text in bytes; text that strtod can't read counts as 0. The unit
// chosen from the KiB value both steers the formatting and is printed after the number:
// 1000204886016 bytes are 976762584 KiB, below 2^30, so the text is "931.5 GiB".
std::string PartitionSizeText(const std::string& bytes) {
    const double kib = std::strtod(bytes.c_str(), nullptr) / 1024.0;
    const std::string unit = KVTCOMMON::GetCapacityUnitKey(kib, false, true);
    return KVTCOMMON::FormatCapacity(kib, unit) + " " + unit;
}

// The mount points of an extent's text as the operating-system read joins them (with ","), each
// once, in order; none for an empty text.
std::vector<std::string> MountPointEntries(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // The bound includes text.size() so that a trailing comma, or an empty text, gives one last
    // empty piece, which is dropped below. After the final piece start is size + 1 and the loop
    // ends.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        if (!entry.empty() && std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(entry);
        start = end + 1;
    }
    return entries;
}

}  // namespace

void CShowOp::PrintDiskNames(Common::shared_ptr<Core::Device> device,
                             const std::uint32_t& indentLevels, const std::string& prefix) const {
    // A drive without the association prints nothing at all, not even "Mount Points: None"; that
    // line needs a disk to belong to.
    if (!device || !device->HasAssociation("ASSOCIATION_STORAGE_VOLUME_DEVICE")) return;
    const Common::shared_ptr<Core::DeviceAssociation> volumes =
        device->GetAssociation("ASSOCIATION_STORAGE_VOLUME_DEVICE");
    if (!volumes) return;
    for (auto it = volumes->DevicesBegin(); it != volumes->DevicesEnd(); ++it) {
        const Common::shared_ptr<Core::Device> volume = *it;
        if (!volume) continue;
        if (volume->HasAttribute("ATTR_NAME_DRIVE_ACCESS_NAME")) {
            PrintAttributeLine(volume, "ATTR_NAME_DRIVE_ACCESS_NAME", "Disk Name: ", " ",
                               indentLevels, 0);
            // The address is printed only when all four parts are present, so a partial one never
            // appears. Its pieces take indent 0 because they continue the disk name's line, which
            // the empty PrintLine below ends.
            if (volume->HasAttribute("ATTR_NAME_VOLUME_DISK_ID") &&
                volume->HasAttribute("ATTR_NAME_VOLUME_BUS_ID") &&
                volume->HasAttribute("ATTR_NAME_VOLUME_TARGET_ID") &&
                volume->HasAttribute("ATTR_NAME_VOLUME_LUN_ID")) {
                PrintAttributeLine(volume, "ATTR_NAME_VOLUME_DISK_ID", "(Disk ", ") ", 0, 0);
                PrintAttributeLine(volume, "ATTR_NAME_VOLUME_BUS_ID", "(Bus: ", ",", 0, 0);
                PrintAttributeLine(volume, "ATTR_NAME_VOLUME_TARGET_ID", "Target: ", ",", 0, 0);
                PrintAttributeLine(volume, "ATTR_NAME_VOLUME_LUN_ID", "Lun: ", ")", 0, 0);
            }
            showPrinter.PrintLine(std::string());
        }

        // Declared inside the loop so each disk starts empty. The partition lines are held back
        // because the summary line printed before them needs the sizes and mount points of all
        // partitions.
        std::string sizes, mountPoints;
        std::vector<std::string> partitionLines;
        for (auto child = volume->ChildrenBegin(); child != volume->ChildrenEnd(); ++child) {
            const Common::shared_ptr<Core::Device> extent = *child;
            if (!extent ||
                !extent->AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DISK_EXTENT"))
                continue;
            std::string text, label;
            if (extent->HasAttribute("ATTR_NAME_DISK_EXTENT_NUMBER")) {
                const std::string number =
                    std::to_string(static_cast<std::int32_t>(KVTSCL_PRIVATE::ParseInteger(
                        extent->GetAttributeString("ATTR_NAME_DISK_EXTENT_NUMBER"))));
                // Pads the number to three columns so the partition lines align: "1" becomes "
                // 1". The size test guards an unsigned subtraction, which would wrap for a number
                // of four or more characters.
                label = KVTSCL_PRIVATE::LookupText("ATTR_NAME_DISK_EXTENT_NUMBER") + " " +
                        std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number;
                text =
                    label + (extent->IsAttributeTrue("ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK")
                                 ? ": Dynamic"
                                 : ": Basic");
            }
            if (extent->HasAttribute("ATTR_NAME_DISK_EXTENT_SIZE")) {
                const std::string size =
                    PartitionSizeText(extent->GetAttributeString("ATTR_NAME_DISK_EXTENT_SIZE"));
                text += ", " + size;
                // Added whether or not this partition is mounted; the list is printed once any
                // partition of the disk has a mount point.
                KVTSCL_PRIVATE::AppendListEntry(sizes, size + " " + label);
            }
            // Every extent carries the attribute: an empty text is a partition without one.
            const std::vector<std::string> entries =
                MountPointEntries(extent->GetAttributeString("ATTR_NAME_DISK_EXTENT_MOUNT_POINT"));
            for (const std::string& entry : entries) {
                KVTSCL_PRIVATE::AppendListEntry(text, entry);
                KVTSCL_PRIVATE::AppendListEntry(mountPoints, entry);
            }
            // "Unknown" goes into the partition's own line only. Putting it in mountPoints as well
            // would defeat the emptiness test that selects "None".
            if (entries.empty()) KVTSCL_PRIVATE::AppendListEntry(text, "Unknown");
            partitionLines.push_back(prefix + "   " + text);
        }

        // Also true for a disk with no extents. The collected sizes and partition lines are
        // dropped here, and the loop moves on to the next disk.
        if (mountPoints.empty()) {
            showPrinter.PrintLine(prefix + "Mount Points: " + "None");
            continue;
        }
        showPrinter.PrintLine(prefix + "Mount Points: " + sizes + " " + mountPoints);
        showPrinter.PrintLine(prefix + "Disk Partition Information");
        for (const std::string& partitionLine : partitionLines)
            showPrinter.PrintLine(partitionLine);
    }
}
