// From a parsed drive list (ParseDriveListSyntax) to the physical drives of one controller, and
// from drives to the existing array they name.
//
// ResolveDriveList(facade, drives, controller, error, text, driveType, allUnassigned,
// rangeUnassigned, aliases) fills drives (emptied first) and answers them:
// - a word (all, allunassigned, alldata, allspares; empty is all): the controller's physical
//   drives of that kind; with a drive type only those of the type (with managed self-encrypting
//   drives its key exactly, else any variant of the family) that are usable for RAID and not
//   failed; drives in predictive failure dropped when the predictive spare rebuild is on.
//   allUnassigned: every drive left is unassigned.
// - ids joined by ",": each looked up by location (its alternate from aliases when none answers);
//   ids that came from a range (ending in "*") may name nothing or a drive of another type; an id
//   named explicitly must name a usable drive of the type asked for, once (drives compared by
//   their unique ids). rangeUnassigned: a range id found an unassigned drive; allUnassigned:
//   every explicit id named an unassigned drive (false without explicit ids).
// At most one refusal, written to error (nothing printed); drives then holds what came before it.
//
// IsDriveWildcard(word): the word is one of the drive wildcards above (all, allunassigned, alldata,
// allspares; not the empty text): the one list of them, which the target and drive-list parsers
// read too.
//
// FindArrayOfDrives(facade, array, drives, error) answers the one existing array whose data drives
// are exactly the drives; otherwise error tells why (the HBA-mode refusal is printed instead).
//
// Thread-safety: the executor's thread.
#pragma once

#include <string>
#include <string_view>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSCL_PRIVATE {

Core::DeviceList ResolveDriveList(const CMFacade& facade, Core::DeviceList& drives,
                                  Common::shared_ptr<Core::Device> controller, std::string& error,
                                  const std::string& text, std::string driveType,
                                  bool& allUnassigned, bool& rangeUnassigned,
                                  const StringMap& aliases);
bool IsDriveWildcard(std::string_view word);
Common::shared_ptr<Core::Device> FindArrayOfDrives(const CMFacade& facade,
                                                   Common::shared_ptr<Core::Device>& array,
                                                   Core::DeviceList drives, std::string& error);

}  // namespace KVTSCL_PRIVATE
