// Test support for the command layer: a scripted stand-in for the operating-system interface
// (installed below the command cache through ScopedSysModTransport) that records every request
// and answers from a script, a fixture that installs it with a fake clock, and address helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/tests/SysmodTestSupport.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"

namespace cmdtest {

using Bytes = std::vector<std::uint8_t>;
using namespace Interface::SysMod::Command;

// One scripted answer to a BMIC or SCSI request.
struct Answer {
    bool result = true;
    std::uint32_t lowLevelStatus = 0;
    std::uint16_t commandStatus = 0;
    std::uint8_t scsiStatus = 0;
    Bytes data;                 // written to the buffer (at most its length)
    Bytes sense;                // written to the sense buffer (at most its length)
    int senseLength = -1;       // when >= 0, the sense length reported back
    bool reportsMoved = false;  // the request's length left at the bytes written, as a driver does

    static Answer Data(Bytes bytes) {
        Answer a;
        a.data = std::move(bytes);
        return a;
    }
    // Data of which the request's length reports the bytes that moved.
    static Answer Moved(Bytes bytes) {
        Answer a = Data(std::move(bytes));
        a.reportsMoved = true;
        return a;
    }
    // CHECK CONDITION with fixed-format sense (key, ASC, ASCQ).
    static Answer Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0) {
        Answer a;
        a.scsiStatus = 2;
        a.sense = Bytes(18, 0);
        a.sense[0] = 0x70;
        a.sense[2] = key;
        a.sense[7] = 10;
        a.sense[12] = asc;
        a.sense[13] = ascq;
        return a;
    }
    static Answer Undelivered(std::uint32_t code) {
        Answer a;
        a.result = false;
        a.lowLevelStatus = code;
        return a;
    }
};

// A recorded BMIC request: its fields and the buffer's bytes at send time.
struct BmicCall {
    std::string path;
    std::uint32_t direction, timeout, length, blockCount, senseLength, parameter;
    std::uint8_t opcode;
    std::uint16_t unit;
    bool hasBuffer;
    Bytes data;
};

struct ScsiCall {
    std::string path;
    std::uint32_t direction, length;
    Bytes cdb;
    Bytes data;
};

// A recorded request of the other kinds: a copy of the record and of its outgoing bytes.
template <class Request>
struct Call {
    std::string path;
    Request request;
    Bytes data;
};

// The operating-system interface, scripted. Replies are taken in order; with none queued the
// default answer (success, no data) serves. Discovery queries answer the lists set here.
class ScriptedSysMod final : public SysModTransport {
public:
    void Push(Answer a) {
        std::lock_guard lock(mutex);
        script.push_back(std::move(a));
    }
    void Push(Answer a, int times) {
        for (int i = 0; i < times; ++i) Push(a);
    }
    std::vector<BmicCall> Bmic() {
        std::lock_guard lock(mutex);
        return bmic;
    }
    std::vector<ScsiCall> Scsi() {
        std::lock_guard lock(mutex);
        return scsi;
    }

    bool SendBmic(const std::string& path, BMICRequest& r) override {
        if (onSend) onSend();
        std::lock_guard lock(mutex);
        BmicCall c{path,         r.direction,         r.timeout,   r.length,
                   r.blockCount, r.senseLength,       r.parameter, r.opcode,
                   r.unit,       r.buffer != nullptr, {}};
        if (r.buffer) c.data.assign(r.buffer, r.buffer + r.length);
        bmic.push_back(std::move(c));
        return Apply(r);
    }
    bool SendScsi(const std::string& path, SCSIRequest& r) override {
        if (onSend) onSend();
        std::lock_guard lock(mutex);
        ScsiCall c{path, r.direction, r.length, Bytes(r.cdb, r.cdb + r.cdbLength), {}};
        if (r.buffer) c.data.assign(r.buffer, r.buffer + r.length);
        scsi.push_back(std::move(c));
        return Apply(r);
    }
    bool SendAta(const std::string& path, ATARequest& r) override {
        Record(ataCalls, path, r, r.buffer, r.length);
        Count(ata);
        return onAta ? onAta(r) : true;
    }
    bool SendCsmi(const std::string& path, CSMIRequest& r) override {
        Record(csmiCalls, path, r, static_cast<const std::uint8_t*>(nullptr), 0);
        Count(csmi);
        return onCsmi ? onCsmi(r) : true;
    }
    bool SendSmp(const std::string& path, SMPRequest& r) override {
        Record(smpCalls, path, r, r.additionalRequest, r.additionalRequestLength);
        Count(smp);
        return onSmp ? onSmp(r) : true;
    }
    bool SendNvme(const std::string& path, NVMERequest& r) override {
        Record(nvmeCalls, path, r, r.buffer, r.length);
        Count(nvme);
        return onNvme ? onNvme(r) : true;
    }
    bool SendLogicalIO(const std::string& path, LogicalIORequest& r) override {
        Record(logicalIOCalls, path, r, r.buffer, r.length);
        Count(logicalIO);
        return onLogicalIO ? onLogicalIO(r) : true;
    }
    void ReadDriveLayout(const std::string&, DiskPartitionRecords& out) override {
        for (const auto& p : partitions) out.PushBack(p);
    }
    bool RescanBus(const std::string&) override { return Count(rescans); }
    bool IsExpanderAddress(const std::string&) override { return true; }
    bool MiniportControl(const std::string&, std::uint8_t code) override {
        miniportCodes.push_back(code);
        return true;
    }
    void DiscoverStorageAdapters(AddressList& raid, AddressList& csmiList, AddressList& nvmeList,
                                 AddressList& other,
                                 Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate*,
                                 Interface::SysMod::Discovery::AdapterAnswerKeeper*) override {
        ++adapterDiscoveries;
        for (const auto& a : adapters) raid.PushBack(a);
        (void)csmiList;
        (void)nvmeList;
        (void)other;
    }
    bool DiscoverUnmaskedPhysicalDevices(const std::string&, PhysicalDeviceMap& devices) override {
        ++physicalQueries;
        devices = physical;
        return true;
    }
    void DiscoverLogicalDevices(const std::string&, AddressList& addresses,
                                LogicalDeviceMap& numbers) override {
        ++logicalQueries;
        addresses = logical;
        numbers = logicalNumbers;
    }
    bool DiscoverAdapterChildren(const std::string&, AddressList& children) override {
        ++childQueries;
        children = logical;
        return true;
    }
    bool LogicalDeviceAddressForNumber(const std::string&, std::uint16_t number,
                                       LogicalDeviceMap& numbers) override {
        ++addressQueries;
        numbers.Insert(number, "LD" + std::to_string(number));
        return true;
    }
    bool PhysicalDeviceAddressForIndex(const std::string&, std::uint16_t index,
                                       AddressList& list) override {
        list.PushBack("PD" + std::to_string(index));
        return true;
    }

