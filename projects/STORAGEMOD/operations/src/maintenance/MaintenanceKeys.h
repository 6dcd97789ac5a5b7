// Keys of the maintenance operations: the pass-through operations' arguments and results, and
// the capability-mask switches' class names. Each constant's text is its own name. Constants
// only; safe from any thread.
#pragma once

#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"

// Pass-through arguments: attribute values holding a raw pointer of exactly the named type.
inline constexpr char ATTR_NAME_ATA_COMMAND[] = "ATTR_NAME_ATA_COMMAND";
inline constexpr char ATTR_NAME_ATA_REQUEST[] = "ATTR_NAME_ATA_REQUEST";
inline constexpr char ATTR_NAME_ATA_RESULT_REGISTERS[] = "ATTR_NAME_ATA_RESULT_REGISTERS";
inline constexpr char ATTR_NAME_BMIC_COMMAND[] = "ATTR_NAME_BMIC_COMMAND";
inline constexpr char ATTR_NAME_BMIC_REQUEST[] = "ATTR_NAME_BMIC_REQUEST";
inline constexpr char ATTR_NAME_SCSI_COMMAND[] = "ATTR_NAME_SCSI_COMMAND";
inline constexpr char ATTR_NAME_SCSI_REQUEST[] = "ATTR_NAME_SCSI_REQUEST";
inline constexpr char ATTR_NAME_SMP_COMMAND[] = "ATTR_NAME_SMP_COMMAND";
inline constexpr char ATTR_NAME_SMP_REQUEST[] = "ATTR_NAME_SMP_REQUEST";
inline constexpr char ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE";
inline constexpr char ATTR_VALUE_UNAVAILABLE_REASON_NOT_AN_ATA_DEVICE[] =
    "ATTR_VALUE_UNAVAILABLE_REASON_NOT_AN_ATA_DEVICE";
inline constexpr char ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE[] =
    "ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE";
inline constexpr char ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE[] =
    "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE";
inline constexpr char ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE[] =
    "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE";
