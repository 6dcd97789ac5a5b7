/*
 * Copies the firmware's raw SMBIOS table at construction and publishes a server's BIOS, product
 * and processor socket details from it. FindStructure walks the table with Next, the Field
 * functions read inside one structure's formatted area, and StringAt looks up numbered texts in
 * the string set behind it. Structure pointers point into table_, so they must not outlive this
 * object. OffsetOf turns them back into offsets and answers table_.size() for a null or foreign
 * pointer, a value that IsStructure and StringAt reject.
 */
#include "STORAGEMOD/operations/src/discovery/ServerSMBIOSInfoPublisher.h"

#include <functional>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "platform/src/Firmware.h"
#include "platform/src/Services.h"

namespace {

// The raw table starts with 8 bytes of its own, among them the SMBIOS major and minor version at
// offsets 1 and 2; the first structure follows.
constexpr std::size_t kRawHeaderSize = 8;
// The type, the length and a two-byte handle, which every structure begins with.
constexpr std::size_t kStructureHeaderSize = 4;

void Publish(Core::Device& device, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        device, Core::Attribute(name, Core::AttributeValue(text)), false);
}

}  // namespace

ServerSMBIOSInfoPublisher::ServerSMBIOSInfoPublisher() {
    Platform::Firmware& firmware = Platform::Services::GetFirmware();
    std::vector<std::uint8_t> buffer(kInitialTableSize);
    std::uint32_t size =
        firmware.GetSystemFirmwareTable(Platform::kFirmwareProviderSmbios, 0, buffer.data(),
                                        static_cast<std::uint32_t>(buffer.size()));
    // A size larger than the buffer is the size needed, with nothing copied, so the table is asked
    // for once more with enough room.
    if (size > buffer.size()) {
        buffer.assign(size, 0);
        size = firmware.GetSystemFirmwareTable(Platform::kFirmwareProviderSmbios, 0, buffer.data(),
                                               static_cast<std::uint32_t>(buffer.size()));
        // A table that grew again in between was not copied: keep nothing rather than stale bytes.
        if (size > buffer.size()) size = 0;
    }
    // Also covers a failed call that gives 0. A table that is kept therefore holds at least the
    // whole raw header.
    if (size < kRawHeaderSize) return;
    // Cuts off the unused tail, so that table_.size() is the real end of the data in all later
    // bounds checks.
    buffer.resize(size);
    table_ = std::move(buffer);
}

ServerSMBIOSInfoPublisher::~ServerSMBIOSInfoPublisher() = default;

bool ServerSMBIOSInfoPublisher::IsStructure(std::size_t at) const {
    // The length byte must lie in the table and cover at least the header. Next reads that byte
    // unchecked, so IsStructure has to hold for at before Next is called.
    return at + 1 < table_.size() && table_[at + 1] >= kStructureHeaderSize;
}

std::size_t ServerSMBIOSInfoPublisher::Next(std::size_t at) const {
    // The length covers only the formatted area; the strings come after it. For a structure at 8
    // with length 4 and the strings "AB" and "C", the set starts at 12, its closing zero is at 17
    // and the next structure starts at 18.
    std::size_t p = at + table_[at + 1];
    const std::size_t end = table_.size();
    if (p >= end) return end;
    if (table_[p] != 0) {
        // Strings until one starts with a zero byte, then past that byte.
        while (p < end && table_[p] != 0) {
            while (p < end && table_[p] != 0) ++p;
            ++p;
        }
        // A string cut off by the end of the table leaves p one past end; that too is answered as
        // end.
        return p < end ? p + 1 : end;
    }
    // A structure without strings is closed by two zero bytes, and both have to be skipped to
    // reach the next one.
    if (p + 1 < end && table_[p + 1] == 0) return p + 2;
    return p + 1;
}

std::size_t ServerSMBIOSInfoPublisher::OffsetOf(const std::uint8_t* p) const {
    if (table_.empty() || p == nullptr) return table_.size();
    // Compare as addresses: a pointer from elsewhere is outside the table.
    std::less<const std::uint8_t*> before;
    const std::uint8_t* begin = table_.data();
    const std::uint8_t* end = begin + table_.size();
    if (before(p, begin) || !before(p, end)) return table_.size();
    return static_cast<std::size_t>(p - begin);
}

const std::uint8_t* ServerSMBIOSInfoPublisher::FindStructure(std::uint8_t type,
                                                             const std::uint8_t*& cursor) const {
    const std::size_t after = cursor ? OffsetOf(cursor) : 0;
    const bool searchAfter = cursor != nullptr;
    // Each call walks from the first structure again and takes the first match strictly beyond the
    // cursor, so passing the same cursor back moves on to the next one. A null cursor means from
    // the start. When nothing is left the cursor becomes null, and a further call would start
    // over.
    for (std::size_t at = kRawHeaderSize; at < table_.size() && IsStructure(at); at = Next(at)) {
        if (table_[at] == type && (!searchAfter || at > after)) {
            cursor = table_.data() + at;
            return cursor;
        }
    }
    cursor = nullptr;
    return nullptr;
}

