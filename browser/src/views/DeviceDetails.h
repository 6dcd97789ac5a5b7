// The details dispatcher: the page of the device named (or the one selected), built by the
// builder of its type, with its activity rows and, from level 1, its "STATUS" section.
//
// Levels: below 0 the builders give no "L0"; 0 the tree entry; 1 adds "STATUS" of the device
// alone, 2 of the device and everything below it; 3 to 9 add the builders' detail groups; 10 and
// above refresh the device first and build the page of the level minus 10. A multi-selection that
// is not all unassigned drives gives "STR_LESS_INFO" with the number selected. An unknown id, or
// a device of a type without builder, gives an empty page. A refresh that reads nothing of the
// device keeps its earlier attributes but not its status: see DetailsRefresh.
//
// Thread-safety: one request at a time, as the device manager.
#pragma once

#include <cstdint>
#include <string>

#include "browser/src/views/DetailsPage.h"
#include "browser/src/views/StatusMessages.h"

namespace KVTSAL {

DetailsPage GetDeviceDetails(const std::string& id, std::int32_t level, bool refresh);

// What a refresh of a details page found: not asked; the device read; nothing of it could be
// read (the page shows its earlier attributes, the entry's status overlay kOverlayStatusUnknown);
// the device is gone (an empty page).
enum class DetailsRefresh { NotAsked, Read, Unreadable, Gone };
inline constexpr char kOverlayStatusUnknown[] = "ICON_OVERLAY_STATUS_UNKNOWN";
DetailsPage GetDeviceDetails(const std::string& id, std::int32_t level, bool refresh,
                             DetailsRefresh& outcome);
bool SelectDevice(const std::string& id);
// Appends (codesKey, codes joined by "|") and (messagesKey, texts joined by "||") of one severity.
void AddStatusMessageRows(const GroupedStatusMessages& grouped, int severity,
                          const std::string& codesKey, const std::string& messagesKey,
                          DetailsSection& section);

}  // namespace KVTSAL
