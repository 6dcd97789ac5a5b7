// SCSI and ATA pass-through direct on the disks the operating system shows: the CDB or ATA task
// file, the caller's data buffer, sense inside the caller's structure; only ATA devices take ATA
// commands.

#include <algorithm>
#include <cstring>

#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Devices.h"
#include "sim/src/transport/Transports.h"

namespace sim {

namespace L = Platform::Layout;

using transport::FillScsi;
using transport::PutSense;

// Serves a SCSI pass-through whose data lies in the caller's own buffer, reached by pointer, while
// the structure and the sense are in the packet. The command runs against the disk's profile and
// media. A SCSI error still returns true, with the status and sense in the structure.
bool ServeScsiDirect(Call& call, const DiskRef& disk) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < sizeof(L::ScsiPassThroughDirect))
        return call.Unsupported(Platform::kErrorInvalidParameter);
    auto sptd = L::Load<L::ScsiPassThroughDirect>(p.data(), 0);
    // The CDB field holds 16 bytes, so a larger length would make the copy below read past it.
    if (sptd.cdbLength > 16) return call.Unsupported(Platform::kErrorInvalidParameter);
    std::uint8_t* data = L::PointerFrom(sptd.dataBuffer);
    // A null buffer is accepted when the length is zero, as for a command without data.
    if (sptd.dataTransferLength > 0 && data == nullptr)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    Exchange x;
    x.cdb.assign(sptd.cdb, sptd.cdb + sptd.cdbLength);
    x.direction = sptd.dataIn == L::kScsiDataIn    ? DataDirection::In
                  : sptd.dataIn == L::kScsiDataOut ? DataDirection::Out
                                                   : DataDirection::None;
    if (x.direction == DataDirection::Out) x.dataOut.assign(data, data + sptd.dataTransferLength);
    // Commands that are not reads get no room for incoming data.
    x.room = x.direction == DataDirection::In ? sptd.dataTransferLength : 0;

    CommandRecord rec;
    rec.transport = Transport::ScsiDirect;
    rec.device = "disk " + disk.unit;
    rec.length = sptd.dataTransferLength;
    FillScsi(rec, x, false);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    const DiskProfile profile = call.m.ProfileOf(disk);
    // A logical drive's data comes first, then a physical drive's media, then the namespace's. The
    // reference must therefore carry a namespace when the other two are null.
    BlockStore* media = disk.ld      ? &disk.ld->data
                        : disk.drive ? &disk.drive->media
                                     : &disk.ns->media;
    RunWithFaults(b.hit, x, [&] { ExecuteDisk(profile, media, x); });
    // On these disks an injected command status becomes a failed request with an I/O device error.
    // The record is closed through the log directly, and neither the caller's buffer nor the
    // structure is written.
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        call.log.Complete(b.sequence, Platform::kErrorIoDevice, 0, x.commandStatus);
        call.error = Platform::kErrorIoDevice;
        return false;
    }
    if (x.direction == DataDirection::In) CopyBytes(data, x.dataIn.data(), x.DataInCount());
    sptd.scsiStatus = x.scsiStatus;
    sptd.pathId = disk.scsi.bus;
    sptd.targetId = disk.scsi.target;
    sptd.lun = disk.scsi.lun;
    // A read reports the bytes returned: 96 bytes of answer in a 255-byte buffer give 96. Other
    // directions keep the requested length.
    sptd.dataTransferLength =
        x.direction == DataDirection::In ? x.DataInCount() : sptd.dataTransferLength;
    // The sense area lies inside the caller's structure; one that does not fit gets nothing.
    if (sptd.senseInfoLength > 0 && sptd.senseInfoOffset >= sizeof(L::ScsiPassThroughDirect) &&
        std::size_t{sptd.senseInfoOffset} + sptd.senseInfoLength <= p.size()) {
        PutSense(&p[sptd.senseInfoOffset], sptd.senseInfoLength, x.sense);
    }
    // This writes just the structure, and the sense starts at or after its end, so the sense
    // stored above survives.
    L::Store(p.data(), 0, sptd);
    call.End(b, x);
    return true;
}

// Runs an ATA command from the task file and returns the registers in the same place. The data
// moves through the caller's buffer by pointer, as in ServeScsiDirect.
bool ServeAtaDirect(Call& call, const DiskRef& disk) {
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < sizeof(L::AtaPassThroughDirect))
        return call.Unsupported(Platform::kErrorInvalidParameter);
    auto apt = L::Load<L::AtaPassThroughDirect>(p.data(), 0);
    std::uint8_t* data = L::PointerFrom(apt.dataBuffer);
    if (apt.dataTransferLength > 0 && data == nullptr)
        return call.Unsupported(Platform::kErrorInvalidParameter);
    CommandRecord rec;
    rec.transport = Transport::AtaDirect;
    rec.device = "disk " + disk.unit;
    // On input, the task file holds the features at index 0, the count at 1 and the command at 6.
    // On the way back, the same positions hold the result registers.
    rec.ataCommand = apt.currentTaskFile[6];
    rec.ataFeatures = apt.currentTaskFile[0];
    rec.ataCount = apt.currentTaskFile[1];
    // The incoming flag is tested first, so it wins if both are set.
    rec.direction = (apt.ataFlags & L::kAtaFlagDataIn)    ? DataDirection::In
                    : (apt.ataFlags & L::kAtaFlagDataOut) ? DataDirection::Out
                                                          : DataDirection::None;
    rec.length = apt.dataTransferLength;
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    const DiskProfile profile = call.m.ProfileOf(disk);
    // The check follows Begin, so a refused command is logged as well.
    if (!profile.sata) {
        // Only ATA devices take ATA commands.
        return call.FailWith(b, Platform::kErrorNotSupported);
    }
    std::vector<std::uint8_t> out;
    if (rec.direction == DataDirection::Out) out.assign(data, data + apt.dataTransferLength);
    std::vector<std::uint8_t> in;
    std::uint8_t regs[8] = {};
    std::uint8_t high[8] = {};
    Exchange x;
    // The three faults look alike to the caller: the command is not run, the error registers are
    // set and no data is produced.
    if (b.hit && (b.hit->rule.action == FaultAction::Reject ||
                  b.hit->rule.action == FaultAction::CheckCondition ||
                  b.hit->rule.action == FaultAction::CommandStatus)) {
        regs[0] = 0x04;
        regs[6] = 0x51;
    } else {
        ExecuteAta(profile, apt.previousTaskFile, apt.currentTaskFile, out, in, regs, high);
        // The data moves into the exchange before PostFault, so the copy below delivers what the
        // fault has left of it.
        x.dataIn = std::move(in);
        x.room = apt.dataTransferLength;
        PostFault(b.hit, x);
    }
    if (rec.direction == DataDirection::In) {
        CopyBytes(data, x.dataIn.data(),
                  std::min<std::size_t>(x.DataInCount(), apt.dataTransferLength));
        // The driver tells the host how much of its buffer holds the answer.
        apt.dataTransferLength = x.DataInCount();
    }
    // Both task files are overwritten with the result, so the command the caller sent no longer
    // stands in the structure. After an injected error the previous task file is all zeros.
    std::memcpy(apt.currentTaskFile, regs, 8);
    std::memcpy(apt.previousTaskFile, high, 8);
    L::Store(p.data(), 0, apt);
    call.End(b, x);
    return true;
}

}  // namespace sim
