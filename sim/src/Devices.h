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

#include "sim/src/Exchange.h"
#include "sim/src/Model.h"
#include "sim/src/ScsiDisk.h"

namespace sim {

DiskProfile DriveProfile(const Drive& d);
// The same, taking microcode downloads into the drive's firmware image.
DiskProfile DriveProfile(Drive& d);
DiskProfile LogicalDriveProfile(const Controller& c, const LogicalDrive& ld);
DiskProfile NamespaceProfile(const NvmeDevice& n, const Namespace& ns);
DiskProfile EnclosureProfile(const std::string& model, const std::string& serial, const std::string& firmware,
                             const Bytes8& sasAddress);

// What a controller LUN address names.
struct ControllerTarget {
  enum class Kind : std::uint8_t { None, Controller, Logical, Physical, Sep };
  Kind kind = Kind::None;
  LogicalDrive* ld = nullptr;
  Drive* drive = nullptr;
  Enclosure* enclosure = nullptr;
  std::string name;          // for the command log
};

// Controller LUN addressing: all zeros the controller; byte 3 top bits 01b a logical drive (number
// in bytes 0-1); addressing bits of byte 3 clear a physical device (bus in byte 7 from 1, target in
// byte 6; index (bus - 1) * 256 + target).
ControllerTarget ResolveLun(Controller& c, const Bytes8& lun);
// Runs a CDB on the target; an empty target leaves `x.answered` false.
void ExecuteOnController(Controller& c, const ControllerTarget& t, Exchange& x);

// What a host bus adapter's SAS address names.
struct HbaTarget {
  Drive* drive = nullptr;
  Expander* sepOf = nullptr;   // the SEP of this expander
  std::string name;
};
HbaTarget ResolveSas(Hba& h, const Bytes8& sas);
void ExecuteOnHba(const HbaTarget& t, Exchange& x);
Expander* FindExpander(Hba& h, const Bytes8& sas);

// One SMP function on an expander. `request` is the request frame from byte 0 (frame type,
// function, ...); `response` receives the response frame from byte 0. Returns false for a
// function the expander does not know (the response then carries function result 01h).
bool ExecuteSmp(const Hba& h, const Expander& e, const std::vector<std::uint8_t>& request,
                std::vector<std::uint8_t>& response);

// An NVMe admin command. Status: (status code type << 8) | status code; 0 is success.
std::uint16_t ExecuteNvmeAdmin(NvmeDevice& n, const std::uint8_t command[64], const std::vector<std::uint8_t>& dataOut,
                               std::vector<std::uint8_t>& dataIn);

}  // namespace sim
