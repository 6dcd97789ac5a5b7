// Core::SubtreeText: a device and everything below it as text, for comparing what a reuse kept
// with what reading afresh gives (the verify mode, Common::Reuse) and in tests: the device's
// attributes, the operations it offers and refuses with the refusal records' attributes, its
// associations by member id, then its children's texts. The write operations of the whole subtree
// are evaluated first (their filters may send and publish attributes). Members and children stand
// in the order of their texts, so only what the subtree holds counts, not the order a reread added
// it in. Call under the device's tree mutex.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {

class AttributeSource;

std::string SubtreeText(const DevicePtr& device);

// The devices of a subtree whose write operations a text shows (SubtreeTextAsEvaluated), each by
// the unique ids of the path to it from the subtree's device.
using EvaluatedDevices = std::set<std::string>;
// SubtreeText as the subtree stands, nothing evaluated: a device whose write operations wait for
// their evaluation (which a lookup makes afresh, so nothing of them is kept) shows its lists
// without them, and "write operations pending". evaluated, when given, gets the others.
std::string SubtreeTextAsEvaluated(const DevicePtr& device, EvaluatedDevices* evaluated = nullptr);
// The same of a subtree read afresh beside one shown so: the write operations of the devices
// evaluated there are evaluated here first and shown, every other device's shown pending.
std::string SubtreeTextEvaluatedAs(const DevicePtr& device, const EvaluatedDevices& evaluated);
// The same of the attributes alone (no operation evaluated, offered or refused, no association):
// what a tree kept for a while shows of the machine, whatever the lists of operations a lookup
// evaluates then.
std::string SubtreeAttributesText(const DevicePtr& device);

// A kept value made stale for a test of the verify mode (Common::Reuse::PlantStale): the entry
// name (the first entry when name is empty or absent) given a text no read gives it, which a read
// that sets the entry again puts back.
void SpoilAttribute(AttributeSource& source, std::string_view name = {});

}  // namespace Core
