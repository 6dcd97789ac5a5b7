// Partition tables and volumes: an MBR or GPT (with its protective MBR, primary header and entries
// and the backup entries and header at the end of the disk) written to a disk's media at load,
// partitions with mount points as volumes, and the volumes laid over extents of several disks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "COMMON/src/ByteOrder.h"
#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

namespace {

bool ParseGuid(const std::string& text, std::uint8_t out[16]) {
    std::string hex;
    for (char ch : text) {
        if (ch != '{' && ch != '}' && ch != '-') hex += ch;
    }
    if (hex.size() != 32) return false;
    std::uint8_t b[16];
    for (int i = 0; i < 16; ++i) {
        std::uint64_t v = 0;
        if (!Reader::ParseNumber("0x" + hex.substr(2 * i, 2), v)) return false;
        b[i] = static_cast<std::uint8_t>(v);
    }
    // Text order to memory order: the first three groups are little-endian.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) out[i] = b[order[i]];
    return true;
}

// A UTF-8 text (valid: the JSON parser checked it) as UTF-16 code units.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        std::uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The cylinder/head/sector form of a block in the 255-head, 63-sector translation; FFFFFFh
// when the block lies past what the form reaches.
void PutChs(std::uint8_t* at, std::uint64_t lba) {
    constexpr std::uint64_t kHeads = 255, kSectors = 63;
    const std::uint64_t cylinder = lba / (kHeads * kSectors);
    if (cylinder > 1023) {
        at[0] = at[1] = at[2] = 0xFF;
        return;
    }
    const std::uint64_t head = (lba / kSectors) % kHeads;
    const std::uint64_t sector = lba % kSectors + 1;
    at[0] = static_cast<std::uint8_t>(head);
    at[1] = static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0));
    at[2] = static_cast<std::uint8_t>(cylinder);
}

}  // namespace

struct Compiler::PartitionTable {
    bool gpt = false;
    std::uint32_t blockSize = 0;
    std::uint64_t blocks = 0;
    std::uint64_t mib = 0;  // blocks per MiB
    std::uint64_t firstUsable = 0;
    std::uint64_t lastUsable = 0;
    std::uint64_t next = 0;  // where a partition without "start" begins
    std::vector<std::pair<std::uint64_t, std::uint64_t>> taken;  // [first, end) of each partition
    std::vector<std::uint8_t> mbr;
    std::vector<std::uint8_t> table;  // the GPT entries: 128 of 128 bytes
    std::uint32_t diskTag = 0;
    std::string key;
};

// Writes an MBR or GPT partition table to the disk's media; partitions with "mount" become
// volumes. `key` is the disk's "<adapter>&<unit>".
bool Compiler::Partitions(const json& owner, const std::string& path, BlockStore& media,
                          std::uint32_t blockSize, std::uint64_t blocks, const std::string& key) {
    diskKeys_.insert(key);
    if (!r_.Has(owner, "partitions")) return true;
    const std::string at = Reader::At(path, "partitions");
    const json& pj = owner["partitions"];
    std::string style = "raw";
    if (!r_.Object(pj, at, {"style", "entries", "comment"}) ||
        !r_.Choice(pj, at, "style", style, {"mbr", "gpt", "raw"})) {
        return false;
    }
    if (style.empty()) style = "raw";
    const json* entries = r_.Array(pj, at, "entries");
    if (!entries) return false;
    if (style == "raw") {
        if (!entries->empty())
            return r_.Fail(Reader::At(at, "entries"), "a raw disk has no partitions");
        return true;
    }
    const bool gpt = style == "gpt";
    if (!gpt && entries->size() > 4)
        return r_.Fail(Reader::At(at, "entries"), "an MBR holds at most 4 partitions");
    if (entries->size() > 128) return r_.Fail(Reader::At(at, "entries"), "at most 128 partitions");
    PartitionTable t;
    t.gpt = gpt;
    t.blockSize = blockSize;
    t.blocks = blocks;
    t.key = key;
    t.mib = 1024 * 1024 / blockSize;
    t.firstUsable = gpt ? 2 + (128 * 128 + blockSize - 1) / blockSize : 1;
    t.lastUsable = gpt ? blocks - t.firstUsable : blocks - 1;
    t.next = t.mib;
    t.mbr.assign(blockSize, 0);
    t.table.assign(128 * 128, 0);
    t.diskTag = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if (!PartitionEntry((*entries)[i], Reader::At(Reader::At(at, "entries"), i), i, t))
            return false;
    }
    t.mbr[510] = 0x55;
    t.mbr[511] = 0xAA;
    Common::PutLe32(t.mbr, 440, t.diskTag);
    if (gpt) WriteGpt(t, media);
    media.Write(0, t.mbr.size(), t.mbr.data());
    return true;
}