std::string ServerSMBIOSInfoPublisher::GetString(std::uint8_t number,
                                                 const std::uint8_t* strings) const {
    return StringAt(number, OffsetOf(strings));
}

std::string ServerSMBIOSInfoPublisher::StringAt(std::uint8_t number, std::size_t p) const {
    const std::size_t end = table_.size();
    // String numbers start at 1; 0 in a field means that it has no string.
    if (number == 0 || p >= end || table_[p] == 0) return std::string();
    for (std::uint8_t n = 1;; ++n) {
        if (p >= end || table_[p] == 0) return std::string();  // the set ended first
        const std::size_t start = p;
        while (p < end && table_[p] != 0) ++p;
        // In a set of "AB" and "C", number 2 gives "C" and number 3 gives empty text. As n reaches
        // any number by 255 at the latest, it cannot wrap before the loop returns.
        if (n == number)
            return std::string(reinterpret_cast<const char*>(&table_[start]), p - start);
        ++p;
    }
}

std::uint8_t ServerSMBIOSInfoPublisher::FieldByte(const std::uint8_t* structure,
                                                  std::size_t offset) const {
    const std::size_t at = OffsetOf(structure);
    // A field beyond the structure's own length reads as 0 even if the table goes on, as those
    // bytes belong to the strings. A length of 0x19 ends at offset 0x18, so offset 0x19 gives 0.
    if (!IsStructure(at) || offset >= table_[at + 1] || at + offset >= table_.size()) return 0;
    return table_[at + offset];
}

std::uint16_t ServerSMBIOSInfoPublisher::FieldWord(const std::uint8_t* structure,
                                                   std::size_t offset) const {
    const std::size_t at = OffsetOf(structure);
    // Both bytes must be inside: with a length of 0x18, a word at 0x17 is refused and reads as 0.
    if (!IsStructure(at) || offset + 1 >= table_[at + 1] || at + offset + 1 >= table_.size())
        return 0;
    return Common::GetLe16(table_, at + offset);
}

std::string ServerSMBIOSInfoPublisher::FieldString(const std::uint8_t* structure,
                                                   std::size_t offset) const {
    const std::size_t at = OffsetOf(structure);
    if (!IsStructure(at)) return std::string();
    // The field holds only a string number; the text is looked up in the set that begins right
    // after the formatted area.
    return StringAt(FieldByte(structure, offset), at + table_[at + 1]);
}

bool ServerSMBIOSInfoPublisher::PublishServerInfo(const Common::shared_ptr<Core::Device>& server,
                                                  const Common::shared_ptr<Core::Device>& parent) {
    auto* named = dynamic_cast<Schema::Server*>(server.Get());
    // Without a table, or for a device of another class, the parent is not handed the server
    // either.
    if (!HasTable() || named == nullptr) return false;
    Publish(*server, ATTR_NAME_SMBIOS_VERSION,
            Common::UInt8ToString(table_[1]) + "." + Common::UInt8ToString(table_[2]));

    bool found = false;
    const std::uint8_t* cursor = nullptr;
    if (const std::uint8_t* bios = FindStructure(kBiosInformation, cursor)) {
        Publish(*server, ATTR_NAME_BIOS_VENDOR, FieldString(bios, 0x04));
        Publish(*server, ATTR_NAME_BIOS_VERSION, FieldString(bios, 0x05));
        Publish(*server, ATTR_NAME_BIOS_RELEASE_DATE, FieldString(bios, 0x08));
        found = true;
    }
    // Starts again from the beginning, since the system structure may come before the BIOS one in
    // the table.
    cursor = nullptr;
    if (const std::uint8_t* system = FindStructure(kSystemInformation, cursor)) {
        const std::string product = FieldString(system, 0x05);
        Publish(*server, ATTR_NAME_PRODUCT_MANUFACTURER, FieldString(system, 0x04));
        Publish(*server, ATTR_NAME_PRODUCT_NAME, product);
        Publish(*server, ATTR_NAME_PRODUCT_VERSION, FieldString(system, 0x06));
        Publish(*server, ATTR_NAME_PRODUCT_SERIAL_NUMBER, FieldString(system, 0x07));
        // Older tables end before these two (FieldString reads 0 beyond the formatted area).
        Publish(*server, ATTR_NAME_PRODUCT_SKU, FieldString(system, 0x19));
        Publish(*server, ATTR_NAME_PRODUCT_FAMILY, FieldString(system, 0x1A));
        named->SetName(product);
        found = true;
    }
    int sockets = 0;
    cursor = nullptr;
    while (FindStructure(kProcessorInformation, cursor)) ++sockets;
    // Each processor structure counts as one socket, so two of them give 2. With none, the
    // attribute is left unset.
    if (sockets != 0)
        server->SetAttribute(ATTR_NAME_PROCESSOR_SOCKETS, Core::AttributeValue(sockets));

    // Handed over last, so that the parent receives the server with its attributes already set.
    // This happens even when found is false.
    if (parent) parent->ReceiveDevice(server);
    return found;
}
