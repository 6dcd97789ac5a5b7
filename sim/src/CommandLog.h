// The simulator's command log: every I/O control the machine received, decoded — the node path,
// the adapter and device it reached, the transport, the CDB (for BMIC also opcode, parameter,
// unit and direction), the data length and the outcome (Windows error, SCSI status, controller
// command status, the fault injected). Tests read it to check what was sent and that a read pass
// sent nothing that changes state (`ChangesState`).
//
// The log keeps the latest Capacity() records (a ring: a long-running process does not grow with
// its traffic), while Count() and the sequence numbers go on counting every record.
//
// Thread-safety: all members may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "sim/src/device/Exchange.h"

namespace sim {

enum class Transport : std::uint8_t {
    Ciss,          // controller pass-through packet ("ZKTCISS")
    CsmiSsp,       // CSMI SSP pass-through
    CsmiSmp,       // CSMI SMP pass-through
    CsmiQuery,     // CSMI driver, status, configuration and phy queries
    CsmiActivity,  // CSMI pause / resume background activity
    SisScsi,       // SIS SCSI request block to the management device
    SisWrapped,    // SIS: a command wrapped in a BMIC 68h write
    SisAdapter,    // SIS preliminary query, adapter request block, reset
    ScsiDirect,    // IOCTL_SCSI_PASS_THROUGH_DIRECT
    AtaDirect,     // IOCTL_ATA_PASS_THROUGH_DIRECT
    Nvme,          // NVMe miniport pass-through
    Rescan,        // IOCTL_SCSI_RESCAN_BUS
    Storage,       // disk and volume queries: properties, number, geometry, length, layout, extents
    Other,         // anything else (answered with an error)
};

const char* TransportName(Transport t);

// A text that many records hold alike (the path of the node every command on a handle names),
// shared with its owner rather than copied into each.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    // Empty when there is none.
    const std::string& str() const;
    bool empty() const { return str().empty(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }

private:
    std::shared_ptr<const std::string> text_;
};

struct CommandRecord {
    std::uint64_t sequence = 0;
    SharedText path;      // the node the handle was opened on
    std::string adapter;  // adapter id, empty when none was reached
    std::string device;   // "controller", "ld 3", "drive 1I:1:2", "sep 1I:1", "phy 2", "ns 1", ...
    Transport transport = Transport::Other;
    std::uint32_t ioctl = 0;
    std::uint32_t controlCode = 0;  // SRB_IO_CONTROL control code (miniport requests)
    std::vector<std::uint8_t> cdb;  // the (inner) CDB; ATA direct: the task file; NVMe: the entry
    std::optional<std::uint8_t> bmicOpcode;
    bool bmicWrite = false;  // CDB byte 0 was 27h
    std::uint32_t bmicParameter = 0;
    std::uint16_t bmicUnit = 0;      // CDB byte 1 | byte 9 << 8
    std::uint32_t bmicTransfer = 0;  // CDB bytes 7-8
    std::optional<std::uint8_t> ataCommand;
    std::uint8_t ataFeatures = 0;  // features (7:0) of an ATA command
    std::uint8_t ataCount = 0;     // count (7:0) of an ATA command
    std::optional<std::uint8_t> nvmeOpcode;
    std::optional<std::uint8_t> smpFunction;
    DataDirection direction = DataDirection::None;
    std::uint32_t length = 0;  // data bytes of the request
    // Outcome.
    std::uint32_t error = 0;  // Windows error of a failed I/O control
    std::uint8_t scsiStatus = 0;
    std::uint16_t commandStatus = 0;
    std::string fault;  // the injected fault, empty when none
    // Sent by the verify mode's own read (Common::Reuse::FreshRead), which planted faults neither
    // count nor hit: what the process sends without the mode is every record without it.
    bool verifying = false;

    // True for a command that changes the device or its configuration: a BMIC write, a SCSI write,
    // format, mode select, write buffer and the like, an ATA or NVMe command that writes, a CSMI
    // pause/resume, an SMP phy control, a controller reset.
    bool ChangesState() const;
    // One line for failure messages: "#12 ctl1 controller ciss BMIC 27h op 51h unit 2 len 1024".
    std::string Describe() const;
};

class CommandLog {
public:
    static constexpr std::size_t kDefaultCapacity = 65536;
    // What a process serving a page keeps (Install): it lives long and nothing in it reads far back
    // (an outside watcher has the file, AppendToFile).
    static constexpr std::size_t kServingCapacity = 1024;

    CommandLog() = default;
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // The end of a file line whose command changes state (ChangesState()).
    static constexpr const char* kChangesStateMark = " changes-state";

    // From now on also appends each record as it is added, one Describe() line (without the
    // outcome of a later Complete) ended by kChangesStateMark when the command changes state, to
    // the file (created 0600 when missing, never through a symbolic link), for tests that watch a
    // process from outside. False when it cannot be opened.
    bool AppendToFile(const std::string& path);
    // Appends a record (its sequence number is set here) and returns the number.
    std::uint64_t Add(CommandRecord&& record);
    std::uint64_t Add(const CommandRecord& record) { return Add(CommandRecord(record)); }
    // Updates the outcome of a record added before.
    void Complete(std::uint64_t sequence, std::uint32_t error, std::uint8_t scsiStatus,
                  std::uint16_t commandStatus);
    // All records kept, oldest first.
    std::vector<CommandRecord> Records() const;
    // Records after the mark (a sequence number from Mark()).
    std::vector<CommandRecord> Since(std::uint64_t mark) const;
    // The sequence number of the last record (0 when empty).
    std::uint64_t Mark() const;
    // Records that change state, after the mark.
    std::vector<CommandRecord> StateChangesSince(std::uint64_t mark = 0) const;
    // Forgets all records (numbering goes on) and restarts Count().
    void Clear();
    // Records added since the log was made or last cleared, those the ring dropped included.
    std::uint64_t Count() const;
    // The most records kept (at least 1); lowering it drops the oldest at once.
    void SetCapacity(std::size_t capacity);
    std::size_t Capacity() const;
    // Records that reached a BMIC opcode, after the mark.
    std::vector<CommandRecord> BmicSince(std::uint8_t opcode, std::uint64_t mark = 0) const;

private:
    void DropBeyondCapacity();

    mutable Common::Synchronization::HardwareLeafMutex mutex_;
    std::deque<CommandRecord> records_;
    std::size_t capacity_ = kDefaultCapacity;
    std::uint64_t next_ = 1;
    std::uint64_t count_ = 0;
    int file_ = -1;
};

}  // namespace sim
