// Internal to the machine: its state (adapters, disks, handles, faults) and one I/O control being
// served, shared by Machine.cpp (open, close, dispatch) and Transports.cpp (decoding the buffers).
//
// Thread-safety: everything here is used under MachineState::mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/DeviceIo.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Exchange.h"
#include "sim/src/Faults.h"
#include "sim/src/Model.h"
#include "sim/src/ScsiDisk.h"

namespace sim {

struct AdapterRef {
  AdapterKind kind = AdapterKind::Controller;
  Controller* controller = nullptr;
  Hba* hba = nullptr;
  NvmeDevice* nvme = nullptr;
  std::string id;
  std::string path;
};

// A disk the operating system shows, found anew on every use (logical drives come and go).
struct DiskRef {
  std::string key;           // "<adapter>&<unit>", stable
  std::size_t adapter = 0;
  std::string unit;
  LogicalDrive* ld = nullptr;
  Drive* drive = nullptr;
  Namespace* ns = nullptr;
  std::string busType;
};

// An open handle.
struct Node {
  std::string path;
  std::size_t adapter = 0;
  std::string diskKey;       // empty for an adapter node
};

struct MachineState {
  mutable std::mutex mutex;
  std::unique_ptr<Hardware> hw;
  std::vector<AdapterRef> adapters;
  FaultTable faults;
  std::map<Platform::Handle, Node> handles;
  Platform::Handle next = 1;
  std::map<std::string, std::uint32_t> diskNumbers;  // stable numbers by disk key
  std::uint32_t nextDisk = 0;

  // The disks shown now, by number (new ones get the next number).
  std::vector<DiskRef> Disks();
  std::optional<DiskRef> FindDisk(const std::string& key);
  DiskProfile ProfileOf(const DiskRef& d) const;
};

// One I/O control being served.
struct Call {
  MachineState& m;
  CommandLog& log;
  Node node;
  AdapterRef& adapter;
  std::uint32_t code;
  std::vector<std::uint8_t> packet;   // the input, edited in place into the output
  std::uint32_t error = 0;            // Windows error when the control fails

  struct Begun {
    std::uint64_t sequence = 0;
    std::optional<FaultHit> hit;
  };
  // Logs the decoded request and finds the fault that acts on it.
  Begun Begin(CommandRecord& rec);
  // Records the outcome of a request.
  void End(const Begun& b, const Exchange& x) { log.Complete(b.sequence, 0, x.scsiStatus, x.commandStatus); }
  // Ends a request whose I/O control fails (always false).
  bool FailWith(const Begun& b, std::uint32_t err);
  // True (and the control failed) when the fault fails the I/O control itself.
  bool IoFault(const Begun& b);
  // Fails an I/O control that nobody decodes (logged as "other").
  bool Unsupported(std::uint32_t err);
};

// Applies a fault that replaces the device's answer; true when the device must not run.
bool PreFault(const std::optional<FaultHit>& hit, Exchange& x);
// Applies a fault that cuts the device's answer.
void PostFault(const std::optional<FaultHit>& hit, Exchange& x);

template <typename Execute>
void RunWithFaults(const std::optional<FaultHit>& hit, Exchange& x, Execute&& execute) {
  if (PreFault(hit, x)) return;
  execute();
  PostFault(hit, x);
}

// The transports (Transports.cpp). Each returns the I/O control's success; on failure
// `call.error` holds the Windows error.
bool ServeMiniport(Call& call);
bool ServeScsiDirect(Call& call, const DiskRef& disk);
bool ServeAtaDirect(Call& call, const DiskRef& disk);
bool ServeRescan(Call& call);

}  // namespace sim
