#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

// ---- PhysicalDeviceTable ----

PhysicalDeviceTable::PhysicalDeviceTable(const ConcreteSCSIDevice& controller)
    : PhysicalDeviceTable(controller.GetDevicePath()) {}

// What a pass keeps of a controller's table; the number index is made at the first lookup of
// any table made from it.
struct PhysicalDeviceTable::Known {
    PhysicalDeviceMap devices;
    // Each reported address with its device number, in joined order and then stably by number:
    // the last of a number is the one a lookup answers. Points into devices, which stays as made.
    using Index = std::vector<std::pair<std::uint16_t, const std::string*>>;
    mutable std::unique_ptr<Index> numbers;
};

PhysicalDeviceTable::PhysicalDeviceTable(const std::string& controllerPath) {
    // The controller and each of its boxes and enclosures build a table in the same pass: the
    // query runs once per reenumeration (Core::PassMemo).
    const std::string key = "physical device table\n" + controllerPath;
    if (auto known = Core::PassMemo::Find<Known>(key)) {
        known_ = std::move(known);
        return;
    }
    auto made = std::make_shared<Known>();
    answered_ = CommandCache::GetPhysicalDevices(controllerPath, made->devices);
    if (answered_) Core::PassMemo::Keep(key, made);
    known_ = std::move(made);
}

PhysicalDeviceTable::List& PhysicalDeviceTable::Own(std::uint8_t kind) {
    auto it = own_.Find(kind);
    if (it != own_.End()) return it->second;
    const auto reported = known_->devices.Find(kind);
    return own_[kind] = reported != known_->devices.End() ? reported->second : List();
}

PhysicalDeviceTable::List::iterator PhysicalDeviceTable::Begin(std::uint8_t kind) {
    return Own(kind).Begin();
}

PhysicalDeviceTable::List::iterator PhysicalDeviceTable::End(std::uint8_t kind) {
    return Own(kind).End();
}

std::size_t PhysicalDeviceTable::Count(std::uint8_t kind) const {
    if (const auto it = own_.Find(kind); it != own_.End()) return it->second.Size();
    const auto it = known_->devices.Find(kind);
    return it == known_->devices.End() ? 0 : it->second.Size();
}

bool PhysicalDeviceTable::Contains(std::uint8_t kind) const {
    return own_.Contains(kind) || known_->devices.Contains(kind);
}

void PhysicalDeviceTable::Join() {
    if (!all_.Empty()) return;
    // Kinds in ascending order, each from own_ where the table holds a copy.
    auto mine = own_.begin();
    auto reported = known_->devices.begin();
    while (mine != own_.end() || reported != known_->devices.end()) {
        const bool takeMine = reported == known_->devices.end() ||
                              (mine != own_.end() && mine->first <= reported->first);
        const List& list = takeMine ? mine->second : reported->second;
        all_.InsertRange(all_.End(), list.Begin(), list.End());
        if (takeMine) {
            if (reported != known_->devices.end() && reported->first == mine->first) ++reported;
            ++mine;
        } else {
            ++reported;
        }
    }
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

const std::string* PhysicalDeviceTable::FindAddress(std::uint16_t number) {
    if (asReported_) {
        // Copies of reported kinds equal them until AddByIndex: the kept index still holds.
        if (!known_->numbers) {
            auto index = std::make_unique<Known::Index>();
            for (const auto& [kind, list] : known_->devices)
                for (const std::string& address : list)
                    index->emplace_back(DeviceAddress::GetDeviceNumber(address), &address);
            std::stable_sort(index->begin(), index->end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            known_->numbers = std::move(index);
        }
        const Known::Index& index = *known_->numbers;
        const auto after = std::upper_bound(
            index.begin(), index.end(), number,
            [](std::uint16_t wanted, const auto& entry) { return wanted < entry.first; });
        if (after == index.begin() || std::prev(after)->first != number) return nullptr;
        return std::prev(after)->second;
    }
    if (numbers_.Empty()) {
        Join();
        IndexNumbers(all_, numbers_);
    }
    const auto it = numbers_.Find(number);
    return it == numbers_.End() ? nullptr : &it->second;
}

std::string PhysicalDeviceTable::FindByNumber(std::uint16_t number) {
    const std::string* address = FindAddress(number);
    return address ? *address : std::string();
}

std::string& PhysicalDeviceTable::AddByIndex(std::string& result,
                                             const ConcreteSCSIDevice& controller,
                                             std::uint16_t index, std::uint8_t kind) {
    return AddByIndex(result, controller.GetDevicePath(), index, kind);
}

std::string& PhysicalDeviceTable::AddByIndex(std::string& result, const std::string& controllerPath,
                                             std::uint16_t index, std::uint8_t kind) {
    CommandCache::GetPhysicalDeviceAddress(controllerPath, index, Own(kind));
    asReported_ = false;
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
