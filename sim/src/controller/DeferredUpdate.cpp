#include "sim/src/controller/DeferredUpdate.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ByteOrder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"
#include "sim/src/controller/StructureEncoder.h"
#include "sim/src/device/Devices.h"
#include "sim/src/device/ScsiDisk.h"

namespace sim {

namespace {

constexpr std::size_t kDeferredSegment = 32768;
constexpr std::uint32_t kProgramSignature = 0x436C4272;  // bytes 72 42 6C 43
constexpr std::size_t kRecordBytes = 40;
constexpr std::uint8_t kScsiRecord = 0x53;
constexpr std::uint8_t kControlRecord = 0x43;
constexpr std::uint32_t kQueueValue = 2;

// Where the program's blocks and fields lie, from the structure catalogue.
struct ProgramPlaces {
    std::size_t header = 0, headerSize = 0;
    std::size_t status = 0, statusSize = 0;
    std::size_t request = 0, requestSize = 0;
    // Header fields.
    std::size_t signature = 0, headerSizeField = 0, crc = 0, statusOffset = 0, statusSizeField = 0,
                statusCrc = 0, requestOffset = 0, requestSizeField = 0, requestCrc = 0,
                dataOffset = 0, dataSize = 0, dataCrc = 0;
    // Status fields (from the status block's start).
    std::size_t globalStatus = 0, statusWord = 0, updateDate = 0, updateTime = 0,
                instructionOffset = 0, camStatus = 0, senseKey = 0, asc = 0, ascq = 0;
    // Request fields (from the request's start).
    std::size_t instructionOff = 0, instructionCount = 0, instructionSize = 0;
};

std::size_t DdffPlace(const char* structure, const char* field) {
    const auto offset = StructureCatalogue::FieldOffset(structure, field);
    if (!offset) NoteEncodingFault();
    return static_cast<std::size_t>(offset.value_or(0));
}

std::size_t DdffSize(const char* structure) {
    const auto size = StructureCatalogue::StructureSize(structure);
    if (!size) NoteEncodingFault();
    return static_cast<std::size_t>(size.value_or(0));
}

const ProgramPlaces& Places() {
    static const ProgramPlaces places = [] {
        StructureCatalogue::RegisterAll();
        ProgramPlaces p;
        p.header = DdffPlace("PYROX_DDFF_FIXED", "DDFFHeader");
        p.status = DdffPlace("PYROX_DDFF_FIXED", "DDFFStatus");
        p.request = DdffPlace("PYROX_DDFF_FIXED", "DDFFRequest");
        p.headerSize = DdffSize("DDFF_HEADER");
        p.statusSize = DdffSize("DDFF_STATUS");
        p.requestSize = DdffSize("DDFF_REQUEST");
        const auto h = [](const char* f) { return DdffPlace("DDFF_HEADER", f); };
        p.signature = h("dwSignature");
        p.headerSizeField = h("dwHeaderSize");
        p.crc = h("dwCRC");
        p.statusOffset = h("dwStatusOffset");
        p.statusSizeField = h("dwStatusSize");
        p.statusCrc = h("dwStatusCRC");
        p.requestOffset = h("dwRequestOffset");
        p.requestSizeField = h("dwRequestSize");
        p.requestCrc = h("dwRequestCRC");
        p.dataOffset = h("dwDataOffset");
        p.dataSize = h("dwDataSize");
        p.dataCrc = h("dwDataCRC");
        const auto s = [](const char* f) { return DdffPlace("DDFF_STATUS", f); };
        p.globalStatus = s("dwGlobalStatus");
        p.statusWord = s("dwStatus");
        p.updateDate = s("dwUpdateDate");
        p.updateTime = s("dwUpdateTime");
        p.instructionOffset = s("dwInstructionOffset");
        p.camStatus = s("bCamStatus");
        p.senseKey = s("bSenseKey");
        p.asc = s("bASC");
        p.ascq = s("bASCQ");
        const auto r = [](const char* f) { return DdffPlace("DDFF_REQUEST", f); };
        p.instructionOff = r("dwInstructionOff");
        p.instructionCount = r("dwInstructionCount");
        p.instructionSize = r("dwInstructionSize");
        return p;
    }();
    return places;
}

std::uint32_t ProgramCrc(const std::vector<std::uint8_t>& program, std::size_t at,
                         std::size_t count) {
    uLong crc = crc32(0L, Z_NULL, 0);
    if (count != 0) crc = crc32(crc, program.data() + at, static_cast<uInt>(count));
    return static_cast<std::uint32_t>(crc);
}

// The drive a physical-drive command names, or null.
Drive* DeferredDrive(BmicCall& call) {
    return call.controller.DriveByIndex(call.DriveIndex());
}

// The record 27h answers: the status block and the request block as the program holds them.
std::vector<std::uint8_t> ProgramRecord(const std::vector<std::uint8_t>& program) {
    const ProgramPlaces& p = Places();
    std::vector<std::uint8_t> record(p.statusSize + p.requestSize, 0);
    if (program.size() >= p.request + p.requestSize) {
        std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(p.status), p.statusSize,
                    record.begin());
        std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(p.request), p.requestSize,
                    record.begin() + static_cast<std::ptrdiff_t>(p.statusSize));
    }
    return record;
}

