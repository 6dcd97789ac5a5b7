// Applies a controller's reply overrides (ReplyOverrides in Model.h) to the replies its firmware
// builds, through the structure catalogue: field overrides to any reply of their structure, page
// overrides to the feature pages. The configuration loader checks overrides with the same rules,
// so a misnamed structure or field is an error in the configuration and an encoding fault
// (EncodingFaultCount) when a test sets it.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/src/Model.h"

namespace sim {

// Writes every field override of `structure` into reply (a reply in that structure's layout).
void ApplyFieldOverrides(const ReplyOverrides& overrides, std::string_view structure,
                         std::vector<std::uint8_t>& reply);
// A reply whose total-length field (dwTotalStructureLength) states more than the reply holds is
// zero-filled up to that length, as far as `room` allows: a device sends what it says it sends
// (field overrides raise the length to test how hosts bound it).
void FillToStatedLength(const char* structure, std::uint32_t room,
                        std::vector<std::uint8_t>& reply);
// Writes one override into bytes laid out as `structure` (a "list.member" field: the member of
// element `index` of that nested-structure array); false when the catalogue refuses it (unknown
// structure or field, not numeric or not chars, a value or element that does not fit).
bool WriteFieldOverride(const FieldOverride& override, std::string_view structure,
                        std::vector<std::uint8_t>& bytes);
// Why an override cannot be written into a structure of that name; empty when it can.
std::string CheckFieldOverride(const FieldOverride& override, std::string_view structure);

// One feature page as the reply carries it (4-byte header and data), shaped by its override:
// `bytes` holds the page as the firmware built it in `structure` (empty for a page the firmware
// does not answer); the override's structure replaces it, its fields are written, and its length
// cuts or pads the data and becomes wPageLength. False when the page is to be left out.
bool ShapeFeaturePage(const FeaturePageOverride* override, std::uint8_t page, std::uint8_t subPage,
                      const char* structure, std::vector<std::uint8_t>& bytes);

}  // namespace sim
