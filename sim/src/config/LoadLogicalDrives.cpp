// Logical drives: each one's RAID level, drives, size, strip and state; the arrays that follow
// from the drive sets they share; the spares of those arrays; and the sizes and offsets, array by
// array in configuration order, compiled into LOGICAL_DRIVE_CONFIG images.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

namespace {

// bConfigurationFlags: a transformation is under way.
constexpr std::uint8_t kConfigurationTransforming = 0x02;

}  // namespace

// Compiles a controller's logical drives in two passes over a list of LdPlan. The first pass reads
// and checks each entry on its own. Then the plans are compared with each other: drive sets must
// be equal or disjoint, and spares are matched to the arrays. The second pass gives each plan its
// place on the drives, encodes it and adds the result to c.logicalDrives. The sorted drive list in
// LdPlan::key identifies an array throughout, and the second pass relies on the comparison having
// passed.
bool Compiler::LogicalDrives(const json& j, const std::string& path, Controller& c,
                             const std::map<std::string, Drive*>& byLocation) {
    const json* lds = r_.Array(j, path, "logicalDrives");
    const json* spares = r_.Array(j, path, "spares");
    if (!lds || !spares) return false;
    if (lds->size() > c.maxLogicalDrives) {
        return r_.Fail(Reader::At(path, "logicalDrives"),
                       std::to_string(lds->size()) + " logical drives, the controller takes " +
                           std::to_string(c.maxLogicalDrives));
    }
    std::vector<LdPlan> plans;
    // Both are shared by the entries of one controller: the set catches repeated numbers,
    // nextNumber supplies a number for an entry that gives none.
    std::set<std::uint16_t> numbers;
    std::uint16_t nextNumber = 0;
    for (std::size_t i = 0; i < lds->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "logicalDrives"), i);
        const json& lj = (*lds)[i];
        LdPlan p;
        p.path = at;
        if (!PlanLogicalDrive(lj, at, c, byLocation, numbers, nextNumber, p)) return false;
        plans.push_back(std::move(p));
    }
    if (!ArraysShareWholeDriveSets(plans)) return false;
    SparesByArray sparesByArray;
    if (!Spares(*spares, path, byLocation, plans, sparesByArray)) return false;
    // Sizes and offsets, array by array in configuration order.
    std::map<std::vector<std::uint16_t>, std::uint64_t> used;
    for (LdPlan& p : plans) {
        // used starts at 0 for a new key and is advanced through the reference. If the first
        // logical drive of an array takes 1000 blocks per drive, the second one on the same drives
        // starts at block 1000.
        if (!SizeLogicalDrive(c, p, used[p.key])) return false;
        // Spares belong to the array, so each of its logical drives gets the same list.
        const auto sp = sparesByArray.find(p.key);
        if (sp != sparesByArray.end()) p.spec.spareDrives = sp->second;
        // The number goes into the upper 16 bits, counted from 1: logical drive 0 flips 0x00010000
        // and drive 1 flips 0x00020000. Even drive 0 thus differs from the controller's signature.
        p.spec.signature = c.configurationSignature ^ (0x00010000u * (p.spec.number + 1u));
        if (!BuildLogicalDrive(c, p)) return false;
    }
    return true;
}