// Whether the program is whole and unchanged: its fixed layout, its records and data inside it,
// and its four CRC-32s.
bool ProgramIsSound(const std::vector<std::uint8_t>& program) {
    const ProgramPlaces& p = Places();
    if (program.size() < p.request + p.requestSize) return false;
    const auto get = [&program](std::size_t at) { return Common::GetLe32(program, at); };
    if (get(p.header + p.signature) != kProgramSignature ||
        get(p.header + p.headerSizeField) != p.headerSize ||
        get(p.header + p.statusOffset) != p.status ||
        get(p.header + p.statusSizeField) != p.statusSize ||
        get(p.header + p.requestOffset) != p.request)
        return false;
    const std::uint64_t requestBytes = get(p.header + p.requestSizeField);
    const std::uint64_t count = get(p.request + p.instructionCount);
    if (get(p.request + p.instructionOff) != p.requestSize ||
        get(p.request + p.instructionSize) != kRecordBytes ||
        requestBytes != p.requestSize + count * kRecordBytes ||
        p.request + requestBytes > program.size())
        return false;
    const std::uint64_t dataAt = get(p.header + p.dataOffset);
    const std::uint64_t dataBytes = get(p.header + p.dataSize);
    if (dataBytes != 0 &&
        (dataAt < p.request + requestBytes || dataAt + dataBytes > program.size()))
        return false;
    const std::size_t crcFrom = p.header + p.crc + 4;
    return get(p.header + p.crc) ==
               ProgramCrc(program, crcFrom, p.header + p.headerSize - crcFrom) &&
           get(p.header + p.statusCrc) == ProgramCrc(program, p.status, p.statusSize) &&
           get(p.header + p.requestCrc) ==
               ProgramCrc(program, p.request, static_cast<std::size_t>(requestBytes)) &&
           get(p.header + p.dataCrc) ==
               ProgramCrc(program, static_cast<std::size_t>(dataBytes != 0 ? dataAt : 0),
                          static_cast<std::size_t>(dataBytes));
}

// Runs one SCSI record against the drive, retried as the record asks; the last answer.
Exchange RunScsiRecord(Drive& drive, const std::vector<std::uint8_t>& program, std::size_t at,
                       std::size_t dataAt, std::size_t dataEnd) {
    const std::uint32_t parameterFlags = Common::GetLe32(program, at + 4);
    const std::uint32_t offset = Common::GetLe32(program, at + 8);
    const std::uint32_t length = Common::GetLe32(program, at + 12);
    const std::uint16_t repeat = Common::GetLe16(program, at + 16);
    const std::size_t cdbLength = std::min<std::size_t>(program[at + 23], 16);
    Exchange x;
    for (unsigned attempt = 0; attempt < std::max<unsigned>(1, repeat); ++attempt) {
        x = Exchange();
        x.cdb.assign(program.begin() + static_cast<std::ptrdiff_t>(at + 24),
                     program.begin() + static_cast<std::ptrdiff_t>(at + 24 + cdbLength));
        if ((parameterFlags & 0x4) != 0 && length != 0) {
            // Data out of the program's data area; a piece outside it is the program's fault.
            if (std::uint64_t{dataAt} + offset + length > dataEnd) {
                x.InvalidField();
                return x;
            }
            x.direction = DataDirection::Out;
            x.dataOut.assign(
                program.begin() + static_cast<std::ptrdiff_t>(dataAt + offset),
                program.begin() + static_cast<std::ptrdiff_t>(dataAt + offset + length));
        } else if (length != 0) {
            x.direction = DataDirection::In;
            x.room = length;
        }
        ExecuteDisk(DriveProfile(drive), &drive.media, x);
        if (x.scsiStatus == kStatusGood) break;
    }
    return x;
}

