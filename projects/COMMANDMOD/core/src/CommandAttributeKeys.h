// Attribute keys and status texts that the command layer writes into operation results: the
// transport status of a command that did not reach its device, the five SCSI figures of one that
// the device refused, and the communication-error status. Each constant's text is its own name.
// Constants only; safe from any thread.
#pragma once

inline constexpr char ATTR_NAME_LOW_LEVEL_STATUS[] = "ATTR_NAME_LOW_LEVEL_STATUS";
inline constexpr char ATTR_NAME_SCSI_COMMAND_STATUS[] = "ATTR_NAME_SCSI_COMMAND_STATUS";
inline constexpr char ATTR_NAME_SCSI_STATUS[] = "ATTR_NAME_SCSI_STATUS";
inline constexpr char ATTR_NAME_SCSI_SENSE_KEY[] = "ATTR_NAME_SCSI_SENSE_KEY";
inline constexpr char ATTR_NAME_SCSI_ASC[] = "ATTR_NAME_SCSI_ASC";
inline constexpr char ATTR_NAME_SCSI_ASCQ[] = "ATTR_NAME_SCSI_ASCQ";
inline constexpr char ATTR_VALUE_STATUS_COMMUNICATION_ERROR[] =
    "ATTR_VALUE_STATUS_COMMUNICATION_ERROR";
