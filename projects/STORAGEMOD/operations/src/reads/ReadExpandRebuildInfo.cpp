/*
 * Refreshes the rebuild or expansion figures of one logical drive from a fresh status reply. The
 * visit method clears the old figures, senses the status, stores its text on the drive and then
 * branches on that text. The percentages divide the blocks left by totals that an earlier read
 * left on the drive, which is why the filter asks for those totals first. Figures go to the drive
 * and to the result through the same helper, so the two agree.
 */
#include "STORAGEMOD/operations/src/reads/ReadExpandRebuildInfo.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveProgress.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

namespace Operations {

namespace {

// Publishes on the drive, then in the result.
void PublishBoth(Schema::LogicalDrive& drive, Core::OperationReturn& result,
                 std::initializer_list<std::pair<const char*, std::string>> rows) {
    for (const auto& [name, text] : rows) Progress::Publish(drive, name, text);
    for (const auto& [name, text] : rows) Progress::Publish(result, name, text);
}

}  // namespace

Core::FilterReturn ReadExpandRebuildInfoFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    // Blocks per drive and useable blocks are the totals that visit measures against, so both must
    // be there. One of the two blocks-left attributes is enough, and a null device is not
    // applicable.
    const bool applies = device && device->HasAttribute(ATTR_NAME_STATUS) &&
                         device->HasAttribute(ATTR_NAME_BLOCKS_PER_DRIVE) &&
                         device->HasAttribute(ATTR_NAME_USEABLE_BLOCKS) &&
                         (device->HasAttribute(ATTR_NAME_BLOCKS_LEFT_TO_EXPAND) ||
                          device->HasAttribute(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
    if (!applies) answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return answer;
}

ReadExpandRebuildInfo::ReadExpandRebuildInfo() : Core::DeviceOperation(0) {}

ReadExpandRebuildInfo::~ReadExpandRebuildInfo() = default;

Common::shared_ptr<Core::Filter> ReadExpandRebuildInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadExpandRebuildInfoFilter());
}

Core::OperationReturn ReadExpandRebuildInfo::visit(Schema::LogicalDrive& drive) {
    // Cleared before the command is sent, so that neither a failed sense nor a state without
    // progress leaves old figures on the drive.
    for (const char* name : {ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD,
                             ATTR_NAME_EXPAND_PERCENT_COMPLETE, ATTR_NAME_REBUILD_PERCENT_COMPLETE,
                             ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE})
        drive.RemoveAttribute(name);
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(Schema::GetDriveNumber(drive));
    // Progress moves between calls, and a cached reply would repeat an earlier figure.
    status.SetBypassCache(true);
    Core::OperationReturn result;
    if (!ExecuteAndReport(status, &drive, result)) return result;
    const Progress::StatusData& reply = status.GetBuffer();
    // This must come before the state is read below, because the branches compare the text now
    // stored on the drive.
    drive.SetAttribute(ATTR_NAME_STATUS,
                       Core::AttributeValue(Schema::LogicalDrive::GetStatusText(reply)));
    // One counter serves both jobs: the state decides whether it is published as blocks left to
    // rebuild or to expand.
    const std::uint64_t left = Progress::BlocksLeft(reply);
    const std::string leftText = Common::UInt64ToDecimal(left);
    const std::string zero = Common::DoubleToString(0.0);
    const std::string state = drive.GetAttributeString(ATTR_NAME_STATUS);
    if (state == ATTR_VALUE_STATUS_RECOVERING) {
        // A rebuild is measured against the blocks of one drive, not of the whole volume.
        const auto rebuild = Progress::PercentDone(
            Common::ParseUInt64Value(drive.GetAttributeString(ATTR_NAME_BLOCKS_PER_DRIVE)), left);
        const LogicalDriveStatusReplacementDriveMap replacing(drive, reply);
        const std::uint16_t k = Common::ParseUInt16Value(
            drive.GetAttributeString(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE));
        // PercentDone may give no value. The fault tolerance figure is computed from that value,
        // so it is left out then.
        if (rebuild) {
            const std::string tolerance = Progress::Text(
                Progress::FaultTolerancePercent(k, replacing.CountSetBits(), *rebuild));
            PublishBoth(drive, result,
                        {{ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE, tolerance}});
        }
        PublishBoth(drive, result,
                    {{ATTR_NAME_REBUILD_PERCENT_COMPLETE, Progress::Text(rebuild)},
                     {ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, leftText}});
    } else if (state == ATTR_VALUE_STATUS_READY_FOR_RECOVERY) {
        // The rebuild has not begun, so the percentage is a plain zero and no blocks-left figure
        // is published.
        PublishBoth(drive, result, {{ATTR_NAME_REBUILD_PERCENT_COMPLETE, zero}});
    } else if (state == ATTR_VALUE_STATUS_EXPANDING ||
               state == ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING ||
               state == ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION) {
        // An expansion, rekeying or encryption migration is measured against the useable blocks of
        // the volume.
        const auto expand = Progress::PercentDone(
            Common::ParseUInt64Value(drive.GetAttributeString(ATTR_NAME_USEABLE_BLOCKS)), left);
        PublishBoth(drive, result,
                    {{ATTR_NAME_EXPAND_PERCENT_COMPLETE, Progress::Text(expand)},
                     {ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, leftText}});
    } else if (state == ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION) {
        PublishBoth(drive, result, {{ATTR_NAME_EXPAND_PERCENT_COMPLETE, zero}});
    }
    return result;
}

}  // namespace Operations
