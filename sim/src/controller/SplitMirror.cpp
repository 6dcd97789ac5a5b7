/*
 * Turns a join or split request into changes of stored logical drives. The entry point decodes the
 * sent configuration and picks the split or the join helper by the operation flag. Both helpers
 * make their refusals before they change a logical drive, so a refused request leaves the drives
 * as they were. They then write through StoreLayout, which keeps the raw configuration bytes and
 * the decoded geometry in step. The configuration signature rises only when a helper reports
 * success.
 */
#include "sim/src/controller/SplitMirror.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/ControllerReads.h"

namespace sim {

namespace {

// The least length a request must have, and the length StoreLayout gives the configurations it
// stores.
constexpr std::size_t kSplitConfigBytes = 1024;
constexpr std::uint8_t kBackupMark = 0x02;  // bKVTScratchPadLogicalDriveProperty
constexpr std::uint8_t kHiddenMark = 0x02;  // bBIOSDisableFlag

// Returns false so that a helper can answer the host and leave in one statement; the caller then
// leaves the configuration signature alone.
bool Refuse(BmicCall& call) {
    call.exchange.InvalidField();
    return false;
}

std::size_t SplitFieldAt(const char* field) {
    return static_cast<std::size_t>(
        StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", field).value_or(0));
}

// A field that cannot be read counts as 0. For bBreakUpFlags that means no known operation, which
// ends in the refusing default case.
std::uint64_t SplitField(const std::vector<std::uint8_t>& config, const char* field) {
    const StructureProxy v("LOGICAL_DRIVE_CONFIG", config.data(), config.size());
    return v.GetFieldNumber(field).value_or(0);
}

// Writes in place and never grows the vector, which is why StoreLayout resizes before its own
// writes.
void PutSplitField(std::vector<std::uint8_t>& config, const char* field, std::uint64_t value) {
    StructureWriter w("LOGICAL_DRIVE_CONFIG", config.data(), config.size());
    w.SetFieldNumber(field, value);
}

// The drive-map and count fields of a stored configuration for these drives and level, as the
// firmware keeps them.
void StoreLayout(const Controller& c, LogicalDrive& ld, std::vector<std::uint8_t> config,
                 const std::vector<std::uint16_t>& drives, std::uint8_t faultTolerance) {
    // Pads a short configuration with zeros and cuts a long one, so the copies and writes below
    // work on a buffer of known size.
    config.resize(kSplitConfigBytes, 0);
    LogicalDriveSpec shape;
    shape.dataDrives = drives;
    // Built for its four drive maps alone; the other bytes of it are dropped. The shape is given
    // no spares, in line with spareDrives being cleared below.
    const std::vector<std::uint8_t> maps = BuildLogicalDriveConfig(c, shape);
    for (const char* field : {"dwDriveAssignmentMap", "pbBigDriveAssignmentMap",
                              "dwSpareAssignmentMap", "pbBigSpareAssignmentMap"}) {
        const auto info = StructureCatalogue::FindField("LOGICAL_DRIVE_CONFIG", field);
        if (info && info->offset + info->size <= maps.size() &&
            info->offset + info->size <= config.size())
            std::copy_n(maps.begin() + static_cast<std::ptrdiff_t>(info->offset), info->size,
                        config.begin() + static_cast<std::ptrdiff_t>(info->offset));
    }
    const std::size_t n = drives.size();
    PutSplitField(config, "wAssignedDrives", n);
    PutSplitField(config, "wFaultToleranceMode", faultTolerance);
    // Mode 2 with 4 drives consumes 2, mode 6 with 6 drives consumes 4, and any other mode is
    // stored as consuming 0.
    PutSplitField(config, "wDrivesConsumedForFaultTolerance",
                  faultTolerance == 2 ? n / 2 : (faultTolerance == 6 ? n * 2 / 3 : 0));
    // A join builds its configuration from the request, which still carries operation 2 or 14; the
    // stored one must not keep it.
    PutSplitField(config, "bBreakUpFlags", 0);
    ld.config = std::move(config);
    ld.geometry.dataDrives = drives;
    ld.geometry.spareDrives.clear();
    ld.geometry.faultTolerance = faultTolerance;
    // Reads the configuration just moved in, so it has to follow that assignment.
    ld.exposed = !HiddenFromHost(ld.config);
}

// Mirror group of each data drive of a mirrored logical drive: the lower index of a pair, the
// group number of three copies.
std::map<std::uint16_t, std::uint16_t> MirrorGroupsOf(const LogicalDrive& ld) {
    // Both drives of a pair must end up under one key. If drive 3 has entry 7 and drive 7 has
    // entry 3, the smaller of drive and entry is 3 for both. In mode 6 the entry already is the
    // common key.
    std::map<std::uint16_t, std::uint16_t> groups;
    const std::vector<std::uint16_t>& d = ld.geometry.dataDrives;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const std::uint16_t entry = PairedDriveEntry(ld, i);
        groups[d[i]] = ld.geometry.faultTolerance == 2 ? std::min(d[i], entry) : entry;
    }
    return groups;
}

bool SplitLogicalDrive(BmicCall& call, LogicalDrive& source, const LogicalGeometry& sent,
                       const std::vector<std::uint8_t>& request) {
    Controller& c = call.controller;
    const std::uint8_t ft = source.geometry.faultTolerance;
    // A split lowers the level by one copy: mode 6 may only become 2, and mode 2 only 0.
    if ((ft != 2 && ft != 6) || sent.faultTolerance != (ft == 6 ? 2 : 0)) return Refuse(call);
    const auto number = static_cast<std::uint16_t>(SplitField(request, "wOtherVolumeDriveNumber"));
    if (number >= c.maxLogicalDrives || c.logicalDrives.count(number)) return Refuse(call);
    // Each pair keeps one drive, each group of three two; the rest form the split-off half.
    const std::map<std::uint16_t, std::uint16_t> groups = MirrorGroupsOf(source);
    // For each group, members counts the source's drives and kept counts those the sent map leaves
    // with the source.
    std::map<std::uint16_t, std::size_t> kept, members;
    for (const auto& [drive, group] : groups) ++members[group];
    for (const std::uint16_t d : sent.dataDrives) {
        const auto it = groups.find(d);
        if (it == groups.end()) return Refuse(call);
        ++kept[it->second];
    }
    const std::size_t keep = ft == 6 ? 2 : 1;
    // A group must be complete and keep exactly its share. In mode 6 that is 3 members with 2
    // kept; sending all 3, or just 1, is refused. A group the sent map does not touch reads as 0
    // kept and is refused too.
    for (const auto& [group, count] : members)
        if (count != keep + 1 || kept[group] != keep) return Refuse(call);
    // The split-off drives stay in the order the source lists them.
    std::vector<std::uint16_t> rest;
    for (const std::uint16_t d : source.geometry.dataDrives)
        if (std::find(sent.dataDrives.begin(), sent.dataDrives.end(), d) == sent.dataDrives.end())
            rest.push_back(d);

    const std::uint64_t sourceSignature = SplitField(source.config, "dwSignature");
    const std::uint64_t newSignature = SplitField(request, "dwOtherVolumeSignature");
    // From here on nothing is refused. The source reference is still used after this insertion, so
    // the container must keep references to its elements valid.
    LogicalDrive& split = c.logicalDrives[number];
    split.number = number;
    // Uses the configuration signature as it stands before this split raises it, cut to its low
    // byte.
    split.volumeId = VolumeIdentifier(static_cast<std::uint8_t>(c.slot),
                                      static_cast<std::uint8_t>(c.configurationSignature), number);
    // Carries over extent, sizes and strip; StoreLayout then replaces the drives, spares and fault
    // tolerance.
    split.geometry = source.geometry;
    split.label = source.label;
    std::vector<std::uint8_t> splitConfig = source.config;
    PutSplitField(splitConfig, "dwSignature", newSignature);
    PutSplitField(splitConfig, "dwOtherVolumeSignature", sourceSignature);
    PutSplitField(splitConfig, "wOtherVolumeDriveNumber", source.number);
    const std::size_t hiddenAt = SplitFieldAt("bBIOSDisableFlag");
    if (hiddenAt < splitConfig.size() && hiddenAt < request.size()) {
        // Takes the hidden bit alone from the request and the other bits from the source: 0x05
        // with a request of 0x02 gives 0x07. This must precede StoreLayout, which derives the
        // exposed state from it.
        splitConfig[hiddenAt] = static_cast<std::uint8_t>((splitConfig[hiddenAt] & ~kHiddenMark) |
                                                          (request[hiddenAt] & kHiddenMark));
    }
    StoreLayout(c, split, std::move(splitConfig), rest, 0);
    // Both halves hold the data of the moment of the split.
    split.data.CopyFrom(source.data);

    // The source's own bytes are the base, so the request supplies its new drives, level and
    // partner fields and nothing else.
    std::vector<std::uint8_t> kept0 = source.config;
    PutSplitField(kept0, "dwOtherVolumeSignature", newSignature);
    PutSplitField(kept0, "wOtherVolumeDriveNumber", number);
    StoreLayout(c, source, std::move(kept0), sent.dataDrives, sent.faultTolerance);
    source.pairedDrives.clear();
    return true;
}

bool JoinLogicalDrives(BmicCall& call, LogicalDrive& target, const LogicalGeometry& sent,
                       const std::vector<std::uint8_t>& request, bool rollback) {
    Controller& c = call.controller;
    const auto number = static_cast<std::uint16_t>(SplitField(request, "wOtherVolumeDriveNumber"));
    // A drive named as its own partner counts as missing; otherwise the erase at the end would
    // remove the target itself.
    LogicalDrive* other = number == target.number ? nullptr : FindLogical(c, number);
    if (!other || (sent.faultTolerance != 2 && sent.faultTolerance != 6)) return Refuse(call);
    std::set<std::uint16_t> both(target.geometry.dataDrives.begin(),
                                 target.geometry.dataDrives.end());
    both.insert(other->geometry.dataDrives.begin(), other->geometry.dataDrives.end());
    // The sent map must be exactly the union of both halves, with no drive left out and none
    // added. Comparing sets makes the order irrelevant.
    if (both != std::set<std::uint16_t>(sent.dataDrives.begin(), sent.dataDrives.end()))
        return Refuse(call);
    const std::size_t markAt = SplitFieldAt("bKVTScratchPadLogicalDriveProperty");
    const bool otherIsBackup =
        markAt < other->config.size() && (other->config[markAt] & kBackupMark) != 0;
    // Swaps only when the partner carries the backup mark; without it the target already holds the
    // data that stays. The unwanted data leaves with the partner when that is erased.
    if (rollback && otherIsBackup) std::swap(target.data, other->data);
    // Relies on the entry point having refused requests shorter than this.
    std::vector<std::uint8_t> joined(request.begin(), request.begin() + kSplitConfigBytes);
    // Layout fields the firmware keeps of the drive itself.
    for (const char* field : {"dwBlocksPerDrive", "qwExtendedBlocksPerDrive", "dwDataOffset",
                              "qwExtendedOffsetToData", "dwBlocksOnVolume"}) {
        const auto info = StructureCatalogue::FindField("LOGICAL_DRIVE_CONFIG", field);
        if (info && info->offset + info->size <= target.config.size())
            std::copy_n(target.config.begin() + static_cast<std::ptrdiff_t>(info->offset),
                        info->size, joined.begin() + static_cast<std::ptrdiff_t>(info->offset));
    }
    // The request named the partner, which is about to disappear, so the joined drive must not go
    // on referring to it.
    PutSplitField(joined, "dwOtherVolumeSignature", 0);
    PutSplitField(joined, "wOtherVolumeDriveNumber", 0);
    std::vector<std::uint16_t> drives(both.begin(), both.end());
    StoreLayout(c, target, std::move(joined), drives,
                static_cast<std::uint8_t>(sent.faultTolerance));
    target.pairedDrives.clear();
    EndSsdCachePairs(c, number);
    // The other pointer refers to this entry and must not be used past this point.
    c.logicalDrives.erase(number);
    return true;
}

}  // namespace

void JoinSplitLogicalDrive(BmicCall& call) {
    Controller& c = call.controller;
    Exchange& x = call.exchange;
    const std::vector<std::uint8_t>& request = x.dataOut;
    if (request.size() < kSplitConfigBytes) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    // Recorded as soon as the length is right, so requests refused further down are in the list as
    // well.
    c.joinSplitRequests.emplace_back(
        call.unit, std::vector<std::uint8_t>(request.begin(), request.begin() + kSplitConfigBytes));
    LogicalDrive* ld = call.unit < c.maxLogicalDrives ? FindLogical(c, call.unit) : nullptr;
    if (!ld) return x.InvalidField();
    LogicalGeometry sent;
    std::string why;
    if (!DecodeLogicalDriveConfig(c, request.data(), request.size(), sent, why))
        return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    bool changed = false;
    // The value is compared whole, not bit by bit: 14 contains the bit of 2 but takes the rollback
    // case alone.
    switch (SplitField(request, "bBreakUpFlags")) {
        case 1:
            changed = SplitLogicalDrive(call, *ld, sent, request);
            break;
        case 2:
            changed = JoinLogicalDrives(call, *ld, sent, request, false);
            break;
        case 14:
            changed = JoinLogicalDrives(call, *ld, sent, request, true);
            break;
        default:
            return x.InvalidField();
    }
    if (changed) ++c.configurationSignature;
}

}  // namespace sim
