#include "sim/src/CommandLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "COMMON/src/ReuseCheck.h"
#include "platform/src/IoControlCodes.h"

namespace sim {

namespace {

bool ScsiWrites(std::uint8_t op) {
    switch (op) {
        case 0x04:  // FORMAT UNIT
        case 0x07:  // REASSIGN BLOCKS
        case 0x0A:  // WRITE (6)
        case 0x15:  // MODE SELECT (6)
        case 0x1D:  // SEND DIAGNOSTIC
        case 0x27:  // vendor write (an enclosure processor's configuration mode)
        case 0x2A:  // WRITE (10)
        case 0x2E:  // WRITE AND VERIFY (10)
        case 0x3B:  // WRITE BUFFER
        case 0x41:  // WRITE SAME (10)
        case 0x42:  // UNMAP
        case 0x48:  // SANITIZE
        case 0x55:  // MODE SELECT (10)
        case 0x8A:  // WRITE (16)
        case 0x8E:  // WRITE AND VERIFY (16)
        case 0x93:  // WRITE SAME (16)
        case 0xA4:  // MAINTENANCE OUT
        case 0xAA:  // WRITE (12)
        case 0xB5:  // SECURITY PROTOCOL OUT
            return true;
        default:
            return false;
    }
}

bool AtaWrites(std::uint8_t command) {
    switch (command) {
        case 0x06:  // DATA SET MANAGEMENT
        case 0x30:
        case 0x31:
        case 0x34:
        case 0x35:
        case 0x3D:
        case 0x3F:  // writes
        case 0x37:  // SET MAX ADDRESS EXT
        case 0x92:
        case 0x93:  // DOWNLOAD MICROCODE
        case 0xB4:  // SANITIZE
        case 0xC5:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCE:  // writes
        case 0xEF:  // SET FEATURES
        case 0xF1:
        case 0xF2:
        case 0xF3:
        case 0xF4:
        case 0xF6:  // security
        case 0xF9:  // SET MAX
        case 0x5E:
        case 0x5F:  // TRUSTED SEND
            return true;
        default:
            return false;
    }
}

std::string Hex(std::uint32_t v, int width = 2) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*Xh", width, v);
    return buf;
}

// Copies of the records after the mark that keep accepts, oldest first. Sequence numbers grow
// along the log, so the first record after the mark is found by bisection, and a record is copied
// only when it is kept: tests and benchmarks ask for a few writes among thousands of reads.
template <class Keep>
std::vector<CommandRecord> Select(const std::deque<CommandRecord>& records, std::uint64_t mark,
                                  Keep keep) {
    std::vector<CommandRecord> out;
    const auto first = std::partition_point(
        records.begin(), records.end(), [&](const CommandRecord& r) { return r.sequence <= mark; });
    for (auto it = first; it != records.end(); ++it) {
        if (keep(*it)) out.push_back(*it);
    }
    return out;
}

}  // namespace

const std::string& SharedText::str() const {
    static const std::string kNone;
    return text_ ? *text_ : kNone;
}

const char* TransportName(Transport t) {
    switch (t) {
        case Transport::Ciss:
            return "ciss";
        case Transport::CsmiSsp:
            return "csmi-ssp";
        case Transport::CsmiSmp:
            return "csmi-smp";
        case Transport::CsmiQuery:
            return "csmi-query";
        case Transport::CsmiActivity:
            return "csmi-activity";
        case Transport::SisScsi:
            return "sis-scsi";
        case Transport::SisWrapped:
            return "sis-wrapped";
        case Transport::SisAdapter:
            return "sis-adapter";
        case Transport::ScsiDirect:
            return "scsi-direct";
        case Transport::AtaDirect:
            return "ata-direct";
        case Transport::Nvme:
            return "nvme";
        case Transport::Rescan:
            return "rescan";
        case Transport::Storage:
            return "storage";
        case Transport::Other:
            return "other";
    }
    return "other";
}

bool CommandRecord::ChangesState() const {
    // The debug-log read (77h) with index 2 in the unit's high byte clears the log.
    // An SMP request wrapped in a BMIC 68h write changes state only when its function configures.
    if (bmicOpcode && *bmicOpcode == 0x68 && smpFunction) return *smpFunction >= 0x80;
    // The CSMI link-error request wrapped in 68h (code 16h) only reads the counters.
    if (bmicOpcode && *bmicOpcode == 0x68 && bmicWrite && bmicParameter == 0x16) return false;
    if (bmicOpcode) return bmicWrite || (*bmicOpcode == 0x77 && (bmicUnit >> 8) == 2);
    if (transport == Transport::CsmiActivity) return true;
    if (smpFunction) return *smpFunction >= 0x80;  // SMP functions 80h and up configure
    if (nvmeOpcode) {
        const std::uint8_t op = *nvmeOpcode;
        return (op & 0x03) == 0x01 || op == 0x80 || op == 0x84 || op == 0x10 || op == 0x0D ||
               op == 0x15 || op == 0x09;
    }
    // SANITIZE STATUS EXT (B4h, features 00h) only reads, unless count bit 0 clears a failure.
    if (ataCommand && *ataCommand == 0xB4 && ataFeatures == 0x00 && (ataCount & 0x01) == 0)
        return false;
    if (ataCommand) return AtaWrites(*ataCommand);
    if (transport == Transport::SisAdapter &&
        controlCode == Platform::MiniportCode::kOstapiResetController)
        return true;  // controller reset
    if (!cdb.empty()) {
        if (cdb[0] == 0x85 && cdb.size() >= 15) {
            // ATA PASS-THROUGH (16): by the ATA command, or a data-out protocol.
            const std::uint8_t protocol = (cdb[1] >> 1) & 0x0F;
            return AtaWrites(cdb[14]) || protocol == 5 || protocol == 7 || protocol == 11;
        }
        return ScsiWrites(cdb[0]);
    }
    return false;
}

