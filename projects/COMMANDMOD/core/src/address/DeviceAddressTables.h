// Device address tables: what discovery holds of the devices behind a controller or disk, as
// DeviceAddress texts, filled through the command cache: PhysicalDeviceTable (kind code 0 drive, 1
// tape, 5 expander, 6 SEP, 7 external controller -> addresses in report order), LogicalDeviceTable
// (logical drive number -> address; an unreported number gets a locally formed one; test
// FindByNumber against NumbersEnd()), DiskPartitionList, ChildDeviceList, PhysicalDeviceAddressing.
// A table serves one discovery pass. A failed query leaves it empty (lookups answer empty texts,
// end positions or 0); PhysicalDeviceTable::Answered tells that from a controller that reported
// nothing, so discovery can fail instead of dropping the devices it knew.
// Thread-safety: a table belongs to the thread that built it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "COMMON/inc/Containers.h"

class ConcreteSCSIDevice;

class PhysicalDeviceTable {
public:
    using List = Common::list<std::string>;

    explicit PhysicalDeviceTable(const ConcreteSCSIDevice& controller);
    explicit PhysicalDeviceTable(const std::string& controllerPath);

    // False when the controller's query failed.
    bool Answered() const { return answered_; }

    // The addresses of one kind (an empty list is added for a kind not present).
    List::iterator Begin(std::uint8_t kind);
    List::iterator End(std::uint8_t kind);
    // Number of addresses of a kind; 0 (nothing added) when the kind is not present.
    std::size_t Count(std::uint8_t kind) const;
    // A list of that kind is present (reported, or added by Begin, End or AddByIndex).
    bool Contains(std::uint8_t kind) const;
    // All addresses, kind after kind in ascending order (built on first use).
    List::iterator AllBegin();
    List::iterator AllEnd();
    // The address whose device number equals number (a later one in joined order wins); empty when
    // none.
    std::string FindByNumber(std::uint16_t number);
    // The same address held by the table, null when none; valid until the table changes.
    const std::string* FindAddress(std::uint16_t number);
    // Appends the address of the controller's physical device with that index to the kind's list,
    // rebuilds the lookups, and sets result to FindByNumber(index); answers result.
    std::string& AddByIndex(std::string& result, const ConcreteSCSIDevice& controller,
                            std::uint16_t index, std::uint8_t kind);
    std::string& AddByIndex(std::string& result, const std::string& controllerPath,
                            std::uint16_t index, std::uint8_t kind);

    struct Known;

private:
    using Numbers = Common::map<unsigned short, std::string>;
    // The table's own list of a kind: a copy of the reported one made at the first request.
    List& Own(std::uint8_t kind);
    void Join();
    static void IndexNumbers(const List& all, Numbers& numbers);

    // What the controller reported, shared by the tables of a pass (each box of a controller makes
    // one); the kinds asked for or added to are copied into own_, which then stands for them.
    std::shared_ptr<const Known> known_;
    PhysicalDeviceMap own_;
    List all_;
    Numbers numbers_;
    // The reported lists are all there is: known_'s number index serves FindByNumber.
    bool asReported_ = true;
    bool answered_ = true;
};

class LogicalDeviceTable {
public:
    using Numbers = Common::map<unsigned short, std::string>;

    explicit LogicalDeviceTable(const ConcreteSCSIDevice& controller);
    explicit LogicalDeviceTable(const std::string& controllerPath);

    // The entry {number, address}; for a number not reported, a local logical-drive address is
    // formed and added first. NumbersEnd() when none could be added.
    Numbers::iterator FindByNumber(std::uint16_t number);
    Numbers::iterator NumbersEnd() { return numbers_.End(); }
    // The controller's logical-device addresses (external logical devices among them).
    const Common::list<std::string>& Addresses() const { return addresses_; }
    const Numbers& GetNumbers() const { return numbers_; }

private:
    Common::list<std::string> addresses_;
    Numbers numbers_;
    std::string controllerPath_;
};

class DiskPartitionList {
public:
    explicit DiskPartitionList(const std::string& diskAddress);
    DiskPartitionRecords::iterator Begin() { return partitions_.Begin(); }
    DiskPartitionRecords::iterator End() { return partitions_.End(); }
    std::size_t Count() const { return partitions_.Size(); }

private:
    DiskPartitionRecords partitions_;
};

class ChildDeviceList : public Common::list<std::string> {
public:
    explicit ChildDeviceList(const std::string& adapterAddress);

    // False when a child disk could not be read: the list then misses it.
    bool Answered() const { return answered_; }

private:
    bool answered_ = true;
};

class PhysicalDeviceAddressing {
public:
    // Physical-device kind code of the node kind (field 23).
    std::uint16_t GetKind(const std::string& address) const;
    // a of a "CSMI:<a>:<b>" address field, else 0.
    std::uint8_t GetCsmiAddressNumber(const std::string& address) const;
    // b of a "CSMI:<a>:<b>" address field, else empty.
    std::string GetCsmiAddressText(const std::string& address) const;
    // The PHY number of a CSMI target.
    std::uint8_t GetPortNumber(const std::string& address) const;
    // Field 21 without its protocol prefix.
    std::string GetTargetText(const std::string& address) const;
};
