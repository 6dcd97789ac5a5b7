// Core::ShareRefusalRecord: one immutable record per distinct refusal.
//
// A device keeps a record (Core::AttributeSource) per operation its filter refused: the operation
// name and the reasons the filter gave. Most of them are equal between devices of a class (the
// same operation refused for the same reason on every drive), so the devices hold one const record
// per distinct content instead of a copy each. The table only observes the records: a record no
// device holds any more is freed, and its entry goes at a later sweep.
//
// Thread-safety: the table has its own mutex, taken for the lookup alone and never around
// anything else (a leaf of the lock order); the records are const once shared, so any thread may
// read them.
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
