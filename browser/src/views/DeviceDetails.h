// The details dispatcher: the page of the device named (or selected), built by its type's builder,
// with activity rows and from level 1 its "STATUS" section. Levels: below 0 no "L0"; 0 the tree
// entry; 1 "STATUS" of the device, 2 of its subtree; 3 to 9 the builders' detail groups; 10 and
// above refresh the device first and build level minus 10. A multi-selection not all unassigned
// drives gives "STR_LESS_INFO" with the count; an unknown id or a type without builder an empty
// page. A refresh that reads nothing keeps earlier attributes but not the status (DetailsRefresh).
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
