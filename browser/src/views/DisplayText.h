// Display texts of the details pages and the row operations the per-type views use. A display text
// is plain (an attribute's text after EscapeHTML, never holding "|", "[" or "]") or composed: a key
// and "|"-introduced parameters, "[...]" a nested composed text, "|LABEL|" + id a device's label;
// the browser translates keys, the library never makes a sentence. Device and user texts enter a
// composed text only through Param (EscapedText.h), so none adds markup or a separator.
// Row operations append at the section's end and add nothing when the device lacks the attribute.
// Nothing reports a failure; unparsable numbers read as 0. No state; the tree is read through the
// devices' accessors.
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
