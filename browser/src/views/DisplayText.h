// Display texts of the details pages and the row operations every per-type view uses.
//
// A display text is either plain (an attribute's text after EscapeHTML, so it never holds "|",
// "[" or "]") or composed: a text key followed by parameters, each introduced by "|"; a parameter
// in "[...]" is itself a composed text, and "|LABEL|" + id stands for that device's label. The
// browser translates the keys; the library never produces a translated sentence. A device or
// user text (name, label, slot, port, id, mount point) goes into a composed text only through
// Param (escaped, LIBKVTCOMMON/src/services/EscapedText.h), so none can add markup or a separator.
//
// Row operations append at the end of the section and add nothing when the device lacks the
// attribute they are about. Nothing reports a failure; numbers that do not parse read as 0.
// Thread-safety: none of their own; they read the tree through the devices' accessors.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/EscapedText.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DevicePtr.h"
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

std::string FormatAttributeForDisplay(const std::string& name, const std::string& value);
// unit key + "|" + the KiB size (in MiB for "STR_MIB").
std::string FormatSizeInUnit(const std::string& sizeKiB, const std::string& unitKey);
// "STR_GB|g.d" in units of 10^9 bytes, or the nominal size of ten older drive capacities.
std::string FormatTotalSizeText(const std::string& sizeKiB);
// The value cut down (not rounded) to that many decimals, then "%".
std::string FormatPercentText(const std::string& value, int decimals);
// The row key of an attribute: its name, with blanks for "_" when the model holds sample data.
std::string GetAttributeLabel(const std::string& name);

void AddAttributeRow(const std::string& name, Core::DevicePtr device, DetailsSection& section);
void AddLabelledAttributeRow(const std::string& key, const std::string& name,
                             Core::DevicePtr device, DetailsSection& section);
void AddPublishedAttributeRow(const std::string& name, const Core::AttributeSource& set,
                              DetailsSection& section);
void AddStatusWithPercentRow(const std::string& statusKey, const std::string& name,
                             Core::DevicePtr device, DetailsSection& section);
void AddTemperatureRow(const std::string& name, Core::DevicePtr device, DetailsSection& section);
void AddCombinedTemperatureRow(Core::DevicePtr device, DetailsSection& section);
void AddSurfaceAnalysisRows(Core::DevicePtr controller, DetailsSection& section);
void AddStripeSizeRow(Core::DevicePtr logicalDrive, DetailsSection& section);
void AddDiskNameRows(Core::DevicePtr device, DetailsSection& section);
void AddBootVolumeRow(const std::string& name, Core::DevicePtr controller, DetailsSection& section);
// groupType ATTR_VALUE_TYPE_PARITY_GROUP or _MIRROR_GROUP: the groups below the logical drive,
// numbered from 1 in finder order; per group with data drives, the row
// ("STR_PARITY_GROUP_ASSIGNMENT_LABEL|n" or "STR_MIRROR_GROUP_ASSIGNMENT_LABEL|n", first drive's
// label), then ("", label) for each further physical drive of its data-drive association.
void AddGroupAssignmentRows(const std::string& groupType, Core::DevicePtr logicalDrive,
                            DetailsSection& section);

// The partition text of one disk extent (shared with the partition page).
std::string GetPartitionText(Core::DevicePtr extent, std::string& number);
// Appends the partition rows of the extents below volume, ordered by number text (byte-wise, so
// "10" before "2"; an extent number given twice shows the later text twice), under key (only
// the first row unless keyEveryRow; the others continue it with an empty key).
void AddPartitionRows(Core::DevicePtr volume, const std::string& key, DetailsSection& section,
                      bool keyEveryRow);

}  // namespace KVTSAL
