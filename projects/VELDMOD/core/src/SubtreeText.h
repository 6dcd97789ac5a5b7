// Core::SubtreeText: a device and everything below it as text, for comparing what a reuse kept
// with what reading afresh gives (the verify mode, Common::Reuse) and in tests: the device's
// attributes, the operations it offers and refuses with the refusal records' attributes, its
// associations by member id, then its children's texts. The write operations of the whole subtree
// are evaluated first (their filters may send and publish attributes). Members and children stand
// in the order of their texts, so only what the subtree holds counts, not the order a reread added
// it in. Call under the device's tree mutex.
#pragma once

#include <string>

#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {

std::string SubtreeText(const DevicePtr& device);

}  // namespace Core