std::string CommandRecord::Describe() const {
    std::string s("#");
    s.append(std::to_string(sequence));
    s.append(" ").append(adapter.empty() ? "-" : adapter);
    s.append(" ").append(device.empty() ? "-" : device);
    s.append(" ").append(TransportName(transport));
    if (bmicOpcode) {
        s.append(" BMIC ").append(bmicWrite ? "27h" : "26h");
        s.append(" op ").append(Hex(*bmicOpcode));
        s.append(" param ").append(Hex(bmicParameter, 8));
        s.append(" unit ").append(std::to_string(bmicUnit));
    } else if (!cdb.empty()) {
        s.append(" CDB");
        for (const std::uint8_t b : cdb) s.append(" ").append(Hex(b), 0, 2);
    }
    if (ataCommand) s += " ATA " + Hex(*ataCommand);
    if (nvmeOpcode) s += " NVMe " + Hex(*nvmeOpcode);
    if (smpFunction) s += " SMP " + Hex(*smpFunction);
    s += " len " + std::to_string(length);
    if (error) s += " error " + std::to_string(error);
    if (scsiStatus) s += " status " + Hex(scsiStatus);
    if (commandStatus) s += " cmdstatus " + std::to_string(commandStatus);
    if (!fault.empty()) s += " fault " + fault;
    return s;
}

CommandLog::~CommandLog() {
    if (file_ >= 0) ::close(file_);
}

bool CommandLog::AppendToFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    if (file_ >= 0) ::close(file_);
    file_ = fd;
    return true;
}

std::uint64_t CommandLog::Add(CommandRecord&& record) {
    record.verifying = Common::Reuse::InFreshRead();
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    record.sequence = next_++;
    if (file_ >= 0) {
        // One write per line: O_APPEND keeps lines whole when several processes share the file.
        // The mark is the log's own judgement of the command, so a watcher outside the process
        // needs no copy of the rule.
        const std::string line =
            record.Describe() + (record.ChangesState() ? kChangesStateMark : "") + "\n";
        ssize_t n;
        do {
            n = ::write(file_, line.data(), line.size());
        } while (n < 0 && errno == EINTR);
    }
    records_.push_back(std::move(record));
    ++count_;
    const std::uint64_t sequence = records_.back().sequence;
    DropBeyondCapacity();
    return sequence;
}

void CommandLog::DropBeyondCapacity() {
    while (records_.size() > capacity_) records_.pop_front();
}

std::uint64_t CommandLog::Count() const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return count_;
}

void CommandLog::SetCapacity(std::size_t capacity) {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    capacity_ = capacity > 0 ? capacity : 1;
    DropBeyondCapacity();
}

std::size_t CommandLog::Capacity() const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return capacity_;
}

void CommandLog::Complete(std::uint64_t sequence, std::uint32_t error, std::uint8_t scsiStatus,
                          std::uint16_t commandStatus) {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->sequence == sequence) {
            it->error = error;
            it->scsiStatus = scsiStatus;
            it->commandStatus = commandStatus;
            return;
        }
    }
}

std::vector<CommandRecord> CommandLog::Records() const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return std::vector<CommandRecord>(records_.begin(), records_.end());
}

std::vector<CommandRecord> CommandLog::Since(std::uint64_t mark) const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return Select(records_, mark, [](const CommandRecord&) { return true; });
}

std::uint64_t CommandLog::Mark() const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return next_ - 1;
}

std::vector<CommandRecord> CommandLog::StateChangesSince(std::uint64_t mark) const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return Select(records_, mark, [](const CommandRecord& r) { return r.ChangesState(); });
}

std::vector<CommandRecord> CommandLog::BmicSince(std::uint8_t opcode, std::uint64_t mark) const {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    return Select(records_, mark, [&](const CommandRecord& r) { return r.bmicOpcode == opcode; });
}

void CommandLog::Clear() {
    std::lock_guard<Common::Synchronization::HardwareLeafMutex> lock(mutex_);
    records_.clear();
    count_ = 0;
}

}  // namespace sim