// Reads one entry into p without placing it on the drives. The order matters: the layout needs the
// drive count and groups, the strip in blocks needs the drives' block size, and PairedDrives needs
// the drive list.
bool Compiler::PlanLogicalDrive(const json& lj, const std::string& at, const Controller& c,
                                const std::map<std::string, Drive*>& byLocation,
                                std::set<std::uint16_t>& numbers, std::uint16_t& nextNumber,
                                LdPlan& p) {
    if (!r_.Object(lj, at,
                   {"number",
                    "raid",
                    "drives",
                    "gb",
                    "stripeKib",
                    "groups",
                    "name",
                    "exposed",
                    "status",
                    "external",
                    "boxIndex",
                    "configModMajorVersion",
                    "transforming",
                    "originalDrives",
                    "pairedDrives",
                    "partitions",
                    "blocksLeft",
                    "replacing",
                    "cacheFor",
                    "start",
                    "alignExponent",
                    "moreUnitFlags",
                    "redundantCablingFlags",
                    "comment"})) {
        return false;
    }
    if (!r_.Text(lj, at, "raid", p.raid, true, 8)) return false;
    p.raid = Lower(p.raid);
    if (!r_.Has(lj, "drives"))
        return r_.Fail(Reader::At(at, "drives"), "missing (the bays of the logical drive)");
    if (!DriveList(lj["drives"], Reader::At(at, "drives"), byLocation, p.spec.dataDrives))
        return false;
    // Whether a size was given is kept apart from its value, because without one the logical drive
    // takes the space left on its drives.
    p.sized = r_.Has(lj, "gb");
    if (!r_.Gigabytes(lj, at, "gb", p.gb, false)) return false;
    if (!r_.Num(lj, at, "stripeKib", p.stripKib, false, 8, 1024)) return false;
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 384 & 383 is
    // 256 and is refused. The lower limit of 8 keeps 0 away from this test.
    if ((p.stripKib & (p.stripKib - 1)) != 0)
        return r_.Fail(Reader::At(at, "stripeKib"), "must be a power of two");
    if (!r_.Num(lj, at, "groups", p.spec.groups, false, 0, 64) ||
        !r_.Num(lj, at, "configModMajorVersion", p.spec.configModMajorVersion, false, 0, 255))
        return false;
    if (!r_.AsciiText(lj, at, "name", p.label, false, 64) ||
        !r_.Boolean(lj, at, "exposed", p.exposed) || !r_.Boolean(lj, at, "external", p.external) ||
        !r_.Num(lj, at, "boxIndex", p.boxIndex, false, 0, 255)) {
        return false;
    }
    if (r_.Has(lj, "boxIndex") && !p.external)
        return r_.Fail(Reader::At(at, "boxIndex"), "only an external logical drive has a box");
    // The entry is kept by pointer because its partitions are read in BuildLogicalDrive, so the
    // JSON must stay in place until then.
    p.source = &lj;
    std::string why;
    // An empty result means that the level does not fit the drive count or groups, and why then
    // holds the reason.
    const auto layout =
        PlanRaid(p.raid, static_cast<std::uint16_t>(p.spec.dataDrives.size()), p.spec.groups, why);
    if (!layout) return r_.Fail(Reader::At(at, "raid"), why);
    p.spec.layout = *layout;
    // An entry without a number gets one more than the highest so far. The entries 5, none, 2,
    // none become 5, 6, 2 and 7.
    p.spec.number = nextNumber;
    if (!r_.Num(lj, at, "number", p.spec.number, false, 0, c.maxLogicalDrives - 1u)) return false;
    if (!numbers.insert(p.spec.number).second)
        return r_.Fail(Reader::At(at, "number"),
                       "logical drive number " + std::to_string(p.spec.number) + " is used twice");
    nextNumber = static_cast<std::uint16_t>(std::max<int>(nextNumber, p.spec.number + 1));
    // key is a sorted copy that serves for comparison and binary search. dataDrives keeps the
    // configured order, which PairedDrives depends on.
    p.key = p.spec.dataDrives;
    std::sort(p.key.begin(), p.key.end());
    std::uint32_t blockSize = 0;
    for (const std::uint16_t d : p.key) {
        const Drive* drive = c.DriveByIndex(d);
        // A block size of 0 marks the first drive, which sets the size the others must match.
        if (blockSize != 0 && drive->blockSize != blockSize)
            return r_.Fail(Reader::At(at, "drives"), "the drives mix 512- and 4096-byte blocks");
        blockSize = drive->blockSize;
    }
    p.spec.blockSize = blockSize;
    // 256 KiB is 512 blocks of 512 bytes or 64 blocks of 4096. The largest strip, 1024 KiB, is
    // 2048 blocks and fits 16 bits. The check below also protects the divisions by the strip in
    // SizeLogicalDrive.
    p.spec.stripBlocks = static_cast<std::uint16_t>(p.stripKib * 1024u / blockSize);
    if (p.spec.stripBlocks == 0)
        return r_.Fail(Reader::At(at, "stripeKib"), "smaller than one block");
    // -1 stands for no configured start, since 0 is a valid one.
    p.start = -1;
    if (r_.Has(lj, "start")) {
        std::uint64_t start = 0;
        if (!r_.Num(lj, at, "start", start, false, 0, ~std::uint64_t{0})) return false;
        p.start = static_cast<std::int64_t>(start);
    }
    if (!r_.Num(lj, at, "alignExponent", p.spec.alignExponent, false, 0, 255) ||
        !r_.Num(lj, at, "moreUnitFlags", p.spec.moreUnitFlags, false, 0, 255) ||
        !r_.Num(lj, at, "redundantCablingFlags", p.redundantCablingFlags, false, 0, 255))
        return false;
    if (!r_.Choice(
            lj, at, "status", p.status,
            {"ok", "failed", "interim-recovery", "ready-for-recovery", "recovering", "expanding",
             "queued-for-expansion", "rpi-in-progress", "rpi-queued", "improperly-connected"}))
        return false;
    if (!r_.Num(lj, at, "blocksLeft", p.blocksLeft, false, 0, ~std::uint64_t{0})) return false;
    if (r_.Has(lj, "replacing") &&
        !DriveList(lj["replacing"], Reader::At(at, "replacing"), byLocation, p.replacing))
        return false;
    if (r_.Has(lj, "cacheFor")) {
        std::uint16_t primary = 0;
        if (!r_.Num(lj, at, "cacheFor", primary, true, 0, c.maxLogicalDrives - 1u)) return false;
        // The primary's number travels in the plan and reaches the LogicalDrive directly, while
        // the property bit travels in p.spec and goes to the image builder.
        p.cacheFor = primary;
        p.spec.property |= 0x04;
    }
    return Transformation(lj, at, byLocation, p) && PairedDrives(lj, at, p);
}