// Runs a queued program against its drive and leaves the outcome in its record.
void RunProgram(Drive& drive) {
    const ProgramPlaces& p = Places();
    std::vector<std::uint8_t>& program = drive.deferred.program;
    std::vector<std::uint8_t> status(p.statusSize, 0);
    if (program.size() >= p.status + p.statusSize)
        std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(p.status), p.statusSize,
                    status.begin());
    std::uint32_t outcome = kDeferredDone;
    if (!ProgramIsSound(program)) {
        outcome = kDeferredFailed;
        Common::PutLe32(status, p.globalStatus, kDeferredProgramRejected);
    } else {
        const std::size_t first = p.request + p.requestSize;
        const std::uint32_t count = Common::GetLe32(program, p.request + p.instructionCount);
        const std::uint32_t dataBytes = Common::GetLe32(program, p.header + p.dataSize);
        const std::size_t dataAt =
            dataBytes != 0 ? Common::GetLe32(program, p.header + p.dataOffset) : program.size();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = first + std::size_t{i} * kRecordBytes;
            const std::uint8_t tag = program[at];
            if (tag == kControlRecord) {
                // A pause takes no simulated time; a bus device reset drops waiting sense.
                if (program[at + 24] == 2) drive.pendingSense.clear();
                continue;
            }
            Exchange x;
            if (tag == kScsiRecord)
                x = RunScsiRecord(drive, program, at, dataAt, dataAt + dataBytes);
            else
                x.InvalidField();
            const bool tolerated =
                tag == kScsiRecord && (Common::GetLe16(program, at + 2) & 1) != 0;
            if (x.scsiStatus == kStatusGood || tolerated) continue;
            outcome = kDeferredFailed;
            Common::PutLe32(status, p.globalStatus, kDeferredInstructionFailed);
            Common::PutLe32(status, p.instructionOffset, i);
            status[p.camStatus] = x.scsiStatus;
            if (x.sense.size() >= 14) {
                status[p.senseKey] = x.sense[2] & 0x0F;
                status[p.asc] = x.sense[12];
                status[p.ascq] = x.sense[13];
            }
            break;
        }
    }
    const std::tm now = Platform::Services::GetClock().LocalTime();
    Common::PutLe32(status, p.statusWord, outcome);
    Common::PutLe32(status, p.updateDate,
                    static_cast<std::uint32_t>(now.tm_year + 1900) << 16 |
                        static_cast<std::uint32_t>(now.tm_mon + 1) << 8 |
                        static_cast<std::uint32_t>(now.tm_mday));
    Common::PutLe32(status, p.updateTime,
                    static_cast<std::uint32_t>(now.tm_hour) << 16 |
                        static_cast<std::uint32_t>(now.tm_min) << 8 |
                        static_cast<std::uint32_t>(now.tm_sec));
    std::vector<std::uint8_t> record = ProgramRecord(program);
    std::copy(status.begin(), status.end(), record.begin());
    drive.deferred = DeferredUpdate();
    drive.deferred.record = std::move(record);
}

}  // namespace

void WriteDeferredUpdate(BmicCall& call) {
    Drive* drive = DeferredDrive(call);
    const auto count = static_cast<std::uint8_t>(call.parameter >> 16);
    const auto number = static_cast<std::uint8_t>(call.parameter >> 8);
    if (!drive || count == 0 || number == 0 || number > count ||
        call.exchange.dataOut.size() != kDeferredSegment)
        return call.exchange.InvalidField();
    DeferredUpdate& update = drive->deferred;
    if (number == 1) {
        // A new program replaces one sent or queued before.
        update.program.clear();
        update.segments = count;
        update.received = 0;
        update.queued = false;
    } else if (count != update.segments || number != update.received + 1) {
        return call.exchange.InvalidField();
    }
    update.program.insert(update.program.end(), call.exchange.dataOut.begin(),
                          call.exchange.dataOut.end());
    update.received = number;
}

void SetDeferredUpdateStatus(BmicCall& call) {
    Drive* drive = DeferredDrive(call);
    if (!drive || call.exchange.dataOut.size() < 4 ||
        Common::GetLe32(call.exchange.dataOut, 0) != kQueueValue)
        return call.exchange.InvalidField();
    DeferredUpdate& update = drive->deferred;
    if (update.segments == 0 || update.received != update.segments)
        return call.exchange.InvalidField();
    update.queued = true;
    update.record = ProgramRecord(update.program);
}

void SenseDeferredUpdateStatus(BmicCall& call) {
    if (const Drive* drive = DeferredDrive(call); drive && !drive->deferred.record.empty()) {
        call.exchange.dataIn = drive->deferred.record;
        return;
    }
    Encoder e("SENSE_DEFERRED_UPDATE_STATUS");
    e.ElementNum("DDFFStatus", 0, "dwFixedSize", 44);
    e.ElementNum("DDFFStatus", 0, "dwGlobalStatus", 0);  // no deferred update pending
    e.ElementChars("DDFFStatus", 0, "sOldRomVersion", call.controller.firmware, ' ');
    e.ElementNum("DDFFREquest", 0, "dwFixedSize", 112);
    call.exchange.dataIn = std::move(e.Bytes());
}

void RunDeferredUpdates(Controller& controller) {
    for (const auto& drive : controller.drives)
        if (drive && drive->deferred.queued) RunProgram(*drive);
}

}  // namespace sim
