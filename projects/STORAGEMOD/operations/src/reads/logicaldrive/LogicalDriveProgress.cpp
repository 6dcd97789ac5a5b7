/*
 * Computes recovery progress and turns it into attribute text. A percentage that cannot be
 * computed travels as an empty optional, which Text makes an empty string and Publish then skips,
 * so callers need no test of their own.
 */
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveProgress.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"

namespace Operations::Progress {

namespace {

constexpr auto kBlocksLeft = &CatalogueField<"LOGICAL_DRIVE_STATUS", "dwBlocksLeftToRecover">;
constexpr auto kBigBlocksLeft = &CatalogueField<"LOGICAL_DRIVE_STATUS", "qwBigBlocksLeftToRecover">;

}  // namespace

std::uint64_t BlocksLeft(const StatusData& status) {
    const std::uint64_t left = kBlocksLeft().Number(status);
    const std::uint64_t big = kBigBlocksLeft().Number(status);
    // All ones with a 64-bit count of 0 is returned as it stands.
    return left == 0xFFFFFFFF && big != 0 ? big : left;
}

std::optional<double> PercentDone(std::uint64_t total, std::uint64_t left) {
    if (total == 0) return std::nullopt;
    // Compared before subtracting because the unsigned difference would wrap. Of 100 blocks, 25
    // left gives 75 percent and 120 left gives 0.
    const std::uint64_t done = left > total ? 0 : total - left;
    return static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

std::optional<double> FaultTolerancePercent(std::uint16_t drivesForFaultTolerance,
                                            std::uint64_t drivesRebuilding, double rebuild) {
    if (drivesForFaultTolerance == 0 || drivesRebuilding > drivesForFaultTolerance)
        return std::nullopt;
    const double k = drivesForFaultTolerance;
    // With 2 drives, 1 of them rebuilding and 40 percent done: 50 x 1 + 20 = 70.
    return (100.0 / k) * static_cast<double>(drivesForFaultTolerance - drivesRebuilding) +
           rebuild / k;
}

std::string Text(const std::optional<double>& percent) {
    return percent ? Common::DoubleToString(*percent) : std::string();
}

void Publish(Core::AttributeSubscriber& target, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        target, Core::Attribute(name, Core::AttributeValue(text)));
}

}  // namespace Operations::Progress