// A transformation under way: the flag alone, or with the drives of the configuration before it.
bool Compiler::Transformation(const json& lj, const std::string& at,
                              const std::map<std::string, Drive*>& byLocation, LdPlan& p) {
    bool transforming = false;
    if (!r_.Boolean(lj, at, "transforming", transforming)) return false;
    if (r_.Has(lj, "originalDrives")) {
        if (!DriveList(lj["originalDrives"], Reader::At(at, "originalDrives"), byLocation,
                       p.originalDrives))
            return false;
        // Listing original drives implies a transformation, even when "transforming" is given as
        // false.
        transforming = true;
    }
    // The bit is added with OR, so flags already in the spec survive.
    if (transforming) p.spec.configurationFlags |= kConfigurationTransforming;
    return true;
}

// The mirror drive pair entries of the logical drive's drives, in the order of `drives`.
bool Compiler::PairedDrives(const json& lj, const std::string& at, LdPlan& p) {
    if (!r_.Has(lj, "pairedDrives")) return true;
    const std::string path = Reader::At(at, "pairedDrives");
    const json& list = lj["pairedDrives"];
    if (!list.is_array() || list.size() != p.spec.dataDrives.size())
        return r_.Fail(path, "expected one entry per drive of the logical drive");
    // Entry i belongs to the i-th drive as configured, not as sorted. With drives of index 4 and 2
    // and the entries 9 and 7, drive 4 maps to 9 and drive 2 to 7.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The unsigned test refuses negative numbers, fractions and strings before get is called;
        // the limit keeps the cast to 16 bits exact.
        if (!list[i].is_number_unsigned() || list[i].get<std::uint64_t>() > 0xFFFF)
            return r_.Fail(Reader::At(path, i), "expected a number 0..65535");
        p.pairedDrives[p.spec.dataDrives[i]] =
            static_cast<std::uint16_t>(list[i].get<std::uint64_t>());
    }
    return true;
}

