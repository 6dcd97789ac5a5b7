// KVTSAL::GetDeviceSortLists: the sort, group and filter lists that accompany the device list of
// one browser type. Starts from NAME "EMPTY_FILTER" without values, lets the per-type builder of
// the type (exact comparison) fill it, logs "SAL: Filter Info Requested" and returns it; a type
// without a builder keeps the empty filter. The SORTLIST positions count in the id list that the
// type's listing returns for the same selection.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "browser/src/ValueTypes.h"

namespace KVTSAL {

DeviceFilter GetDeviceSortLists(const std::string& typeName);

}  // namespace KVTSAL
