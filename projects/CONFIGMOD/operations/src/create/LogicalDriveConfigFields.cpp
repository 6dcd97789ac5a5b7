/*
 * Turns RAID and parity texts into the numeric codes of a logical drive's configuration, and
 * writes a drive's label without losing the identifier stored in front of it. Labelling is a read
 * followed by a write: the held identifier is fetched first, then sent back together with the new
 * text.
 */
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"

#include <cstring>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"

namespace Operations {

// Nested levels share the code of their base level: RAID 5 and RAID 50 both give 3, so the code
// alone does not tell whether a volume has parity groups.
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

namespace {

constexpr std::size_t kLabelLength = 64;

}  // namespace

bool ReadHeldLabel(BMICDevice& transport, std::uint16_t number, HeldLabel& held,
                   Core::OperationReturn& result) {
    using Identify = SenseLogicalDriveCommand<IdentifyLogicalDriveTrait>;
    Identify identify(number);
    if (!Held::ReadInWrite(identify, transport, result)) return false;
    // The identifier fills bytes 26 to 29, hence the 30; a shorter answer leaves held.identifier
    // as the caller had it.
    if (identify.GetBufferSize() >= 30)
        std::memcpy(held.identifier, identify.GetBytes() + 26, sizeof held.identifier);
    // As a read publishes it: trailing zeros end it, any other unprintable byte is a blank.
    const std::string bytes =
        StructureCatalogue::CatalogueField<"IDENTIFY_LOGICAL_DRIVE", "sVolumeLabel">().AllBytes(
            identify.GetBuffer());
    // For an all-zero label find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an
    // empty label. Zeros before the last non-zero byte stay and become blanks below.
    std::string label = bytes.substr(0, bytes.find_last_not_of('\0') + 1);
    for (char& c : label)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    held.label = label;
    return true;
}

// The cut counts bytes, so a multi-byte character turns into several blanks, or is split at the
// 64th byte.
std::string LabelFor(const std::string& name) {
    std::string label = name.substr(0, kLabelLength);
    for (char& c : label)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    return label;
}

void LabelLogicalDrive(BMICDevice& transport, std::uint16_t number, const HeldLabel& held,
                       const std::string& name, Core::OperationReturn& result) {
    using Label = SetLogicalDriveCommand<LabelLogicalDriveTrait>;
    if (!result.IsSuccess()) return;
    Label::Buffer label;
    // Clearing first leaves zeros behind a short name, and ReadHeldLabel relies on them to find
    // its end.
    std::memset(label.Bytes(), 0, static_cast<std::size_t>(label.ByteSize()));
    std::memcpy(label.Bytes(), held.identifier, sizeof held.identifier);
    const std::string text = LabelFor(name);
    for (std::size_t i = 0; i < text.size() && 4 + i < label.ByteSize(); ++i)
        label.Bytes()[4 + i] = static_cast<std::uint8_t>(text[i]);
    Label send(label, number);
    ExecuteAndReport(send, &transport, result);
}

void LabelLogicalDrive(BMICDevice& transport, std::uint16_t number, const std::string& name,
                       Core::OperationReturn& result) {
    // Checked before the read as well, so a failed result is not followed by an identify command.
    if (!result.IsSuccess()) return;
    HeldLabel held;
    if (ReadHeldLabel(transport, number, held, result))
        LabelLogicalDrive(transport, number, held, name, result);
}

}  // namespace Operations