// Arrays follow from shared drive sets; partly shared sets are a configuration error.
bool Compiler::ArraysShareWholeDriveSets(const std::vector<LdPlan>& plans) {
    // Compares each pair of plans once. {0,1} and {2,3} are two arrays, {0,1} twice is one array,
    // and {0,1,2} with {2,3} is refused. Afterwards a drive belongs to at most one key, which
    // Spares and the offsets per key build on.
    for (std::size_t a = 0; a < plans.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            if (plans[a].key == plans[b].key) continue;
            for (const std::uint16_t d : plans[a].key) {
                if (std::binary_search(plans[b].key.begin(), plans[b].key.end(), d)) {
                    return r_.Fail(Reader::At(plans[a].path, "drives"),
                                   "shares some but not all drives with " + plans[b].path +
                                       " (logical drives of one array use the same drives)");
                }
            }
        }
    }
    return true;
}

// Spares: each names a drive and the bays of the arrays it protects.
bool Compiler::Spares(const json& spares, const std::string& path,
                      const std::map<std::string, Drive*>& byLocation,
                      const std::vector<LdPlan>& plans, SparesByArray& sparesByArray) {
    for (std::size_t i = 0; i < spares.size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "spares"), i);
        const json& sj = spares[i];
        std::string bay;
        if (!r_.Object(sj, at, {"drive", "for", "comment"}) || !r_.Text(sj, at, "drive", bay, true))
            return false;
        const auto it = byLocation.find(bay);
        if (it == byLocation.end()) return r_.Fail(Reader::At(at, "drive"), "no drive at " + bay);
        const std::uint16_t spare = it->second->index;
        // Checked against the plans of the whole controller, so a drive that holds data in one
        // array cannot be a spare for another.
        for (const LdPlan& p : plans) {
            if (std::binary_search(p.key.begin(), p.key.end(), spare))
                return r_.Fail(Reader::At(at, "drive"), bay + " is a data drive of " + p.path);
        }
        std::vector<std::uint16_t> protectedBays;
        if (!r_.Has(sj, "for"))
            return r_.Fail(Reader::At(at, "for"), "missing (bays of the arrays the spare serves)");
        if (!DriveList(sj["for"], Reader::At(at, "for"), byLocation, protectedBays)) return false;
        for (std::size_t k = 0; k < protectedBays.size(); ++k) {
            const LdPlan* owner = nullptr;
            for (const LdPlan& p : plans) {
                // The loop may match several plans and keeps the last. That makes no difference,
                // because plans that share a drive have the same key.
                if (std::binary_search(p.key.begin(), p.key.end(), protectedBays[k])) owner = &p;
            }
            if (!owner)
                return r_.Fail(Reader::At(Reader::At(at, "for"), k),
                               "the drive belongs to no array");
            // One bay is enough to name an array. Naming two bays of the same array adds the spare
            // once, and bays of different arrays make it serve each of them.
            auto& list = sparesByArray[owner->key];
            if (std::find(list.begin(), list.end(), spare) == list.end()) list.push_back(spare);
        }
    }
    return true;
}

// The logical drive's block count, its offset on its drives (`offset`: the blocks its array's
// earlier logical drives use per drive, advanced past this one) and its blocks per drive.
bool Compiler::SizeLogicalDrive(const Controller& c, LdPlan& p, std::uint64_t& offset) {
    // The smallest drive limits the array, as each drive gives the same number of blocks.
    std::uint64_t smallest = ~std::uint64_t{0};
    for (const std::uint16_t d : p.key) smallest = std::min(smallest, c.DriveByIndex(d)->blocks);
    const std::uint64_t strip = p.spec.stripBlocks;
    // The stripe counts data only: a strip of 512 blocks over 3 data drives makes 1536.
    const std::uint64_t stripe = strip * p.spec.layout.dataDrives;
    // A configured start leaves a gap before the logical drive (or places it unaligned).
    if (p.start >= 0) offset = static_cast<std::uint64_t>(p.start);
    // The values are unsigned, so an offset beyond the end of the drive must become 0 here rather
    // than wrap to a huge amount of free space.
    const std::uint64_t freePerDrive = smallest > offset ? smallest - offset : 0;
    std::uint64_t blocks = 0;
    if (p.sized) {
        // Sizes are decimal gigabytes, rounded down to full stripes. 100 GB with 512-byte blocks
        // is 195312500 blocks; with a stripe of 1536 that leaves 127156 stripes, or 195311616
        // blocks.
        const auto want = static_cast<std::uint64_t>(std::floor(p.gb * 1e9 / p.spec.blockSize));
        blocks = want / stripe * stripe;
        if (blocks == 0) return r_.Fail(Reader::At(p.path, "gb"), "smaller than one full stripe");
    } else {
        // Counts whole strips per drive, then multiplies by the stripe. With 10000 free blocks, a
        // strip of 512 and 3 data drives that is 19 strips, so 29184 blocks in total and 9728 per
        // drive.
        blocks = freePerDrive / strip * stripe;
        if (blocks == 0) return r_.Fail(p.path, "no space left on its drives");
    }
    // Both branches yield a multiple of the stripe, so this division leaves no remainder.
    const std::uint64_t perDrive = blocks / p.spec.layout.dataDrives;
    // Only a configured size can fail here, as the other branch is derived from the free space.
    if (perDrive > freePerDrive) {
        return r_.Fail(Reader::At(p.path, "gb"),
                       "needs " + std::to_string(perDrive) + " blocks per drive, " +
                           std::to_string(freePerDrive) + " are free on its drives");
    }
    p.spec.blocks = blocks;
    p.spec.dataOffset = offset;
    p.spec.blocksPerDrive = perDrive;
    offset += perDrive;
    return true;
}

