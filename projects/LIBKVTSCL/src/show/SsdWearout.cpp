#include "LIBKVTSCL/src/show/ShowOperation.h"

#include "VELDMOD/core/src/Device.h"

void CShowOp::ShowSSDWearoutSummary(Common::shared_ptr<Core::Device> /*device*/) {}
void CShowOp::PrintSSDWearout(Common::shared_ptr<Core::Device> /*drive*/,
                              std::uint32_t /*indentLevels*/) const {}
void CShowOp::PrintSSDTotals() const {}
