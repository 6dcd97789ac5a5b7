#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"

#include <memory>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

// ---- PhysicalDeviceTable ----

PhysicalDeviceTable::PhysicalDeviceTable(const ConcreteSCSIDevice& controller)
    : PhysicalDeviceTable(controller.GetDevicePath()) {}

PhysicalDeviceTable::PhysicalDeviceTable(const std::string& controllerPath) {
    // The controller and each of its boxes and enclosures build a table in the same pass: the
    // query runs once per reenumeration (Core::PassMemo).
    auto& devices = static_cast<PhysicalDeviceMap&>(*this);
    const std::string key = "physical device table\n" + controllerPath;
    if (const auto known = Core::PassMemo::Find<PhysicalDeviceMap>(key)) {
        devices = *known;
        return;
    }
    answered_ = CommandCache::GetPhysicalDevices(controllerPath, devices);
    if (answered_) Core::PassMemo::Keep(key, std::make_shared<const PhysicalDeviceMap>(devices));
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

std::string PhysicalDeviceTable::FindByNumber(std::uint16_t number) {
    if (numbers_.Empty()) {
        Join();
        for (const std::string& address : all_)
            numbers_.Insert(DeviceAddress::GetDeviceNumber(address), address);
    }
    const auto it = numbers_.Find(number);
    return it == numbers_.End() ? std::string() : it->second;
}

std::string& PhysicalDeviceTable::AddByIndex(std::string& result,
                                             const ConcreteSCSIDevice& controller,
                                             std::uint16_t index, std::uint8_t kind) {
    return AddByIndex(result, controller.GetDevicePath(), index, kind);
}

std::string& PhysicalDeviceTable::AddByIndex(std::string& result, const std::string& controllerPath,
                                             std::uint16_t index, std::uint8_t kind) {
    CommandCache::GetPhysicalDeviceAddress(controllerPath, index, (*this)[kind]);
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
