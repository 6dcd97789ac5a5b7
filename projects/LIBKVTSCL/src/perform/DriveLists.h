// From a parsed drive list (ParseDriveListSyntax) to one controller's physical drives, and from
// drives to the array they name. ResolveDriveList(facade, drives, controller, error, text,
// driveType, allUnassigned, rangeUnassigned, aliases) fills drives (emptied first): a word (all,
// allunassigned, alldata, allspares; empty is all) gives the controller's drives of that kind, with
// a drive type only those of the type (its exact key with managed SEDs, else the family) usable for
// RAID and not failed, predictive failures dropped while predictive spare rebuild is on; ids joined
// by "," are looked up by location (the alias when none answers): range ids may name nothing or
// another type, an explicit id must name a usable drive of the type once. At most one refusal goes
// into error (nothing printed). FindArrayOfDrives: the one array whose data drives are exactly the
// drives; else error says why. The executor's thread.
#pragma once

#include <string>
#include <string_view>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSCL_PRIVATE {

// allUnassigned: for a word every drive left is unassigned, for ids every explicit id named an
// unassigned drive (false without explicit ids). rangeUnassigned: a range id (ending in "*") found
// an unassigned drive. Drives compare by unique id; after a refusal drives holds what came before.
Core::DeviceList ResolveDriveList(const CMFacade& facade, Core::DeviceList& drives,
                                  Common::shared_ptr<Core::Device> controller, std::string& error,
                                  const std::string& text, std::string driveType,
                                  bool& allUnassigned, bool& rangeUnassigned,
                                  const StringMap& aliases);
// The word is a drive wildcard (all, allunassigned, alldata, allspares; not the empty text): the
// one list of them, which the target and drive-list parsers read too.
bool IsDriveWildcard(std::string_view word);
Common::shared_ptr<Core::Device> FindArrayOfDrives(const CMFacade& facade,
                                                   Common::shared_ptr<Core::Device>& array,
                                                   Core::DeviceList drives, std::string& error);

}  // namespace KVTSCL_PRIVATE
