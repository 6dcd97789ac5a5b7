#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/ReuseFields.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

// The texts of the queries a tap keeps (SendJournal::Queried): each list as its length and its
// texts, each text as its length and its bytes.
void PutCount(std::string& out, std::size_t count) {
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
}

void PutText(std::string& out, const std::string& text) {
    PutCount(out, text.size());
    out += text;
}

// Reads what PutCount and PutText put, from at on; false past the end.
struct TextReader {
    const std::string& in;
    std::size_t at = 0;
    bool Count(std::size_t& count) {
        if (in.size() - at < sizeof count) return false;
        std::memcpy(&count, in.data() + at, sizeof count);
        at += sizeof count;
        return true;
    }
    template <class T>
    bool Number(T& value) {
        if (in.size() - at < sizeof value) return false;
        std::memcpy(&value, in.data() + at, sizeof value);
        at += sizeof value;
        return true;
    }
    bool Text(std::string& text) {
        std::size_t size = 0;
        if (!Count(size) || in.size() - at < size) return false;
        text.assign(in, at, size);
        at += size;
        return true;
    }
};

void PutList(std::string& out, const Common::list<std::string>& list) {
    PutCount(out, list.Size());
    for (const std::string& text : list) PutText(out, text);
}

// A table as the verify mode compares a kept one with a fresh one: a line per kind.
std::string DevicesText(const PhysicalDeviceMap& devices) {
    std::string text;
    for (const auto& [kind, list] : devices) {
        text += std::to_string(kind) + ":";
        for (const std::string& address : list) text += " " + address;
        text += "\n";
    }
    return text;
}

bool ReadList(TextReader& reader, Common::list<std::string>& list) {
    std::size_t count = 0;
    if (!reader.Count(count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        if (!reader.Text(text)) return false;
        list.PushBack(std::move(text));
    }
    return true;
}

}  // namespace

// ---- PhysicalDeviceTable ----

PhysicalDeviceTable::PhysicalDeviceTable(const ConcreteSCSIDevice& controller)
    : PhysicalDeviceTable(controller.GetDevicePath()) {}

// What a pass keeps of a controller's table; the number index is made at the first lookup of
// any table made from it.
struct PhysicalDeviceTable::Known {
    Known() = default;
    // A copy (one a test plants a stale value in) makes its own index at its first lookup.
    Known(const Known& other) : devices(other.devices), made(other.made) {}
    Known& operator=(const Known&) = delete;
    PhysicalDeviceMap devices;
    // Each reported address with its device number, in joined order and then stably by number:
    // the last of a number is the one a lookup answers. Points into devices, which stays as made.
    using Index = std::vector<std::pair<std::uint16_t, const std::string*>>;
    mutable std::unique_ptr<Index> numbers;
    // What the verify mode excuses in it: a planted fault's answer it was made from.
    Common::Reuse::Made made;
};

// A table as the verify mode compares a kept one with a fresh one: the addresses reported, a line
// per kind; a test's stale value loses one.
namespace {

using KnownTable = PhysicalDeviceTable::Known;

const Common::Reuse::Fields<KnownTable, 1> kKnownTableFields = {{
    {"reported devices",
     [](const KnownTable& kept, const KnownTable& fresh) {
         return DevicesText(kept.devices) == DevicesText(fresh.devices);
     },
     [](const KnownTable& table, std::string& text) { text += DevicesText(table.devices); },
     [](KnownTable& kept, const Common::Reuse::Stale& stale) {
         for (auto& [kind, list] : kept.devices)
             if (!list.Empty()) {
                 list.Erase(
                     std::next(list.Begin(), static_cast<std::ptrdiff_t>(stale.Lose(list.Size()))));
                 return true;
             }
         return false;
     }},
}};

}  // namespace

