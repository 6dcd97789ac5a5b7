// Core::ShareRefusalRecord: one immutable record per distinct refusal. A device keeps a record
// (operation name and the filter's reasons) per operation its filter refused; most are equal
// between devices of a class, so devices share one const record per distinct content. The table
// only observes: a record no device holds is freed, its entry goes at a later sweep.
// Thread-safety: the table's mutex is taken for the lookup alone (a leaf of the lock order); shared
// records are const, so any thread may read them.
#pragma once

#include <cstddef>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

using RefusalRecord = Common::shared_ptr<const AttributeSource>;

// The shared record with the same names and equal values as record (AttributeValue::Equals);
// made from a copy of record when no live one is equal.
RefusalRecord ShareRefusalRecord(const AttributeSource& record);

// Entries the table holds now, live or not yet swept.
std::size_t RefusalRecordTableSize();

}  // namespace Core
