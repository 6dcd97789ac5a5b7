// Solid-state wear and endurance data of SAS and SATA drives and the wear-out estimate the extended
// read and the physical drive read share. SAS reads log pages (00h, 36h or 11h and 15h, 2Fh), SATA
// ATA logs (00h, B6h or 04h); both publish the drive's ATTR_NAME_EXINFO_* attributes and remove
// nothing (an attribute not published keeps its older value). A failed read is only a missing or
// false attribute; an unreadable page list or log directory publishes nothing. 00h, 36h and 2Fh
// bypass the command cache; 11h and 15h may come from it.
// No state; inside the caller's operation on the drive.
#pragma once

#include <cstdint>

#include "VELDMOD/core/src/AttributeSource.h"

class ATADevice;
class SCSIDevice;

namespace Operations {

// Both answer false when the drive did not answer the first read (its log directory).
bool ReadSASExtendedInfo(Core::AttributeSource& drive, SCSIDevice& transport);
bool ReadSATAExtendedInfo(Core::AttributeSource& drive, ATADevice& transport);

// Days left at the average wear per day so far, with the 56-day and utilisation warnings. This
// form computes when hours and the utilisation (capped at 100) are above 0; otherwise it sets both
// warnings off and no remaining days.
void PublishWearOutEstimate(Core::AttributeSource& drive, double utilisation, double hours);
// The same estimate, computed when utilisation is above 0 and hours not 0; otherwise nothing.
void PublishSATAWearOutEstimate(double utilisation, std::uint64_t hours,
                                Core::AttributeSource& drive);

// Device statistics (log 04h): power-on hours (page 01h bytes 16-19) and the percentage used
// endurance indicator (page 07h byte 8, at most 100); 0 when the read fails.
std::uint32_t ReadATAPowerOnHours(ATADevice& transport);
std::uint8_t ReadATAPercentageUsed(ATADevice& transport);

}  // namespace Operations