PhysicalDeviceTable::PhysicalDeviceTable(const std::string& controllerPath) {
    // The controller and each of its boxes and enclosures build a table in the same pass: the
    // query runs once per reenumeration (Core::PassMemo).
    const std::string key = "physical device table\n" + controllerPath;
    Core::PassMemo::Reuse<Known> memo(
        key, {}, CommandCache::ChangeCountEverywhere(), [](const Known&) { return true; },
        [&] { return "physical device table of " + controllerPath; });
    if (memo.Served()) {
        known_ = memo.Served();
        return;
    }
    const Common::Reuse::Making making;
    auto made = std::make_shared<Known>();
    if (!SendJournal::Tapping()) {
        answered_ = CommandCache::GetPhysicalDevices(controllerPath, made->devices);
    } else {
        // A whole reread asks the listing again (a drive added or gone shows there first).
        const std::string answer = SendJournal::Queried(key, [controllerPath] {
            PhysicalDeviceMap devices;
            std::string out(1,
                            CommandCache::GetPhysicalDevices(controllerPath, devices) ? 'y' : 'n');
            PutCount(out, devices.Size());
            for (const auto& [kind, list] : devices) {
                PutCount(out, kind);
                PutList(out, list);
            }
            return out;
        });
        TextReader reader{answer, 1};
        std::size_t kinds = 0;
        answered_ = !answer.empty() && answer[0] == 'y' && reader.Count(kinds);
        for (std::size_t i = 0; answered_ && i < kinds; ++i) {
            std::size_t kind = 0;
            List list;
            answered_ = reader.Count(kind) && ReadList(reader, list);
            made->devices[static_cast<std::uint16_t>(kind)] = std::move(list);
        }
    }
    made->made = making.Done();
    known_ = memo.Made(std::move(made), answered_, kKnownTableFields);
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
    List& own = Own(kind);
    if (!SendJournal::Tapping()) {
        CommandCache::GetPhysicalDeviceAddress(controllerPath, index, own);
    } else {
        const std::string answer = SendJournal::Queried(
            "physical device address\n" + controllerPath + "\n" + std::to_string(index),
            [controllerPath, index] {
                List added;
                CommandCache::GetPhysicalDeviceAddress(controllerPath, index, added);
                std::string out;
                PutList(out, added);
                return out;
            });
        TextReader reader{answer};
        ReadList(reader, own);
    }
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
    if (!SendJournal::Tapping()) {
        CommandCache::GetLogicalDevices(controllerPath_, addresses_, numbers_);
        return;
    }
    const std::string answer =
        SendJournal::Queried("logical devices\n" + controllerPath, [controllerPath] {
            AddressList addresses;
            LogicalDeviceMap numbers;
            CommandCache::GetLogicalDevices(controllerPath, addresses, numbers);
            std::string out;
            PutList(out, addresses);
            PutCount(out, numbers.Size());
            for (const auto& [number, address] : numbers) {
                PutCount(out, number);
                PutText(out, address);
            }
            return out;
        });
    TextReader reader{answer};
    std::size_t count = 0;
    if (!ReadList(reader, addresses_) || !reader.Count(count)) return;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t number = 0;
        std::string address;
        if (!reader.Count(number) || !reader.Text(address)) return;
        // The numbers come in rising order; the text read is moved in, not copied.
        auto& entries = numbers_.Std();
        const std::size_t before = entries.size();
        const auto entry = entries.try_emplace(entries.end(), static_cast<std::uint16_t>(number),
                                               std::move(address));
        // A repeated number: the last stands, as Insert leaves it.
        if (entries.size() == before) entry->second = std::move(address);
    }
}

LogicalDeviceTable::Numbers::iterator LogicalDeviceTable::FindByNumber(std::uint16_t number) {
    auto it = numbers_.Find(number);
    if (it != numbers_.End()) return it;
    if (!SendJournal::Tapping()) {
        CommandCache::GetLogicalDeviceAddress(controllerPath_, number, numbers_);
        return numbers_.Find(number);
    }
    const std::string path = controllerPath_;
    const std::string answer = SendJournal::Queried(
        "logical device address\n" + path + "\n" + std::to_string(number), [path, number] {
            LogicalDeviceMap numbers;
            CommandCache::GetLogicalDeviceAddress(path, number, numbers);
            const auto found = numbers.Find(number);
            return found == numbers.End() ? std::string() : "y" + found->second;
        });
    if (!answer.empty()) numbers_.Insert(number, answer.substr(1));
    return numbers_.Find(number);
}

// ---- DiskPartitionList, ChildDeviceList ----

DiskPartitionList::DiskPartitionList(const std::string& diskAddress) {
    if (!SendJournal::Tapping()) {
        GetSysModTransport().ReadDriveLayout(diskAddress, partitions_);
        return;
    }
    const auto putNumber = [](std::string& out, auto value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    const std::string answer =
        SendJournal::Queried("drive layout\n" + diskAddress, [diskAddress, putNumber] {
            DiskPartitionRecords partitions;
            GetSysModTransport().ReadDriveLayout(diskAddress, partitions);
            std::string out;
            PutCount(out, partitions.Size());
            for (const DiskPartitionRecord& p : partitions) {
                for (const std::string* text :
                     {&p.style, &p.partitionId, &p.partitionType, &p.volumes, &p.name})
                    PutText(out, *text);
                putNumber(out, p.number), putNumber(out, p.offset), putNumber(out, p.length);
                putNumber(out, p.dynamic);
            }
            return out;
        });
    TextReader reader{answer};
    std::size_t count = 0;
    if (!reader.Count(count)) return;
    for (std::size_t i = 0; i < count; ++i) {
        DiskPartitionRecord p;
        for (std::string* text : {&p.style, &p.partitionId, &p.partitionType, &p.volumes, &p.name})
            if (!reader.Text(*text)) return;
        if (!reader.Number(p.number) || !reader.Number(p.offset) || !reader.Number(p.length) ||
            !reader.Number(p.dynamic))
            return;
        partitions_.PushBack(std::move(p));
    }
}

ChildDeviceList::ChildDeviceList(const std::string& adapterAddress) {
    if (!SendJournal::Tapping()) {
        answered_ = CommandCache::GetAdapterChildren(adapterAddress, *this);
        return;
    }
    const std::string answer =
        SendJournal::Queried("adapter children\n" + adapterAddress, [adapterAddress] {
            AddressList children;
            const bool answered = CommandCache::GetAdapterChildren(adapterAddress, children);
            std::string out(1, answered ? 'y' : 'n');
            PutList(out, children);
            return out;
        });
    TextReader reader{answer, 1};
    answered_ = !answer.empty() && answer[0] == 'y' && ReadList(reader, *this);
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
