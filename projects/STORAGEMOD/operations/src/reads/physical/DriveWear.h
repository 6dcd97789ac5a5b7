// Solid-state wear and endurance data of SAS and SATA drives, and the wear-out estimate that the
// extended information read and the physical drive read share.
//
// The SAS form reads SCSI log pages (00h supported pages, 36h wear level or 11h and 15h, 2Fh
// informational exceptions), the SATA form ATA logs (00h directory, B6h wear level or 04h device
// statistics); both publish the ATTR_NAME_EXINFO_* attributes of the drive and remove nothing: an
// attribute a call does not publish keeps its older value. A failed read shows only as a missing
// or false attribute; when the page list (SAS) or log directory (SATA) cannot be read nothing at
// all is published. Pages 00h, 36h and 2Fh bypass the command cache (time-out 15); 11h and 15h may
// be answered from it.
//
// Thread-safety: no state; runs inside the caller's operation on the drive.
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