// The firmware's image of the logical drive, its state, identity and partitions.
bool Compiler::BuildLogicalDrive(Controller& c, const LdPlan& p) {
    LogicalDrive ld;
    ld.number = p.spec.number;
    const std::vector<std::uint8_t> image = BuildLogicalDriveConfig(c, p.spec);
    std::string why;
    // The geometry is read back from the encoded image rather than copied from the plan, so it
    // agrees with the bytes kept in ld.config. A failure here means that the encoder and decoder
    // disagree, hence the "internal" message.
    if (!DecodeLogicalDriveConfig(c, image.data(), image.size(), ld.geometry, why)) {
        return r_.Fail(p.path, "internal: " + why);
    }
    // Just the first 1024 bytes are kept, so the builder must return at least that many.
    ld.config.assign(image.begin(), image.begin() + 1024);
    ld.label = p.label;
    ld.exposed = p.exposed;
    ld.redundantCablingFlags = p.redundantCablingFlags;
    const std::string& status = p.status;
    // An absent status is empty and ends at 0, the same as "ok".
    ld.unitStatus = status == "failed"                 ? 1
                    : status == "interim-recovery"     ? 3
                    : status == "ready-for-recovery"   ? 4
                    : status == "recovering"           ? 5
                    : status == "expanding"            ? 10
                    : status == "queued-for-expansion" ? 12
                    : status == "rpi-in-progress"      ? 18
                    : status == "rpi-queued"           ? 19
                    : status == "improperly-connected" ? 7
                                                       : 0;
    ld.blocksLeft = p.blocksLeft;
    ld.replacementDrives = p.replacing;
    // ssdCache is filled only for a logical drive that names a primary.
    if (p.cacheFor) {
        ld.ssdCache = SsdCacheUnit{};
        ld.ssdCache->primary = *p.cacheFor;
    }
    ld.originalDrives = p.originalDrives;
    ld.pairedDrives = p.pairedDrives;
    // The identifier uses the number of controllers in hw_ at this moment plus one, so it depends
    // on when this runs relative to adding the controller.
    ld.volumeId = VolumeIdentifier(static_cast<std::uint8_t>(hw_->controllers.size() + 1),
                                   static_cast<std::uint8_t>(c.slot), ld.number);
    ld.external = p.external;
    ld.boxIndex = p.boxIndex;
    const std::string key = c.id + "&ld" + std::to_string(ld.number);
    // Uses the decoded block size and count. The key joins the controller's id and the number,
    // such as "c0&ld3" for an id of "c0".
    if (!Partitions(*p.source, p.path, ld.data, ld.geometry.blockSize, ld.geometry.blocks, key))
        return false;
    // emplace would quietly keep an existing entry with the same number; PlanLogicalDrive has
    // already refused repeated numbers.
    c.logicalDrives.emplace(ld.number, std::move(ld));
    return true;
}

}  // namespace sim::config