    std::mutex mutex;
    std::deque<Answer> script;
    std::vector<BmicCall> bmic;
    std::vector<ScsiCall> scsi;
    int ata = 0, csmi = 0, smp = 0, nvme = 0, logicalIO = 0, rescans = 0;
    // The other kinds, recorded in order; the hooks answer them (default: delivered, nothing
    // written).
    std::vector<Call<ATARequest>> ataCalls;
    std::vector<Call<CSMIRequest>> csmiCalls;
    std::vector<Call<SMPRequest>> smpCalls;
    std::vector<Call<NVMERequest>> nvmeCalls;
    std::vector<Call<LogicalIORequest>> logicalIOCalls;
    std::function<bool(ATARequest&)> onAta;
    std::function<bool(CSMIRequest&)> onCsmi;
    std::function<bool(SMPRequest&)> onSmp;
    std::function<bool(NVMERequest&)> onNvme;
    std::function<bool(LogicalIORequest&)> onLogicalIO;
    DiskPartitionRecords partitions;
    std::vector<std::uint8_t> miniportCodes;
    std::function<void()> onSend;  // runs at the start of every BMIC / SCSI send, without the lock
    std::vector<std::string> adapters;
    PhysicalDeviceMap physical;
    AddressList logical;
    LogicalDeviceMap logicalNumbers;
    int adapterDiscoveries = 0, physicalQueries = 0, logicalQueries = 0, childQueries = 0,
        addressQueries = 0;

private:
    template <class Request, class Byte>
    void Record(std::vector<Call<Request>>& calls, const std::string& path, const Request& r,
                const Byte* bytes, std::uint32_t length) {
        std::lock_guard lock(mutex);
        Call<Request> c{path, r, {}};
        if (bytes) c.data.assign(bytes, bytes + length);
        calls.push_back(std::move(c));
    }
    bool Count(int& counter) {
        std::lock_guard lock(mutex);
        ++counter;
        return true;
    }
    template <class Request>
    bool Apply(Request& r) {
        Answer a;
        if (!script.empty()) {
            a = script.front();
            script.pop_front();
        }
        if (r.buffer && !a.data.empty())
            std::memcpy(r.buffer, a.data.data(), std::min<std::size_t>(a.data.size(), r.length));
        if (a.reportsMoved)
            r.length = static_cast<std::uint32_t>(std::min<std::size_t>(a.data.size(), r.length));
        if (r.sense && !a.sense.empty())
            std::memcpy(r.sense, a.sense.data(),
                        std::min<std::size_t>(a.sense.size(), r.senseLength));
        if (a.senseLength >= 0) r.senseLength = static_cast<std::uint32_t>(a.senseLength);
        r.lowLevelStatus = a.lowLevelStatus;
        r.commandStatus = a.commandStatus;
        r.scsiStatus = a.scsiStatus;
        return a.result;
    }
};

// A controller address whose controller path (field 3) is `controller` and target `target`.
inline std::string Address(const std::string& controller,
                           const std::string& target = "CISS:0000000000000000") {
    return sysmodtest::MakeAddress({{DeviceAddress::kControllerPath, controller},
                                    {DeviceAddress::kNodePath, controller},
                                    {DeviceAddress::kProtocol, "0"},
                                    {DeviceAddress::kTarget, target},
                                    {DeviceAddress::kNodeKind, "ARRAY_CONTROLLER"}});
}

// A scripted operating-system interface and a fake clock for the test's scope; the cache starts
// switched off.
class CommandTest : public ::testing::Test {
protected:
    CommandTest() : transportScope_(sys), clockScope_({.clock = &clock}) {
        CommandCache::SetEnabled(false);
    }
    ~CommandTest() override { CommandCache::SetEnabled(false); }

    // Switches the cache on and gives the controller of `path` an enabled state.
    void EnableCacheFor(const std::string& path) {
        CommandCache::SetEnabled(true);
        CommandCache::SetSecondaryEnabled(true);
        CommandCache::AddDevice(path);
    }

    ScriptedSysMod sys;
    Platform::FakeClock clock;

private:
    ScopedSysModTransport transportScope_;
    Platform::ScopedServices clockScope_;
};

}  // namespace cmdtest
