// The devices behind the adapters, as the transports reach them: the SCSI profile of each kind of
// device, the targets a controller's 8-byte LUN addresses name (controller, logical drive,
// physical drive, SEP), the targets a host bus adapter's SAS addresses name, an expander's SMP
// functions (REPORT GENERAL, DISCOVER) and an NVMe device's admin commands (IDENTIFY, GET LOG
// PAGE).
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/src/WinIoLayouts.h"
#include "sim/src/Model.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/device/Exchange.h"
#include "sim/src/device/ScsiDisk.h"

namespace sim {

DiskProfile DriveProfile(const Drive& d);
// The same, taking microcode downloads into the drive's firmware image.
DiskProfile DriveProfile(Drive& d);
// A logical drive's INQUIRY product; its vendor is its controller's.
extern const char kLogicalVolumeProduct[];
DiskProfile LogicalDriveProfile(const Controller& c, const LogicalDrive& ld);
DiskProfile NamespaceProfile(const NvmeDevice& n, const Namespace& ns);
// A namespace's globally unique identifier (NGUID); its last 8 bytes are its EUI-64, which the
// operating system's device-id query gives.
std::vector<std::uint8_t> NamespaceGuid(const NvmeDevice& n, const Namespace& ns);
DiskProfile EnclosureProfile(const std::string& model, const std::string& serial,
                             const std::string& firmware, const Bytes8& sasAddress);
// A tape drive: peripheral type 01h (sequential access), no media.
DiskProfile TapeProfile(const ReportedDevice& tape);

// What a controller LUN address names.
struct ControllerTarget {
    enum class Kind : std::uint8_t { None, Controller, Logical, Physical, Sep, Tape, External };
    Kind kind = Kind::None;
    LogicalDrive* ld = nullptr;
    Drive* drive = nullptr;
    Enclosure* enclosure = nullptr;
    ReportedDevice* tape = nullptr;  // also the external controller
    std::string name;                // for the command log
};

// Controller LUN addressing: all zeros the controller; byte 3 top bits 01b a logical drive (number
// in bytes 0-1); addressing bits of byte 3 clear a physical device (bus in byte 7 from 1, target in
// byte 6; index (bus - 1) * 256 + target): a drive, a SEP or a tape drive; entry number in byte 0,
// remote box in byte 3 and the rest zero: an external controller.
ControllerTarget ResolveLun(Controller& c, const Bytes8& lun);
// Runs a CDB on the target; an empty target leaves `x.answered` false.
void ExecuteOnController(Controller& c, const ControllerTarget& t, Exchange& x);

// What a host bus adapter's SAS address names.
struct HbaTarget {
    Drive* drive = nullptr;
    Expander* sepOf = nullptr;  // the SEP of this expander
    std::string name;
};
HbaTarget ResolveSas(Hba& h, const Bytes8& sas);
void ExecuteOnHba(const HbaTarget& t, Exchange& x);
Expander* FindExpander(Hba& h, const Bytes8& sas);

// An expander as SMP sees it: its SAS address and what each phy leads to.
struct SmpPhy {
    std::uint8_t deviceType = 0;  // 00h nothing, 10h end device, 20h edge, 30h fanout expander
    std::uint8_t initiators = 0;  // initiator protocols (0Eh: SSP, STP, SMP)
    std::uint8_t targets = 0;     // target protocols (01h SATA, 02h SMP, 08h SSP)
    Bytes8 sasAddress{};
    bool virtualPhy = false;  // the SEP's phy
};
struct SmpExpander {
    Bytes8 sasAddress{};
    std::vector<SmpPhy> phys;
};

// An expander behind a host bus adapter: its first phys lead up (to the adapter or the parent
// expander), the others to its drives, cascaded expanders and links; the SEP on its last phy.
SmpExpander ExpanderView(const Hba& h, const Expander& e);
// The expander of a controller's cage: phys 0-3 lead to the controller, phy 4 + k to bay k + 1,
// the SEP (if any) sits on the last, virtual phy.
SmpExpander ExpanderView(const Controller& c, const Enclosure& e);
// The SAS address of a controller's own ports (what its expanders see on their uplinks).
Bytes8 ControllerSasAddress(const Controller& c);
// The cage whose expander has this SAS address; null when none.
const Enclosure* FindCageExpander(const Controller& c, const Bytes8& sas);

// One SMP function on an expander. `request` is the request frame from byte 0 (frame type,
// function, ...); `response` receives the response frame from byte 0. Answers REPORT GENERAL
// (00h) and DISCOVER (10h); returns false for any other function (the response then carries
// function result 01h).
bool ExecuteSmp(const SmpExpander& e, const std::vector<std::uint8_t>& request,
                std::vector<std::uint8_t>& response);

// The request frame a CSMI SMP pass-through buffer carries: its four header bytes and the rest
// the request length names, at most the buffer's room.
std::vector<std::uint8_t> SmpRequestOf(const Platform::Layout::CsmiSmpPassThroughBuffer& block);
// A response frame into the buffer: its four header bytes (zeros where the frame is shorter) and
// the rest, at most the buffer's room; connection status 0.
void PutSmpResponse(Platform::Layout::CsmiSmpPassThroughBuffer& block,
                    std::vector<std::uint8_t> response);

// An SMP request wrapped in a BMIC 68h write (wrap code 17h in the parameter): the payload is a
// CSMI SMP pass-through buffer naming the expander by SAS address; the answer comes back in it.
void SmpPassThroughWrapped(BmicCall& call);

// Firmware Commit (10h) with its CDW10 (slot bits 2:0, action bits 5:3); the status word, one of
// these when the commit is refused.
inline constexpr std::uint16_t kNvmeStatusInvalidField = 0x0002;
inline constexpr std::uint16_t kNvmeStatusReadOnlySlot = 0x0105;
inline constexpr std::uint16_t kNvmeStatusInvalidSlot = 0x0106;
inline constexpr std::uint16_t kNvmeStatusInvalidImage = 0x0107;
// NvmeDevice::firmwareUpdates (FRMW): the drive activates a slot without a reset.
inline constexpr std::uint8_t kNvmeActivationWithoutReset = 0x10;
std::uint16_t ExecuteNvmeFirmwareCommit(NvmeDevice& n, std::uint32_t cdw10);
// A reset of the device: the slot commit actions 1 and 2 chose starts running.
void ResetNvmeDevice(NvmeDevice& n);
// An NVMe admin command. Status: (status code type << 8) | status code; 0 is success.
std::uint16_t ExecuteNvmeAdmin(NvmeDevice& n, const std::uint8_t command[64],
                               const std::vector<std::uint8_t>& dataOut,
                               std::vector<std::uint8_t>& dataIn);

}  // namespace sim
