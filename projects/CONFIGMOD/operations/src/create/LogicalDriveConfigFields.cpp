#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"

#include <cstring>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"

namespace Operations {

int FaultToleranceModeOf(const std::string& level) {
    if (level == ATTR_VALUE_RAID_0) return 0;
    if (level == ATTR_VALUE_RAID_4) return 1;
    if (level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10) return 2;
    if (level == ATTR_VALUE_RAID_5 || level == ATTR_VALUE_RAID_50) return 3;
    if (level == ATTR_VALUE_RAID_51 || level == ATTR_VALUE_RAID_61) return 4;
    if (level == ATTR_VALUE_RAID_6 || level == ATTR_VALUE_RAID_60) return 5;
    if (level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL) return 6;
    return -1;
}

std::uint8_t ParityDistributionCode(const std::string& text) {
    if (text == ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC) return 1;
    if (text == ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC) return 2;
    if (text == ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC) return 3;
    return 0;
}

std::uint8_t ParityShiftCode(const std::string& text) {
    if (text == ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE) return 0;
    if (text == ATTR_VALUE_PARITY_SHIFT_NEVER) return 64;
    return 4;
}

void LabelLogicalDrive(BMICDevice& transport, std::uint16_t number, const std::string& name,
                       Core::OperationReturn& result) {
    using Identify = SenseLogicalDriveCommand<IdentifyLogicalDriveTrait>;
    using Label = SetLogicalDriveCommand<LabelLogicalDriveTrait>;
    Label::Buffer label;
    std::memset(label.Bytes(), 0, static_cast<std::size_t>(label.ByteSize()));
    Identify identify(number);
    if (ExecuteAndReport(identify, &transport, result) && identify.GetBufferSize() >= 30)
        std::memcpy(label.Bytes(), identify.GetBytes() + 26, 4);
    if (!result.IsSuccess()) return;
    for (std::size_t i = 0; i < name.size() && i < 64 && 4 + i < label.ByteSize(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        label.Bytes()[4 + i] = c >= 32 && c <= 126 ? c : 32;
    }
    Label send(label, number);
    ExecuteAndReport(send, &transport, result);
}

}  // namespace Operations
