// The class, subclass and summary texts of controller events.

#include <mutex>

#include "LIBKVTSDL/src/ris/RISEvents.h"

namespace KVTSDL_PRIVATE {

// Holds the three lookup tables behind the event texts and the constant rows they are filled from.
// One nested row supplies both a subclass text and the summary texts under it, so
// FillEventTextTables spreads it over two maps, while the class texts have a list of their own.
// The keys are packed from the numeric codes in the same way as in DecodeRISEvent, and a change on
// one side needs the same change on the other. BuildEventTextTables is the entry point and has to
// run before the first lookup.
Common::map<std::uint16_t, std::string> EventClassTexts;
Common::map<std::uint32_t, std::string> EventSubclassTexts;
Common::map<std::uint64_t, std::string> EventDetailTexts;

namespace {

// One subclass with its texts. The pointers refer to string literals; the maps store them as
// std::string when they are filled.
struct EventSubclassRow {
    std::uint16_t eventClass;
    // Has to stay below 256, because the detail key keeps it in a single byte below the class. The
    // rows here use 0 to 9.
    std::uint16_t subclass;
    const char* text;
    // Summary texts by detail code; a null text ends the list.
    struct Summary {
        std::uint16_t detail;
        // Entries not written in a row are zero-initialised, so their text is null and the list
        // ends by itself. The longest list, "SAS Link", has 12 entries and leaves one for that end
        // mark; a longer list needs a larger array.
        const char* text;
    } summaries[13];
};

// Detail codes are written out and need not be consecutive: "Storage Box or Cabling" goes from 5
// to 8, and "Path Mode Change" from 1 to 80. A row with an empty list, such as "Cables", has a
// subclass text but no summaries, so its events decode with an empty summary. A detail code that
// is not listed gives the same result.
const EventSubclassRow kEventSubclassRows[] = {
    {0,
     0,
     "Status",
     {{0, "No events."}, {1, "Disabled."}, {2, "Event timeout. No events to report."}}},
    {0, 1, "Error", {{0, "Queue overflow"}}},
    {1, 0, "Physical Drive Change", {{0, "Removed."}, {1, "Inserted."}, {2, "Table overflow."}}},
    {1, 1, "Power Supply", {{0, "Removed."}, {1, "Inserted."}}},
    {1, 2, "Fan", {{0, "Removed."}, {1, "Inserted."}}},
    {1, 3, "UPS Status", {{0, "Removed."}, {1, "Connected."}}},
    {1, 4, "Redundant Ctlr", {{0, "Removed."}, {1, "Inserted."}}},
    {1, 5, "Non Disk", {{0, "Removed."}, {1, "Inserted."}}},
    {1,
     6,
     "Storage Box or Cabling",
     {{0, "Removed."},
      {1, "Inserted."},
      {2, "IO module removed."},
      {3, "IO module added."},
      {4, "Storage repaired."},
      {5, "IO module repaired."},
      {8, "Controller removed."},
      {9, "Controller inserted."}}},
    {1, 7, "Path Change", {{0, "Path removed."}}},
    {1, 8, "Battery Removed", {{0, "Removed."}, {1, "Inserted."}}},
    {2, 0, "Cables", {}},
    {2, 1, "Memory", {}},
    {2, 2, "Fan", {{0, "Fan failed."}, {1, "Fan degraded."}, {2, "Fan OK."}}},
    {2, 3, "VRM", {{0, "VRM Removed."}, {1, "VRM Inserted."}, {2, "VRM Failed."}, {3, "VRM OK."}}},
    {2,
     4,
     "Cache Module",
     {{0, "Disabled."},
      {1, "Enabled."},
      {2, "Missing."},
      {3, "Failed."},
      {4, "Cache missing."},
      {5, "Cache Module memory missing."}}},
    {2, 5, "SCSI Bus", {{0, "SCSI bus speed downshift."}}},
    {2,
     6,
     "SAS Link",
     {{0, "Errors exceeded."},
      {1, "Ctlr to external box."},
      {2, "Ctlr to internal device."},
      {3, "Ctlr to on board expander."},
      {4, "Expander to external box."},
      {5, "Expander to internal device."},
      {6, "Box to box."},
      {7, "Box to bay."},
      {8, "Ctlr to switch expander phy errors exceeded."},
      {9, "Switch expander to box."},
      {10, "Expander link down."},
      {11, "Expander link up."}}},
    {2, 7, "Redundant Cabling", {{0, "Unsupported redundant cabling configuration."}}},
    {2, 8, "Host Errors", {{0, "Excess PCI-E Errors."}}},
    {2,
     9,
     "SCSI Enclosure Processor (SEP) Events",
     {{0, "Enclosure IO management module operational."},
      {1, "Enclosure IO management module failed."},
      {2, "Enclosure IO management box failed."}}},
    {3, 0, "Temperature", {{0, "Temp limit."}, {1, "Temp warning."}, {2, "Temp OK."}}},
    {3, 1, "Power Supply", {{0, "PS error."}, {2, "PS OK."}}},
    {3, 2, "Chassis", {{0, "Door open."}, {2, "Door closed."}}},
    {3, 3, "AC Power", {{0, "AC failure."}, {1, "Battery low."}}},
    {3, 4, "Controller Temperature", {{0, "Temp limit."}, {1, "Temp warning."}, {2, "Temp OK."}}},
    {4,
     0,
     "Drive State",
     {{0, "Drive failed."},
      {1, "Predictive failure."},
      {2, "Drive offline."},
      {3, "Drive online."},
      {4, "Drive at 0 percent usage left."}}},
    {4,
     1,
     "Informational",
     {{0, "Error log update occurred."},
      {1, "FW update recommended."},
      {2, "Drive not supported."},
      {3, "Usage threshold exceeded."}}},
    {4, 2, "Physical Drive Vexlock Authentication", {{0, "Authentication failed."}}},
    {5,
     0,
     "Status",
     {{0, "State change."},
      {1, "Media replaced."},
      {2, "Rebuild aborted due to read error."},
      {3, "Rebuild aborted due to write error."},
      {4, "Rebuild completed with errors."}}},
    {5, 1, "Error", {{0, "IO fatal error."}, {1, "Read error during rebuild."}}},
    {5,
     2,
     "Surface Analysis",
     {{0, "Initialization complete."},
      {1, "Uncorrectable read error."},
      {2, "Uncorrectable error condition has ended."},
      {3, "Inconsistent data. Note: not valid for RAID 1, 1+0 volumes."},
      {4,
       "Inconsistent stripe in RAID6 volume has been repaired.Note: not valid for RAID 1, 1+0 "
       "volumes."},
      {5,
       "Inconsistent stripe in RAID4/5/6/40/50/60 volume has been repaired. Note: not valid for "
       "RAID 1, 1+0 volumes."},
      {6, "Parity initialization forced complete."},
      {7, "Surface Analysis pass information."}}},
    {5,
     3,
     "Snapshot Unit",
     {{0, "Unit created."},
      {1, "Unit failed."},
      {2, "Unit promoted."},
      {3, "Unit detached."},
      {4, "Unit deleted."},
      {5, "Possible corruption."},
      {6, "Snapshot disabled."},
      {7, "Performing restore."},
      {8, "Restore started."},
      {9, "Restore aborted."}}},
    {5,
     4,
     "Snapshot Resource Unit",
     {{0, "Unit OK."},
      {1, "Unit failed."},
      {2, "Approaching limit."},
      {3, "Unit deleted."},
      {4, "Limit reached."}}},
    {6, 0, "Status", {{0, "Status change."}}},
    {7, 0, "Init State", {{0, "CHIM init state: failed."}}},
    {7, 1, "PAC State", {{0, "CHIM PAC state: failed."}}},
    {7, 2, "PAC Target", {{0, "PAC target removed."}, {1, "PAC target inserted."}}},
    {8,
     0,
     "Path Mode Change",
     {{0, "Path active."},
      {1, "Path standby."},
      {80, "Path preferred active."},
      {81, "Path preferred standby."}}},
    {8,
     1,
     "Path Status Change",
     {{0, "Path status OK."}, {1, "Path status Failed."}, {2, "Path status Degraded."}}},
    {8, 2, "HW Error", {{0, "FC parity error."}}},
    {8, 3, "Logical Drive", {{0, "New logical device."}, {1, "Logical device gone."}}},
    {11, 0, "Data Available", {}},
    {11, 1, "No Data", {}},
    {12, 0, "FW Lockup", {}},
    {13, 0, "Firmware", {{0, "Firmware Flashed"}}},
};

// There is no row for class 10, so its events get an empty class text. Class 9 has a name here but
// no subclass rows, so its events show only the class.
const Common::pair<std::uint16_t, const char*> kEventClassRows[] = {
    {0, "Event Notifier"},       {1, "Hot Plug"},      {2, "Hardware"},       {3, "Environment"},
    {4, "Physical Drive"},       {5, "Logical Drive"}, {6, "Redundant Ctrl"}, {7, "Chim Adapter"},
    {8, "FC HBA/CISS"},          {9, "LLPI"},          {11, "Serial Output"}, {12, "FW Errors"},
    {13, "Controller Firmware"},
};

// Inserts into the shared maps without a lock of its own and relies on BuildEventTextTables to run
// it once.
void FillEventTextTables() {
    for (const auto& row : kEventClassRows) EventClassTexts.Insert(row.first, row.second);
    for (const EventSubclassRow& row : kEventSubclassRows) {
        // The class goes into the upper 16 bits and the subclass into the lower 16: class 4,
        // subclass 1 gives 0x40001, the key of "Informational".
        EventSubclassTexts.Insert(std::uint32_t{row.eventClass} * 65536U + row.subclass, row.text);
        // The detail key shifts the class by 8 bits only, unlike the subclass key above. The
        // detail code is then added below: class 5, subclass 2 gives the base 0x502, and detail 6
        // makes it 0x5020006. The first factor is widened to 64 bits before the multiplications,
        // so a large class code cannot overflow.
        const std::uint64_t base = (std::uint64_t{row.eventClass} * 256U) | row.subclass;
        for (const auto& summary : row.summaries) {
            // A null text is the end mark; going on would try to build a string from a null
            // pointer.
            if (summary.text == nullptr) break;
            EventDetailTexts.Insert((base * 65536U) | summary.detail, summary.text);
        }
    }
}

}  // namespace

void BuildEventTextTables() {
    // Filled once per process: an exporter built while another thread decodes must not rewrite
    // the tables under its lookups.
    static std::once_flag filled;
    // A thread that arrives during the fill waits here until it is done, so nobody returns to
    // half-filled tables. If the fill throws, the flag stays unset and the next call runs it
    // again.
    std::call_once(filled, FillEventTextTables);
}

}  // namespace KVTSDL_PRIVATE
