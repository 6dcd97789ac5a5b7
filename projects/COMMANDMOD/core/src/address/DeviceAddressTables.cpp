#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"

#include <memory>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

// ---- PhysicalDeviceTable ----

PhysicalDeviceTable::PhysicalDeviceTable(const ConcreteSCSIDevice& controller)
    : PhysicalDeviceTable(controller.GetDevicePath()) {}

// What a pass keeps of a controller's table; the number index is made at the first lookup of
// any table copied from it (each box of a controller looks up its drives in the same table).
struct PhysicalDeviceTable::Known {
    PhysicalDeviceMap devices;
    mutable std::unique_ptr<Numbers> numbers;
};

PhysicalDeviceTable::PhysicalDeviceTable(const std::string& controllerPath) {
    // The controller and each of its boxes and enclosures build a table in the same pass: the
    // query runs once per reenumeration (Core::PassMemo).
    auto& devices = static_cast<PhysicalDeviceMap&>(*this);
    const std::string key = "physical device table\n" + controllerPath;
    if (auto known = Core::PassMemo::Find<Known>(key)) {
        devices = known->devices;
        known_ = std::move(known);
        return;
    }
    answered_ = CommandCache::GetPhysicalDevices(controllerPath, devices);
    if (!answered_) return;
    auto kept = std::make_shared<Known>();
    kept->devices = devices;
    known_ = kept;
    Core::PassMemo::Keep(key, std::move(kept));
}

PhysicalDeviceTable::List::iterator PhysicalDeviceTable::Begin(std::uint8_t kind) {
    return (*this)[kind].Begin();
}

PhysicalDeviceTable::List::iterator PhysicalDeviceTable::End(std::uint8_t kind) {
    return (*this)[kind].End();
}

std::size_t PhysicalDeviceTable::Count(std::uint8_t kind) const {
    const auto it = Find(kind);
    return it == Base::End() ? 0 : it->second.Size();
}

void PhysicalDeviceTable::Join() {
    if (!all_.Empty()) return;
    for (auto& [kind, list] : *this) all_.InsertRange(all_.End(), list.Begin(), list.End());
}

PhysicalDeviceTable::List::iterator PhysicalDeviceTable::AllBegin() {
    Join();
    return all_.Begin();
}

PhysicalDeviceTable::List::iterator PhysicalDeviceTable::AllEnd() {
    return all_.End();
}

void PhysicalDeviceTable::IndexNumbers(const List& all, Numbers& numbers) {
    for (const std::string& address : all)
        numbers.Insert(DeviceAddress::GetDeviceNumber(address), address);
}

std::string PhysicalDeviceTable::FindByNumber(std::uint16_t number) {
    const Numbers* numbers = &numbers_;
    if (known_) {
        // Asking for a kind's range adds only empty lists, so the kept index still holds.
        if (!known_->numbers) {
            List all;
            for (const auto& [kind, list] : known_->devices)
                all.InsertRange(all.End(), list.Begin(), list.End());
            known_->numbers = std::make_unique<Numbers>();
            IndexNumbers(all, *known_->numbers);
        }
        numbers = known_->numbers.get();
    } else if (numbers_.Empty()) {
        Join();
        IndexNumbers(all_, numbers_);
    }
    const auto it = numbers->Find(number);
    return it == numbers->End() ? std::string() : it->second;
}

std::string& PhysicalDeviceTable::AddByIndex(std::string& result,
                                             const ConcreteSCSIDevice& controller,
                                             std::uint16_t index, std::uint8_t kind) {
    return AddByIndex(result, controller.GetDevicePath(), index, kind);
}

std::string& PhysicalDeviceTable::AddByIndex(std::string& result, const std::string& controllerPath,
                                             std::uint16_t index, std::uint8_t kind) {
    CommandCache::GetPhysicalDeviceAddress(controllerPath, index, (*this)[kind]);
    known_.reset();
    all_.Clear();
    numbers_.Clear();
    result = FindByNumber(index);
    return result;
}

// ---- LogicalDeviceTable ----

LogicalDeviceTable::LogicalDeviceTable(const ConcreteSCSIDevice& controller)
    : LogicalDeviceTable(controller.GetDevicePath()) {}

LogicalDeviceTable::LogicalDeviceTable(const std::string& controllerPath)
    : controllerPath_(controllerPath) {
    CommandCache::GetLogicalDevices(controllerPath_, addresses_, numbers_);
}

LogicalDeviceTable::Numbers::iterator LogicalDeviceTable::FindByNumber(std::uint16_t number) {
    auto it = numbers_.Find(number);
    if (it != numbers_.End()) return it;
    CommandCache::GetLogicalDeviceAddress(controllerPath_, number, numbers_);
    return numbers_.Find(number);
}

// ---- DiskPartitionList, ChildDeviceList ----

DiskPartitionList::DiskPartitionList(const std::string& diskAddress) {
    GetSysModTransport().ReadDriveLayout(diskAddress, partitions_);
}

ChildDeviceList::ChildDeviceList(const std::string& adapterAddress) {
    answered_ = CommandCache::GetAdapterChildren(adapterAddress, *this);
}

// ---- PhysicalDeviceAddressing ----

std::uint16_t PhysicalDeviceAddressing::GetKind(const std::string& address) const {
    return DeviceAddress::GetPhysicalDeviceKind(address);
}

std::uint8_t PhysicalDeviceAddressing::GetCsmiAddressNumber(const std::string& address) const {
    return DeviceAddress::GetCsmiAddressNumber(address);
}

std::string PhysicalDeviceAddressing::GetCsmiAddressText(const std::string& address) const {
    return DeviceAddress::GetCsmiAddressText(address);
}

std::uint8_t PhysicalDeviceAddressing::GetPortNumber(const std::string& address) const {
    return DeviceAddress::GetCsmiPortNumber(address);
}

std::string PhysicalDeviceAddressing::GetTargetText(const std::string& address) const {
    return DeviceAddress::GetTargetText(address);
}