// Entry i of the table: its place on the disk, its type and name, and its volume.
bool Compiler::PartitionEntry(const json& ej, const std::string& eat, std::size_t i,
                              PartitionTable& t) {
    if (!r_.Object(ej, eat, {"mib", "start", "type", "name", "mount", "comment"})) return false;
    std::uint64_t sizeMib = 0, startMib = t.next / t.mib;
    if (!r_.Number(ej, eat, "mib", sizeMib, true, 1, 1ull << 32) ||
        !r_.Number(ej, eat, "start", startMib, false, 0, 1ull << 32)) {
        return false;
    }
    const std::uint64_t first = startMib * t.mib;
    const std::uint64_t count = sizeMib * t.mib;
    if (first < t.firstUsable || first + count - 1 > t.lastUsable) {
        return r_.Fail(eat, "does not fit on the disk");
    }
    for (const auto& [otherFirst, otherEnd] : t.taken) {
        if (first < otherEnd && otherFirst < first + count)
            return r_.Fail(eat, "overlaps an earlier partition");
    }
    t.taken.emplace_back(first, first + count);
    t.next = first + count;
    std::string type = "basic", name;
    if (!r_.Text(ej, eat, "type", type, false, 40) || !r_.Text(ej, eat, "name", name, false, 36))
        return false;
    // A GPT name is 36 UTF-16 code units.
    const std::u16string name16 = Utf16(name);
    if (name16.size() > 36) return r_.Fail(Reader::At(eat, "name"), "longer than 36 UTF-16 units");
    if (t.gpt) {
        std::uint8_t guid[16];
        static const std::map<std::string, std::string> kGptTypes = {
            {"basic", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
            {"ldm", "AF9B60A0-1431-4F62-BC68-3311714A69AD"},
            {"msr", "E3C9E316-0B5C-4DB8-817D-F92DF00215AE"},
            {"efi", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"}};
        const auto alias = kGptTypes.find(type);
        if (!ParseGuid(alias != kGptTypes.end() ? alias->second : type, guid)) {
            return r_.Fail(Reader::At(eat, "type"), "expected basic, ldm, msr, efi or a GUID");
        }
        std::vector<std::uint8_t>::iterator e =
            t.table.begin() + static_cast<std::ptrdiff_t>(128 * i);
        std::copy(guid, guid + 16, e);
        // Invented partition identifiers: the disk's tag and the partition's number.
        std::uint8_t id[16] = {0x5A, 0x1D, 0x00, 0x00, 0, 0, 0x00, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 0};
        Common::PutLe32(id, 10, t.diskTag);
        id[15] = static_cast<std::uint8_t>(i + 1);
        std::copy(id, id + 16, e + 16);
        std::vector<std::uint8_t> tmp(128, 0);
        Common::PutLe64(tmp, 32, first);
        Common::PutLe64(tmp, 40, first + count - 1);  // inclusive
        for (std::size_t k = 0; k < name16.size(); ++k) Common::PutLe16(tmp, 56 + 2 * k, name16[k]);
        std::copy(tmp.begin() + 32, tmp.end(), e + 32);
    } else {
        std::uint64_t code = 0;
        if (type == "basic")
            code = 0x07;
        else if (type == "ldm")
            code = 0x42;
        else if (type == "efi")
            code = 0xEF;
        else if (!Reader::ParseNumber(type, code) || code == 0 || code > 0xFF || code == 0xEE) {
            return r_.Fail(Reader::At(eat, "type"),
                           "expected basic, ldm, efi or a partition type byte");
        }
        if (first > 0xFFFFFFFFu || count > 0xFFFFFFFFu)
            return r_.Fail(eat, "beyond what an MBR addresses");
        const std::size_t e = 446 + 16 * i;
        t.mbr[e + 4] = static_cast<std::uint8_t>(code);
        Common::PutLe32(t.mbr, e + 8, static_cast<std::uint32_t>(first));
        Common::PutLe32(t.mbr, e + 12, static_cast<std::uint32_t>(count));
    }
    if (r_.Has(ej, "mount")) {
        Volume v;
        if (!MountList(ej, eat, v.mountPoints)) return false;
        v.extents.push_back(VolumeExtent{t.key, first * t.blockSize, count * t.blockSize});
        AddVolume(std::move(v));
    }
    return true;
}

// The GPT: the protective MBR entry, the primary header and entries, the backup at the disk's end.
void Compiler::WriteGpt(PartitionTable& t, BlockStore& media) {
    // Protective MBR, header at block 1, entries from block 2.
    // CHS fields as UEFI gives them: the start 0/0/2, the end the last block's or FFFFFFh.
    t.mbr[446 + 1] = 0x00;
    t.mbr[446 + 2] = 0x02;
    t.mbr[446 + 3] = 0x00;
    t.mbr[446 + 4] = 0xEE;
    PutChs(&t.mbr[446 + 5], t.blocks - 1);
    Common::PutLe32(t.mbr, 446 + 8, 1);
    Common::PutLe32(t.mbr, 446 + 12,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(t.blocks - 1, 0xFFFFFFFFu)));
    std::vector<std::uint8_t> header(t.blockSize, 0);
    std::memcpy(header.data(), "EFI PART", 8);
    Common::PutLe32(header, 8, 0x00010000);
    Common::PutLe32(header, 12, 92);
    Common::PutLe64(header, 24, 1);
    Common::PutLe64(header, 32, t.blocks - 1);
    Common::PutLe64(header, 40, t.firstUsable);
    Common::PutLe64(header, 48, t.lastUsable);
    for (int k = 0; k < 4; ++k) header[56 + k] = static_cast<std::uint8_t>(t.diskTag >> (8 * k));
    Common::PutLe64(header, 72, 2);
    Common::PutLe32(header, 80, 128);
    Common::PutLe32(header, 84, 128);
    Common::PutLe32(
        header, 88,
        static_cast<std::uint32_t>(crc32(0, t.table.data(), static_cast<uInt>(t.table.size()))));
    Common::PutLe32(header, 16, static_cast<std::uint32_t>(crc32(0, header.data(), 92)));
    media.Write(t.blockSize, header.size(), header.data());
    media.Write(2ull * t.blockSize, t.table.size(), t.table.data());
    // The backup: the entries just below the last block, the header (pointing back at block
    // 1) in the last block.
    std::vector<std::uint8_t> backup = header;
    const std::uint64_t backupEntries = t.lastUsable + 1;
    Common::PutLe64(backup, 24, t.blocks - 1);
    Common::PutLe64(backup, 32, 1);
    Common::PutLe64(backup, 72, backupEntries);
    Common::PutLe32(backup, 16, 0);
    Common::PutLe32(backup, 16, static_cast<std::uint32_t>(crc32(0, backup.data(), 92)));
    media.Write(backupEntries * t.blockSize, t.table.size(), t.table.data());
    media.Write((t.blocks - 1) * t.blockSize, backup.size(), backup.data());
}

bool Compiler::MountList(const json& j, const std::string& path, std::vector<std::string>& out) {
    const json* mounts = r_.Array(j, path, "mount");
    if (!mounts) return false;
    for (std::size_t k = 0; k < mounts->size(); ++k) {
        const json wrap = {{"v", (*mounts)[k]}};
        std::string m;
        if (!r_.Text(wrap, Reader::At(Reader::At(path, "mount"), k), "v", m, true, 260))
            return false;
        out.push_back(m);
    }
    return true;
}

void Compiler::AddVolume(Volume v) {
    char name[80];
    std::snprintf(name, sizeof name, "\\\\?\\Volume{5a1d0000-0000-4000-8000-%012zx}\\",
                  hw_->volumes.size() + 1);
    v.name = name;
    hw_->volumes.push_back(std::move(v));
}

// A volume laid over extents of one or more disks (a spanned or dynamic volume).
bool Compiler::VolumeAt(const json& j, const std::string& path) {
    if (!r_.Object(j, path, {"mount", "extents", "comment"})) return false;
    Volume v;
    if (!MountList(j, path, v.mountPoints)) return false;
    const json* extents = r_.Array(j, path, "extents");
    if (!extents) return false;
    if (extents->empty())
        return r_.Fail(Reader::At(path, "extents"), "a volume needs at least one extent");
    for (std::size_t i = 0; i < extents->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "extents"), i);
        const json& ej = (*extents)[i];
        VolumeExtent e;
        std::uint64_t start = 0, mib = 0;
        if (!r_.Object(ej, at, {"disk", "startMib", "mib"}) ||
            !r_.Text(ej, at, "disk", e.diskKey, true, 80) ||
            !r_.Number(ej, at, "startMib", start, true, 0, 1ull << 32) ||
            !r_.Number(ej, at, "mib", mib, true, 1, 1ull << 32)) {
            return false;
        }
        if (!diskKeys_.count(e.diskKey))
            return r_.Fail(Reader::At(at, "disk"),
                           "no disk \"" + e.diskKey + "\" (use <adapter>&<unit>)");
        e.offset = start << 20;
        e.length = mib << 20;
        v.extents.push_back(e);
    }
    AddVolume(std::move(v));
    return true;
}

}  // namespace sim::config
