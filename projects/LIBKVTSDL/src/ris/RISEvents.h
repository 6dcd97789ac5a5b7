// Decoding of a controller's stored event ring (the RIS data area image).
//
// The image is the 163840-byte area rebuilt from a report's hex dump. The serial number sits at
// 4192, the event count at 8224, the oldest slot at 8226 and a ring of 128 44-byte big-endian
// records at 8228. Each record decodes into a time stamp and class, subclass, summary and detail
// texts; the first three come from process-wide tables filled once (BuildEventTextTables).
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTSDL_PRIVATE {

struct RISEvent {
    std::int32_t index = 0;
    std::string timestamp;
    std::string eventClass;
    std::string subclass;
    std::string summary;
    std::string detail;
};

struct RISArea {
    Common::map<std::string, std::string> pairs;
    Common::list<RISEvent> events;
};

inline constexpr std::size_t kRISImageSize = 163840;
inline constexpr std::size_t kRISSerialOffset = 0x1060;
inline constexpr std::size_t kRISEventCountOffset = 0x2020;
inline constexpr std::size_t kRISOldestSlotOffset = 0x2022;
inline constexpr std::size_t kRISEventRingOffset = 0x2024;
inline constexpr std::size_t kRISEventSlots = 128;
inline constexpr std::size_t kRISEventRecordSize = 44;

// The three text tables, keyed as the records carry their codes.
extern Common::map<std::uint16_t, std::string> EventClassTexts;
extern Common::map<std::uint32_t, std::string> EventSubclassTexts;
extern Common::map<std::uint64_t, std::string> EventDetailTexts;

// Fills the three tables. Safe to call from any thread and any number of times: the rows are
// inserted once per process, before the first caller returns.
void BuildEventTextTables();

std::string LogicalDriveStateText(unsigned char state);
std::string SpareStatusText(unsigned char status);

// Decodes one 44-byte record.
void DecodeRISEvent(const unsigned char* record, std::string& timestamp, std::string& eventClass,
                    std::string& subclass, std::string& summary, std::string& detail);

// Reads the serial number and the event ring of an image; bytes past image.size() read as zero,
// so a short image yields what it holds and nothing outside it is touched.
bool ReadRISEventLog(const std::string& image, Common::list<RISEvent>& events,
                     std::string& serialNumber);

}  // namespace KVTSDL_PRIVATE
