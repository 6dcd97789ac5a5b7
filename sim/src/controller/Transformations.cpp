/*
 * Runs layout changes and rebuilds of logical drives as a queue of jobs, worked off one at a time.
 * A configuration request first brings the queue up to date, then is stored at once, queued as a
 * rebuild, or checked and queued as a change. Progress has no thread of its own:
 * AdvanceTransformations turns the time since transformTick into blocks and takes them off the
 * front job, so a job moves on only when that is called. The new geometry holds from acceptance,
 * while a change keeps its original one until FinishJob clears it.
 */
#include "sim/src/controller/Transformations.h"

#include <algorithm>
#include <set>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/ReuseCheck.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"
#include "sim/src/PortPath.h"

namespace sim {

namespace {

// The least length a request must have and the number of bytes stored from it.
constexpr std::size_t kChangeConfigBytes = 1024;
constexpr std::uint8_t kChangeTransformingFlag = 0x02;
constexpr std::uint8_t kUnitExpanding = 10;
constexpr std::uint8_t kUnitQueued = 12;
constexpr std::uint8_t kUnitFailed = 1;
constexpr std::uint8_t kUnitInterimRecovery = 3;
constexpr std::uint8_t kUnitReadyForRecovery = 4;
constexpr std::uint8_t kUnitRecovering = 5;
constexpr std::uint8_t kExpandFailed = 0x80;

std::size_t ConfigFieldAt(const char* field) {
    return static_cast<std::size_t>(
        StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", field).value_or(0));
}

void SetTransformingFlag(std::vector<std::uint8_t>& config, bool on) {
    const std::size_t at = ConfigFieldAt("bConfigurationFlags");
    // Offset 0 is how ConfigFieldAt reports an unknown field, so it is taken as nothing to set; a
    // configuration too short for the field is left alone as well.
    if (at == 0 || at >= config.size()) return;
    if (on)
        config[at] |= kChangeTransformingFlag;
    else
        config[at] &= static_cast<std::uint8_t>(~kChangeTransformingFlag);
}

// The level text PlanRaid knows for a fault-tolerance mode, group count and drive count.
std::string LevelOfMode(std::uint16_t mode, std::uint8_t groups, std::size_t drives) {
    // The same mode can mean two levels: mode 2 is "1" on 2 drives and "10" on 4, mode 3 is "5"
    // with one group and "50" with two. A mode not listed gives an empty text, which CheckChange
    // turns into a refusal.
    switch (mode) {
        case 0:
            return "0";
        case 1:
            return "4";
        case 2:
            return drives == 2 ? "1" : "10";
        case 3:
            return groups > 1 ? "50" : "5";
        case 5:
            return groups > 1 ? "60" : "6";
        case 6:
            return drives == 3 ? "1tvl" : "10tvl";
        default:
            return std::string();
    }
}

// Drive order counts, since the lists are compared as they stand. Spare drives do not, so a
// request that changes just the spares is stored at once without a job.
bool SameLayout(const LogicalGeometry& a, const LogicalGeometry& b) {
    return a.dataDrives == b.dataDrives && a.dataOffset == b.dataOffset &&
           a.blocksPerDrive == b.blocksPerDrive && a.blocks == b.blocks &&
           a.blockSize == b.blockSize && a.faultTolerance == b.faultTolerance &&
           a.stripBlocks == b.stripBlocks;
}

bool Shares(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    for (const std::uint16_t d : a)
        if (std::find(b.begin(), b.end(), d) != b.end()) return true;
    return false;
}

// Extents on drives both use overlap (strictly apart: no block in common).
bool Overlaps(const LogicalGeometry& mine, const LogicalGeometry& other) {
    // An extent has the same offset and length on each drive of its logical drive, so one
    // comparison serves for all shared drives. Extents that merely touch do not overlap: with 100
    // blocks at 0 and 100 at 100, the second test is 100 < 100.
    if (!Shares(mine.dataDrives, other.dataDrives)) return false;
    return mine.dataOffset < other.dataOffset + other.blocksPerDrive &&
           other.dataOffset < mine.dataOffset + mine.blocksPerDrive;
}

// The job at the front, which is the one running, counts as queued too.
bool IsQueued(const Controller& c, std::uint16_t number) {
    return std::find(c.transformQueue.begin(), c.transformQueue.end(), number) !=
           c.transformQueue.end();
}

// Why the new layout g of logical drive `number` cannot be taken; empty when it can.
std::string CheckChange(const Controller& c, std::uint16_t number, const LogicalDrive& ld,
                        const std::vector<std::uint8_t>& data, const LogicalGeometry& g) {
    // Must come first: the extent check further down uses the drive pointers without testing them
    // again.
    for (const std::uint16_t d : g.dataDrives) {
        const Drive* drive = c.DriveByIndex(d);
        if (!drive || drive->failed) return "data drive " + std::to_string(d) + " is not healthy";
    }
    const auto mode = Common::GetLe16(data, ConfigFieldAt("wFaultToleranceMode"));
    const std::uint8_t groups = data[ConfigFieldAt("bNumberOfParityGroups")];
    const std::string level = LevelOfMode(mode, groups, g.dataDrives.size());
    if (level.empty()) return "unknown fault-tolerance mode " + std::to_string(mode);
    std::string why;
    const auto layout =
        PlanRaid(level, static_cast<std::uint16_t>(g.dataDrives.size()), groups, why);
    if (!layout) return why;
    if (Common::GetLe16(data, ConfigFieldAt("wDrivesConsumedForFaultTolerance")) !=
        layout->consumed)
        return "wDrivesConsumedForFaultTolerance is not " + std::to_string(layout->consumed);
    if (g.stripBlocks == 0) return "the stripe size is 0";
    // An equal size passes, so a change of level, strip or drives alone is possible; shrinking is
    // not.
    if (g.blocks < ld.geometry.blocks) return "the size is below the current one";
    // With 1000 blocks per drive and a plan of 3 data drives, up to 3000 blocks are accepted.
    if (g.blocks > g.blocksPerDrive * layout->dataDrives)
        return "the size exceeds blocks per drive times data drives";
    // The sum is the first block after the extent, so an extent may end exactly with the drive.
    for (const std::uint16_t d : g.dataDrives) {
        if (g.dataOffset + g.blocksPerDrive > c.DriveByIndex(d)->blocks)
            return "the extent ends beyond drive " + std::to_string(d);
    }
    const std::set<std::uint16_t> target(g.dataDrives.begin(), g.dataDrives.end());
    for (const auto& [n, other] : c.logicalDrives) {
        if (n == number) continue;
        // Another array's drives are taken only all together (a logical drive moving onto that
        // array, at an extent apart from its logical drives), never in part.
        const bool sameArray = Shares(other.geometry.dataDrives, ld.geometry.dataDrives) ||
                               (other.originalGeometry &&
                                Shares(other.originalGeometry->dataDrives, ld.geometry.dataDrives));
        // If another array uses drives 0, 1 and 2, a move onto exactly these passes this test,
        // while one onto 0 and 1, or onto 0 to 3, is refused.
        if (!sameArray && Shares(g.dataDrives, other.geometry.dataDrives) &&
            target != std::set<std::uint16_t>(other.geometry.dataDrives.begin(),
                                              other.geometry.dataDrives.end()))
            return "the drives overlap those of logical drive " + std::to_string(n) + " in part";
        // A queued job runs before this one, so the blocks it leaves are free by then; the
        // original extent of a job that failed stays taken.
        if (Overlaps(g, other.geometry) ||
            (other.originalGeometry && !IsQueued(c, n) && Overlaps(g, *other.originalGeometry)))
            return "the extent overlaps logical drive " + std::to_string(n);
    }
    return std::string();
}

// The new layout only puts healthy drives where failed ones were: the same extent, level and
// stripe on as many drives, each drive that leaves failed, each that joins healthy and no other
// logical drive's. Empty when it is no such heal; else the joining drives.
std::vector<std::uint16_t> HealedDrives(const Controller& c, std::uint16_t number,
                                        const LogicalDrive& ld, const LogicalGeometry& g) {
    const LogicalGeometry& now = ld.geometry;
    // Mode 0 is ruled out because it has no redundancy to rebuild a lost drive from.
    if (g.dataDrives.size() != now.dataDrives.size() || g.dataOffset != now.dataOffset ||
        g.blocksPerDrive != now.blocksPerDrive || g.blocks != now.blocks ||
        g.blockSize != now.blockSize || g.faultTolerance != now.faultTolerance ||
        g.stripBlocks != now.stripBlocks || g.faultTolerance == 0)
        return {};
    std::vector<std::uint16_t> joining;
    for (const std::uint16_t d : g.dataDrives) {
        if (std::find(now.dataDrives.begin(), now.dataDrives.end(), d) != now.dataDrives.end())
            continue;
        const Drive* drive = c.DriveByIndex(d);
        if (!drive || drive->failed) return {};
        // A drive in use by another logical drive cannot serve as a replacement, even if its
        // extent there lies apart.
        for (const auto& [n, other] : c.logicalDrives)
            if (n != number &&
                std::find(other.geometry.dataDrives.begin(), other.geometry.dataDrives.end(), d) !=
                    other.geometry.dataDrives.end())
                return {};
        joining.push_back(d);
    }
    // A leaving drive the controller no longer knows counts as failed, whereas an unknown joining
    // drive was refused above.
    for (const std::uint16_t d : now.dataDrives) {
        if (std::find(g.dataDrives.begin(), g.dataDrives.end(), d) != g.dataDrives.end()) continue;
        const Drive* drive = c.DriveByIndex(d);
        if (drive && !drive->failed) return {};
    }
    // Empty also when the same drives were just reordered; the caller then treats the request as
    // an ordinary change.
    return joining;
}

// Ends a job that ran to completion. The status comes from the drives' health now, since one may
// have failed while the job ran: the unit is then degraded instead of healthy. A job that fails
// does not come here and so keeps its original geometry, which CheckChange goes on counting as
// taken.
void FinishJob(Controller& c, LogicalDrive& ld) {
    bool degraded = false;
    for (const std::uint16_t d : ld.geometry.dataDrives) {
        const Drive* drive = c.DriveByIndex(d);
        degraded = degraded || (drive && drive->failed);
    }
    ld.unitStatus = degraded ? kUnitInterimRecovery : 0;
    ld.blocksLeft = 0;
    if (ld.rebuildJob) {
        ld.rebuildJob = false;
        ld.rebuildingDrive.reset();
        ld.replacementDrives.clear();
    }
    ld.originalConfig.clear();
    ld.originalGeometry.reset();
    ld.originalDrives.clear();
    SetTransformingFlag(ld.config, false);
}

// The blocks done at which a fault of `percent` strikes a job of `total` blocks.
std::uint64_t FaultPoint(std::uint64_t total, std::uint8_t percent) {
    // Multiplying hundreds and remainder apart keeps total times percent from overflowing and
    // gives the same rounded-down result: for 250 blocks at 50 percent, 100 + 25 = 125.
    return total / 100 * percent + total % 100 * percent / 100;
}

}  // namespace

void ChangeLogicalDriveConfiguration(BmicCall& call) {
    Controller& c = call.controller;
    Exchange& x = call.exchange;
    const std::uint16_t number = call.unit;
    // Keeps the reason in the controller's list, while the host gets the same sense data whatever
    // the reason.
    const auto refuse = [&](const std::string& why) {
        c.transformRefusals.push_back("54h logical drive " + std::to_string(number) + ": " + why);
        x.Check(kSenseIllegalRequest, 0x26, 0x00);
    };
    // Has to run before the queue is looked at; a drive whose job has ended by now would otherwise
    // still be refused as busy.
    AdvanceTransformations(c);
    LogicalDrive* ld = FindLogical(c, number);
    if (!ld) return refuse("no such logical drive");
    if (IsQueued(c, number)) return refuse("a change of it is under way");
    const std::vector<std::uint8_t>& data = x.dataOut;
    if (data.size() < kChangeConfigBytes) return refuse("short configuration");
    LogicalGeometry g;
    std::string why;
    if (!DecodeLogicalDriveConfig(c, data.data(), data.size(), g, why)) return refuse(why);
    // Even a configuration that keeps the layout must count its drives right.
    if (Common::GetLe16(data, ConfigFieldAt("wAssignedDrives")) != g.dataDrives.size())
        return refuse("wAssignedDrives differs from the data-drive map");
    // No blocks have to move, so there is no job and the configuration signature stays, but other
    // fields, such as the hidden flag, take effect at once.
    if (SameLayout(g, ld->geometry)) {
        ld->config.assign(data.begin(), data.begin() + kChangeConfigBytes);
        ld->exposed = !HiddenFromHost(ld->config);
        ld->geometry = std::move(g);
        return;
    }
    // A degraded drive whose failed drives are replaced rebuilds onto the new ones, one job of
    // the queue like a change.
    if (ld->unitStatus == kUnitInterimRecovery) {
        const std::vector<std::uint16_t> joining = HealedDrives(c, number, *ld, g);
        if (!joining.empty()) {
            ld->config.assign(data.begin(), data.begin() + kChangeConfigBytes);
            ld->geometry = std::move(g);
            ld->rebuildJob = true;
            ld->replacementDrives = joining;
            ld->rebuildingDrive = joining.front();
            // A rebuild is measured in blocks of one drive and a change in blocks of the logical
            // drive; AdvanceTransformations picks its total the same way. Several joining drives
            // are one job and take no longer than one.
            ld->blocksLeft = ld->geometry.blocksPerDrive;
            // The test must precede the push below. On an empty queue the clock starts now, so
            // idle time is not credited to the job; otherwise the tick belongs to the running job
            // and must stay.
            if (c.transformQueue.empty()) {
                ld->unitStatus = kUnitRecovering;
                c.transformTick = Platform::Services::GetClock().SteadyNow();
            } else {
                ld->unitStatus = kUnitReadyForRecovery;
            }
            c.transformQueue.push_back(number);
            ++c.configurationSignature;
            return;
        }
    }
    why = CheckChange(c, number, *ld, data, g);
    if (!why.empty()) return refuse(why);
    // Saved before the request overwrites them. CheckChange needs the original geometry when it
    // judges changes of other logical drives.
    ld->originalConfig = ld->config;
    ld->originalGeometry = ld->geometry;
    ld->originalDrives = ld->geometry.dataDrives;
    ld->config.assign(data.begin(), data.begin() + kChangeConfigBytes);
    // Follows the copy, which would otherwise overwrite the flag with the request's byte;
    // FinishJob clears it again.
    SetTransformingFlag(ld->config, true);
    ld->geometry = std::move(g);
    // Counts down from the new size, so the geometry has to be in place already.
    ld->blocksLeft = ld->geometry.blocks;
    // Clears the mark an earlier failed change may have left.
    ld->expandFailure = 0;
    if (c.transformQueue.empty()) {
        ld->unitStatus = kUnitExpanding;
        c.transformTick = Platform::Services::GetClock().SteadyNow();
    } else {
        ld->unitStatus = kUnitQueued;
    }
    c.transformQueue.push_back(number);
    ++c.configurationSignature;
}

void AdvanceTransformations(Controller& c) {
    if (c.transformQueue.empty()) return;
    const auto now = Platform::Services::GetClock().SteadyNow();
    // At least 1, because the rate is a divisor below.
    const std::uint64_t rate = std::max<std::uint64_t>(c.transformBlocksPerSecond, 1);
    // A job the configuration started counts from the first look.
    if (c.transformTick == std::chrono::steady_clock::time_point{}) c.transformTick = now;
    // One call can finish several jobs, each starting with the time the previous one left over.
    while (!c.transformQueue.empty()) {
        LogicalDrive* ld = FindLogical(c, c.transformQueue.front());
        // The logical drive is gone, so its job is dropped without using up time.
        if (!ld) {
            c.transformQueue.pop_front();
            continue;
        }
        // What changes from here on the machine changes by itself: kvt's reads find it only by
        // asking again (the verify mode judges no kept answer against it).
        if (ld->unitStatus == kUnitQueued) {
            ld->unitStatus = kUnitExpanding;
            Common::Reuse::NoteChangedByItself(PortPath(c.id));
        }
        if (ld->rebuildJob && ld->unitStatus == kUnitReadyForRecovery) {
            ld->unitStatus = kUnitRecovering;
            Common::Reuse::NoteChangedByItself(PortPath(c.id));
        }
        // Also keeps a negative difference from turning into a huge unsigned number below.
        if (now <= c.transformTick) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - c.transformTick).count();
        // Saturates rather than wrapping: a fast rate over a long pause means "all of it".
        const std::uint64_t micros = static_cast<std::uint64_t>(elapsed);
        const std::uint64_t budget =
            micros > ~std::uint64_t{0} / rate ? ~std::uint64_t{0} : micros * rate / 1000000;
        // The tick stays where it is, so short intervals add up; at 1 block per second, frequent
        // calls would otherwise never make progress.
        if (budget == 0) return;
        const std::uint64_t total =
            ld->rebuildJob ? ld->geometry.blocksPerDrive : ld->geometry.blocks;
        // The inner minimum keeps the subtraction from wrapping if more blocks are left than the
        // total.
        const std::uint64_t done = total - std::min(total, ld->blocksLeft);
        std::uint64_t step = std::min(budget, ld->blocksLeft);
        bool failJob = false;
        if (c.transformFailPercent) {
            // The fault strikes if its point lies within this step, which is then cut to end
            // there. With 1000 blocks, 50 percent, 400 done and a step of 300, the step becomes
            // 100 and 500 blocks stay left.
            const std::uint64_t at = FaultPoint(total, *c.transformFailPercent);
            if (at >= done && at <= done + step) {
                step = at - done;
                failJob = true;
            }
        }
        // Looked at only if the job has not already failed. With fault tolerance the job carries
        // on with its full step, and FinishJob reports the unit degraded if the failed drive is
        // one of its own.
        if (!failJob && c.transformDriveFail) {
            const std::uint64_t at = FaultPoint(total, c.transformDriveFail->second);
            if (at >= done && at <= done + step) {
                if (Drive* drive = c.DriveByIndex(c.transformDriveFail->first))
                    drive->failed = true;
                c.transformDriveFail.reset();
                // Without fault tolerance the drive's data is gone with the drive.
                if (ld->geometry.faultTolerance == 0) {
                    step = at - done;
                    failJob = true;
                }
            }
        }
        ld->blocksLeft -= step;
        // Moves on by the time the step took, not to now. At 1000 blocks per second with 3 seconds
        // passed and 2000 blocks left, the tick moves 2 seconds and the next job gets the
        // remaining one.
        c.transformTick += std::chrono::microseconds(step * 1000000 / rate);
        Common::Reuse::NoteChangedByItself(PortPath(c.id));
        if (failJob) {
            // The fault strikes once; left set, it would hit the next job as well.
            c.transformFailPercent.reset();
            ld->unitStatus = kUnitFailed;
            // A rebuild that fails is no failed expansion.
            if (!ld->rebuildJob) ld->expandFailure = kExpandFailed;
            // Cleared only after the test above has read it.
            ld->rebuildJob = false;
            c.transformQueue.pop_front();
            continue;
        }
        // Blocks left here mean the whole budget was spent, so there is no time for another job.
        if (ld->blocksLeft != 0) return;
        FinishJob(c, *ld);
        c.transformQueue.pop_front();
    }
}

}  // namespace sim
