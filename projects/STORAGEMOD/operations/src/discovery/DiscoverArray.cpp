#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/CrossCast.h"
#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/RereadState.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveHolders.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/DriveMapFields.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr auto kAssignedDrives = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wAssignedDrives">;
constexpr auto kMoreUnitFlags = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags">;
constexpr auto kArrayConfigurationFlags =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bConfigurationFlags">;
constexpr auto kUnitStatus = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bUnitStatus">;

constexpr std::uint64_t kRpiInProgress = 18;
constexpr std::uint64_t kRpiQueued = 19;
constexpr std::uint64_t kPredictiveSpareActivation = 0x01;  // bMoreUnitFlags
constexpr std::uint64_t kIoBypassAcceleration = 0x08;       // bMoreUnitFlags
constexpr std::uint64_t kTransformationUnderWay = 0x02;     // bConfigurationFlags

// What one logical drive's reads give of its array, or an array being assembled.
struct ArrayInfo {
    explicit ArrayInfo(const BMICDevice& controller)
        : logicalDrives(controller),
          data(controller),
          transient(controller),
          spares(controller),
          activeSpares(controller),
          failed(controller) {}
    // An array kept as the tree holds it: its data and spare drives.
    ArrayInfo(const BMICDevice& controller, const DriveMap& keptData, const DriveMap& keptSpares)
        : logicalDrives(controller),
          data(PhysicalDriveMap::CopyFrom(keptData)),
          transient(controller),
          spares(PhysicalDriveMap::CopyFrom(keptSpares)),
          activeSpares(controller),
          failed(controller) {}

    LogicalDriveMap logicalDrives;
    PhysicalDriveMap data;
    PhysicalDriveMap transient;  // drives of an unfinished transformation's original set
    PhysicalDriveMap spares;
    PhysicalDriveMap activeSpares;
    PhysicalDriveMap failed;
    std::uint32_t spareActivationMode = 0;
    std::uint8_t acceleration = 0;
};

// What an array found holds, as Holds compares it with an array of the tree.
struct ArrayView {
    const DriveMap& logicalDrives;
    const DriveMap& data;
    const DriveMap& transient;
    const DriveMap& spares;
    const DriveMap& activeSpares;
    const DriveMap& failed;
    std::uint32_t spareActivationMode;
    std::uint8_t acceleration;
};

// Empty maps of the controller's sizes, made once per discovery for the arrays read in place.
struct EmptyMaps {
    explicit EmptyMaps(const BMICDevice& controller) : logical(controller), physical(controller) {}
    LogicalDriveMap logical;
    PhysicalDriveMap physical;
};

// One array found: the decoded record of its first logical drive as it stands, copied only when
// another logical drive merges into it or the maps change (most arrays of a large configuration
// hold one logical drive, and every reread gathers them all again), with its logical devices. An
// array of the tree still waiting for its logical drive is read in place, and copied only when a
// new device is built from it: each pass finds all of them again.
class GatheredArray {
public:
    explicit GatheredArray(std::shared_ptr<const ArrayInfo> first) : shared_(std::move(first)) {}
    GatheredArray(const BMICDevice& controller, Schema::Array& kept)
        : controller_(&controller), kept_(&kept) {}

    const DriveMap& Data() const { return kept_ ? kept_->GetDataDriveMap() : Info().data; }
    bool HasTransient() const { return !kept_ && !Info().transient.IsEmpty(); }
    // empty serves an array read in place (its spares and mode are the array's, the maps it has
    // no part in empty).
    ArrayView View(const std::optional<EmptyMaps>& empty) const {
        if (!kept_) {
            const ArrayInfo& info = Info();
            return {info.logicalDrives, info.data,   info.transient,           info.spares,
                    info.activeSpares,  info.failed, info.spareActivationMode, info.acceleration};
        }
        return {empty->logical,  kept_->GetDataDriveMap(),
                empty->physical, kept_->GetSpareDriveMap(),
                empty->physical, empty->physical,
                KeptSpareMode(), kept_->GetAccelerationMode()};
    }
    // What a new device is built from: the record, copied only for an array read in place.
    const ArrayInfo& Record() { return kept_ ? Own() : Info(); }
    ArrayInfo& Own() {
        if (kept_) {
            ArrayInfo& record =
                own_.emplace(*controller_, kept_->GetDataDriveMap(), kept_->GetSpareDriveMap());
            record.spareActivationMode = KeptSpareMode();
            record.acceleration = kept_->GetAccelerationMode();
            kept_ = nullptr;
        } else if (!own_) {
            own_.emplace(*shared_);
            shared_.reset();
        }
        return *own_;
    }

    // The array's logical devices as found, in rising number: each address is held by the
    // discovery's table, not copied (most arrays found are left as they are, compared in place).
    void AddDevice(const std::string& address, std::uint16_t number) {
        if (devices_++ == 0)
            first_ = {&address, number};
        else
            more_.push_back({&address, number});
    }
    bool SameDevices(const Schema::Array::LogicalDeviceList& held) const {
        if (held.Size() != devices_) return false;
        std::size_t k = 0;
        for (const Schema::Array::LogicalDevice& device : held) {
            const FoundDevice& found = k == 0 ? first_ : more_[k - 1];
            if (device.second != found.number || device.first != *found.address) return false;
            ++k;
        }
        return true;
    }
    Schema::Array::LogicalDeviceList Devices() const {
        Schema::Array::LogicalDeviceList list;
        for (std::size_t k = 0; k < devices_; ++k) {
            const FoundDevice& found = k == 0 ? first_ : more_[k - 1];
            list.PushBack(Schema::Array::LogicalDevice(*found.address, found.number));
        }
        return list;
    }

private:
    struct FoundDevice {
        const std::string* address = nullptr;
        std::uint16_t number = 0;
    };
    const ArrayInfo& Info() const { return own_ ? *own_ : *shared_; }
    std::uint32_t KeptSpareMode() const {
        return kept_->GetSpareDriveMap().IsEmpty() ? 0 : kept_->GetSpareRebuildMode();
    }

    std::shared_ptr<const ArrayInfo> shared_;
    std::optional<ArrayInfo> own_;
    const BMICDevice* controller_ = nullptr;
    Schema::Array* kept_ = nullptr;
    FoundDevice first_;
    std::vector<FoundDevice> more_;
    std::size_t devices_ = 0;
};
using ArrayInfoList = std::list<GatheredArray>;

bool SharesDrive(const DriveMap& a, const DriveMap& b) {
    return a.KeepsBitsAnd(b);
}

// The records gathered so far, in order, with the data drives each holds.
struct Gathered {
    ArrayInfoList list;
    std::vector<ArrayInfoList::iterator> byHolder;
    Schema::DriveHolders dataDrives;
};

// The first entry sharing a data drive with data, with its holder; the end when there is none.
std::pair<ArrayInfoList::iterator, std::size_t> SharingEntry(Gathered& arrays,
                                                             const DriveMap& data) {
    for (const std::size_t holder : arrays.dataDrives.Sharing(data)) {
        const ArrayInfoList::iterator entry = arrays.byHolder[holder];
        if (SharesDrive(entry->Data(), data)) return {entry, holder};
    }
    return {arrays.list.end(), 0};
}

// Indexes the data drives of the entry just appended.
void HoldArrayInfo(Gathered& arrays, ArrayInfoList::iterator entry) {
    arrays.dataDrives.Hold(arrays.byHolder.size(), entry->Data());
    arrays.byHolder.push_back(entry);
}

// The entry that now stands for record: the first entry sharing a data drive with it (merged
// into it), else one of record appended.
ArrayInfoList::iterator MergeArrayInfo(Gathered& arrays, std::shared_ptr<const ArrayInfo> record) {
    if (const auto [entry, holder] = SharingEntry(arrays, record->data);
        entry != arrays.list.end()) {
        ArrayInfo& merged = entry->Own();
        merged.logicalDrives.Or(record->logicalDrives);
        merged.data.Or(record->data);
        merged.transient.Or(record->transient);
        merged.spares.Or(record->spares);
        merged.activeSpares.Or(record->activeSpares);
        merged.failed.Or(record->failed);
        if (record->spareActivationMode == 1) merged.spareActivationMode = 1;
        merged.acceleration = static_cast<std::uint8_t>(merged.acceleration & record->acceleration);
        arrays.dataDrives.Hold(holder, record->data);
        return entry;
    }
    arrays.list.emplace_back(std::move(record));
    const ArrayInfoList::iterator entry = std::prev(arrays.list.end());
    HoldArrayInfo(arrays, entry);
    return entry;
}

bool RapidParityInitializationSupported(Schema::ArrayController& controller) {
    return controller.AttributeEquals(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
                                      ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE);
}

// What the logical drives of the controller give, and the accumulated data and spare drives.
struct Findings {
    explicit Findings(Schema::ArrayController& controller)
        : allData(controller),
          allSpares(controller),
          ioBypass(controller.AttributeEquals(ATTR_NAME_IO_BYPASS_SUPPORTED,
                                              ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE)),
          rapidParityInitialization(RapidParityInitializationSupported(controller)) {}

    Gathered arrays;
    // The members by logical drive number, in rising order (the drives are read so).
    std::vector<std::pair<std::uint16_t, ArrayInfoList::iterator>> byLogicalDrive;
    LogicalDriveConfigDataDriveMap allData;
    LogicalDriveConfigSpareDriveMap allSpares;
    // The controller's, read once for all its logical drives.
    bool ioBypass;
    bool rapidParityInitialization;
};

// What one logical drive's reads decoded, and what they were decoded with: the controller's
// limits and attributes the decoding consults and the commands it sent with their answers. When a
// later discovery finds the same and the commands, sent again, answer byte for byte as before,
// decoding again would give the same record: it is taken from here instead. Most steps of a
// configuration change one logical drive; the others' decodings serve every discovery after.
struct DecodedLogicalDrive {
    explicit DecodedLogicalDrive(Schema::ArrayController& controller)
        : maxLogicalDrives(controller.GetMaxLogicalDrives()),
          maxPhysicalDrives(controller.GetMaxPhysicalDrives()),
          data(controller),
          spares(controller),
          record(controller) {}

    std::uint16_t maxLogicalDrives;
    std::uint16_t maxPhysicalDrives;
    bool rapidParityInitialization = false;
    bool ioBypass = false;
    SendJournal::Journal journal;
    // The logical drive's change count (CommandCache::UnitChangeCount) it was decoded under.
    std::uint64_t builtUnder = 0;
    // A member of an array: record holds it, data and spares (active ones too) its share of the
    // controller's data and spare drives.
    bool member = false;
    LogicalDriveConfigDataDriveMap data;
    LogicalDriveConfigSpareDriveMap spares;
    ArrayInfo record;
    // What the verify mode excuses in it: a planted fault's answer it was decoded from.
    Common::Reuse::Made made;
};
// By logical drive number.
using DecodedLogicalDrives = std::vector<std::shared_ptr<const DecodedLogicalDrive>>;

bool SameDecodingInputs(const DecodedLogicalDrive& d, Schema::ArrayController& controller,
                        const Findings& findings) {
    return d.maxLogicalDrives == controller.GetMaxLogicalDrives() &&
           d.maxPhysicalDrives == controller.GetMaxPhysicalDrives() &&
           d.ioBypass == findings.ioBypass &&
           d.rapidParityInitialization == findings.rapidParityInitialization;
}

// Decodes logical drive k into d (member false when it is not a member of any array); false when
// a command failed (result tells).
bool DecodeLogicalDrive(Schema::ArrayController& controller, std::uint16_t k,
                        DecodedLogicalDrive& d, Core::OperationReturn& result) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(k);
    if (!ExecuteAndReport(config, &controller, result)) return false;
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(k);
    if (!ExecuteAndReport(status, &controller, result)) return false;

    const std::uint64_t unitStatus = kUnitStatus().Number(status.GetBuffer());
    if ((unitStatus == kRpiInProgress || unitStatus == kRpiQueued) && !d.rapidParityInitialization)
        return true;
    const auto& configuration = config.GetBuffer();
    if (kAssignedDrives().Number(configuration) == 0) return true;

    d.data = LogicalDriveConfigDataDriveMap(controller, configuration);
    d.spares = LogicalDriveConfigSpareDriveMap(controller, configuration);
    LogicalDriveStatusActiveSpareMap activeSpares(controller);
    activeSpares.ReadFromStructure(status.GetBytes(), status.GetBufferSize());
    LogicalDriveStatusFailedDriveMap failed(controller);
    failed.ReadFromStructure(status.GetBytes(), status.GetBufferSize());

    LogicalDriveConfigDataDriveMap transient(controller);
    bool read = true;
    if (kArrayConfigurationFlags().Number(configuration) & kTransformationUnderWay) {
        SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> original(k);
        read = ExecuteAndReport(original, &controller, result);
        if (read) transient.Or(LogicalDriveConfigDataDriveMap(controller, original.GetBuffer()));
    }
    transient.Remove(d.data);

    const std::uint64_t moreUnitFlags = kMoreUnitFlags().Number(configuration);
    ArrayInfo& record = d.record;
    record.logicalDrives.SetBit(k);
    record.data = PhysicalDriveMap::CopyFrom(d.data);
    record.transient = PhysicalDriveMap::CopyFrom(transient);
    record.spares = PhysicalDriveMap::CopyFrom(d.spares);
    record.activeSpares = PhysicalDriveMap::CopyFrom(activeSpares);
    record.failed = PhysicalDriveMap::CopyFrom(failed);
    record.spareActivationMode =
        !d.spares.IsEmpty() && (moreUnitFlags & kPredictiveSpareActivation) ? 1 : 0;
    record.acceleration = d.ioBypass && (moreUnitFlags & kIoBypassAcceleration) ? 1 : 0;
    d.spares.Or(activeSpares);
    d.member = true;
    return read;
}

// What a decoding gives a discovery, field by field.
const Common::Reuse::Fields<DecodedLogicalDrive, 11> kDecodingFields = {
    {Common::Reuse::FlagField<DecodedLogicalDrive, &DecodedLogicalDrive::member>("member"),
     DriveMapField<DecodedLogicalDrive, &DecodedLogicalDrive::data>("data drives"),
     DriveMapField<DecodedLogicalDrive, &DecodedLogicalDrive::spares>("spare drives"),
     DriveMapField < DecodedLogicalDrive, [](auto& d) -> auto& {return d.record.logicalDrives;
}  // namespace
> ("logical drives"), DriveMapField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.data;
}
> ("array data drives"), DriveMapField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.transient;
}
> ("transient drives"), DriveMapField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.spares;
}
> ("array spares"), DriveMapField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.activeSpares;
}
> ("active spares"), DriveMapField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.failed;
}
> ("failed drives"), Common::Reuse::NumberField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.spareActivationMode;
}
> ("spare activation"), Common::Reuse::NumberField < DecodedLogicalDrive, [](auto& d) -> auto& {
    return d.record.acceleration;
}
> ("acceleration"),
}  // namespace Operations
}
;

// Reads logical drive k into findings. The decoding kept for it (last) is taken again while the
// logical drive's change count is the one it was decoded under and a resend of its reads answers
// the same (with the same inputs); else, and in the verify mode, it is decoded afresh (from the
// answers the resend fetched). kept gets the decoding the next discovery may take. False when it
// is not a member of any array or a command failed.
bool ReadLogicalDrive(Schema::ArrayController& controller, const std::string& path,
                      const CommandCache::ChangeCounts& counts, std::uint16_t k, Findings& findings,
                      std::shared_ptr<const DecodedLogicalDrive> last,
                      std::shared_ptr<const DecodedLogicalDrive>& kept,
                      Core::OperationReturn& result) {
    const std::uint64_t count = counts.Unit(k);
    std::shared_ptr<const DecodedLogicalDrive> decoded = last;
    bool keep = true;
    SendJournal::Entries fetched;
    const Common::Reuse::Making making;
    const bool reused = last && last->builtUnder == count &&
                        SameDecodingInputs(*last, controller, findings) &&
                        SendJournal::Resend(last->journal, fetched);
    std::optional<Common::Reuse::Use> use;
    if (reused)
        use.emplace(Common::Reuse::Kind::LogicalDriveDecoding, last->made,
                    [&] { return "logical drive " + std::to_string(k) + " of " + path; });
    if (use && !use->Serves()) Common::Reuse::PlantInCopy(*use, kDecodingFields, last);
    if (!use || !use->Serves()) {
        auto now = std::make_shared<DecodedLogicalDrive>(controller);
        now->rapidParityInitialization = findings.rapidParityInitialization;
        now->ioBypass = findings.ioBypass;
        now->builtUnder = count;
        const Core::OperationReturn before = result;
        bool read = false;
        {
            // The commands fetched above are handed out again, not sent a second time.
            SendJournal::Recording recording(now->journal, std::move(fetched));
            read = DecodeLogicalDrive(controller, k, *now, result);
        }
        if (!read) return false;
        now->made = making.Done();
        if (use) Common::Reuse::Judge(*use, kDecodingFields, *last, *now);
        // Only a decoding whose commands all went as they should is taken again.
        keep = now->journal.fit && result.SameAttributes(before);
        decoded = std::move(now);
    }
    if (keep) kept = decoded;
    if (!decoded->member) return false;
    findings.allData.Or(decoded->data);
    findings.allSpares.Or(decoded->spares);
    // The record stays the decoding's (kept for the next discovery): an entry copies it before
    // any change.
    findings.byLogicalDrive.emplace_back(
        k, MergeArrayInfo(findings.arrays,
                          std::shared_ptr<const ArrayInfo>(decoded, &decoded->record)));
    return true;
}

// The type is asked of every child and every array found: its key is made once.
std::uint64_t TypeKey() {
    static const std::uint64_t key = Core::AttributeNameKey(ATTR_NAME_TYPE);
    return key;
}

// An array found holding what the discovery found for its number, its type, number and spare
// rebuild mode attributes compared (Holds): while its entries answer the same stamp
// (AttributeSource::ContentStamp), they say the same, and the next discovery compares no text.
struct HeldAttributes {
    std::uint64_t stamp = 0;  // never a source's stamp
    std::uint32_t spareActivationMode = 0;
};
using HeldArrays = std::vector<HeldAttributes>;  // by array number

}  // namespace

// What a discovery keeps for the next (the controller's RereadState).
struct KeptDiscovery {
    DecodedLogicalDrives decoded;
    HeldArrays held;
};

namespace {

// What a held array's claim says: that its type is the array type, that its type, number and
// spare rebuild mode attributes are those found.
const Common::Reuse::Fields<bool, 1> kHeldTypeFields = {{
    {"array type", [](const bool& kept, const bool& fresh) { return kept == fresh; },
     [](const bool& array, std::string& text) {
         text += array ? ATTR_VALUE_TYPE_ARRAY : "another type";
     },
     [](bool& kept, const Common::Reuse::Stale& stale) {
         stale.Change(kept);
         return true;
     }},
}};
const Common::Reuse::Fields<bool, 1> kHeldAttributesFields = {{
    {"attributes", [](const bool& kept, const bool& fresh) { return kept == fresh; },
     [](const bool& held, std::string& text) { text += held ? "held" : "differ"; },
     [](bool& kept, const Common::Reuse::Stale& stale) {
         stale.Change(kept);
         return true;
     }},
}};

// The array's entries are those it had when held found it holding its number: its type is the
// array type. Never while a read log is open (it keeps the lookups made).
bool KnownArrayType(Schema::Array& array, const HeldArrays& held) {
    if (Core::AttributeReadLog::AnyOpen()) return false;
    const std::uint16_t number = array.GetArrayNumber();
    if (number >= held.size() || held[number].stamp != array.ContentStamp()) return false;
    // Held from the array's own entries: nothing excuses a difference.
    Common::Reuse::Use use(Common::Reuse::Kind::HeldArray, {},
                           [&] { return "type of " + array.GetUniqueId(); });
    if (use.Serves()) return true;
    bool arrayType = true;
    Common::Reuse::Plant(use, kHeldTypeFields, arrayType);
    const bool fresh = array.AttributeEquals(ATTR_NAME_TYPE, TypeKey(), ATTR_VALUE_TYPE_ARRAY);
    Common::Reuse::Judge(use, kHeldTypeFields, arrayType, fresh);
    return true;
}

// The controller's arrays, marked for removal or not: its children of that type (arrays lie
// nowhere else). An array of the type last found held needs no type lookup.
std::vector<Schema::Array*> ArraysOf(Schema::ArrayController& controller, const HeldArrays& held) {
    std::vector<Schema::Array*> arrays;
    const bool logged = Core::AttributeReadLog::AnyOpen();
    for (auto it = controller.ChildrenBegin(); it != controller.ChildrenEnd(); ++it) {
        if (!*it) continue;
        // A read log sees the type asked of every child, as it always was.
        if (logged && !(*it)->AttributeEquals(ATTR_NAME_TYPE, TypeKey(), ATTR_VALUE_TYPE_ARRAY))
            continue;
        auto* array = Common::CachedCrossCast<Schema::Array>(**it);
        if (array == nullptr) continue;
        if (logged || KnownArrayType(*array, held) ||
            array->AttributeEquals(ATTR_NAME_TYPE, TypeKey(), ATTR_VALUE_TYPE_ARRAY))
            arrays.push_back(array);
    }
    return arrays;
}

// Arrays below the controller (marked for removal or not) that have no logical drive and carry no
// configuration-changed mark keep their drives, unless a found array shares their data drives.
// Those with data drives are read in place: none of the arrays found before them shares one, so
// no device built from those takes their place in the tree (Schema::Array::IsSameDevice) before
// they are compared. True when one is.
bool KeepArraysWithoutLogicalDrives(Schema::ArrayController& controller,
                                    const std::vector<Schema::Array*>& arrays, Findings& findings) {
    bool inPlace = false;
    for (Schema::Array* array : arrays) {
        if (!array->GetLogicalDriveMap().IsEmpty() || array->IsConfigurationChanged()) continue;
        const PhysicalDriveMap& data = array->GetDataDriveMap();
        if (SharingEntry(findings.arrays, data).first != findings.arrays.list.end()) continue;
        findings.arrays.list.emplace_back(controller, *array);
        const ArrayInfoList::iterator entry = std::prev(findings.arrays.list.end());
        if (data.IsEmpty())
            entry->Own();
        else
            inPlace = true;
        HoldArrayInfo(findings.arrays, entry);
    }
    return inPlace;
}

// The array's type, number and spare rebuild mode attributes are those a new device of number
// and mode would get; last is what the last discovery found of the array at that number, now gets
// what this one finds.
bool HoldsAttributes(Schema::Array& array, std::uint16_t number, std::uint32_t spareMode,
                     const HeldAttributes& last, HeldAttributes& now) {
    const std::uint64_t stamp = array.ContentStamp();
    const bool held = !Core::AttributeReadLog::AnyOpen() && last.stamp == stamp &&
                      last.spareActivationMode == spareMode;
    std::optional<Common::Reuse::Use> use;
    if (held)
        use.emplace(Common::Reuse::Kind::HeldArray, Common::Reuse::Made{},
                    [&] { return "attributes of " + array.GetUniqueId(); });
    if (use && use->Serves()) {
        now = last;
        return true;
    }
    const char* mode = spareMode == 0   ? ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED
                       : spareMode == 1 ? ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING
                                        : nullptr;
    static const std::uint64_t numberKey = Core::AttributeNameKey(ATTR_NAME_ARRAY_NUMBER);
    static const std::uint64_t modeKey = Core::AttributeNameKey(ATTR_NAME_SPARE_REBUILD_MODE);
    const bool holds =
        array.AttributeEquals(ATTR_NAME_TYPE, TypeKey(), ATTR_VALUE_TYPE_ARRAY) &&
        array.AttributeEquals(ATTR_NAME_ARRAY_NUMBER, numberKey, Common::UInt16ToString(number)) &&
        (mode == nullptr || array.AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE, modeKey, mode));
    if (use) {
        bool kept = true;
        Common::Reuse::Plant(*use, kHeldAttributesFields, kept);
        Common::Reuse::Judge(*use, kHeldAttributesFields, kept, holds);
    }
    if (!holds) return false;
    now = {stamp, spareMode};
    return true;
}

// The array, still in the tree, already holds what the discovery found for array number `number`:
// merging a new device built from it would change nothing (Schema::Array::UpdateFrom and the
// attributes its constructor sets).
bool Holds(Schema::Array& array, std::uint16_t number, const GatheredArray& found,
           const ArrayView& info, const HeldAttributes& last, HeldAttributes& now) {
    if (array.GetArrayNumber() != number || array.IsConfigurationChanged() || !array.IsValid())
        return false;
    if (!array.GetLogicalDriveMap().SameBits(info.logicalDrives) ||
        !array.GetDataDriveMap().SameBits(info.data) ||
        !array.GetTransientDriveMap().SameBits(info.transient) ||
        !array.GetSpareDriveMap().SameBits(info.spares) ||
        !array.GetActiveSpareDriveMap().SameBits(info.activeSpares) ||
        !array.GetFailedDriveMap().SameBits(info.failed))
        return false;
    if (array.GetSpareRebuildMode() != info.spareActivationMode ||
        array.GetAccelerationMode() != info.acceleration ||
        !found.SameDevices(array.GetLogicalDevices()))
        return false;
    return HoldsAttributes(array, number, info.spareActivationMode, last, now);
}

}  // namespace

DiscoverArray::DiscoverArray() : Core::DeviceOperation(7) {}

DiscoverArray::~DiscoverArray() = default;

Common::shared_ptr<Core::Filter> DiscoverArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverArrayFilter());
}

Core::OperationReturn DiscoverArray::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    Findings findings(controller);

    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (!ExecuteAndReport(identify, &controller, result)) return result;
    const std::uint16_t configured = ConfiguredLogicalDriveCount(identify.GetBuffer());

    // The decodings of the last discovery, and those this one keeps for the next (only where
    // rereads come again soon).
    std::shared_ptr<const KeptDiscovery>& slot = RereadState::Of(controller).arrays;
    const std::shared_ptr<const KeptDiscovery> last = std::move(slot);
    slot.reset();
    const bool mayKeep = Core::DecodedReadsKept::Open();
    auto keeping = std::make_shared<KeptDiscovery>();
    DecodedLogicalDrives* const now = &keeping->decoded;
    const KeptDiscovery none;
    const DecodedLogicalDrives& before = last && mayKeep ? last->decoded : none.decoded;
    const HeldArrays& heldBefore = last && mayKeep ? last->held : none.held;
    const std::string& path = static_cast<const ConcreteBMICDevice&>(controller).GetDevicePath();
    // The counts before the reads, which change none.
    const CommandCache::ChangeCounts counts = CommandCache::ChangeCountsOf(path);

    std::uint16_t sensed = 0;
    const std::uint16_t maximum = controller.GetMaxLogicalDrives();
    for (std::uint32_t k = 0; k < maximum && sensed < configured && result.IsSuccess(); ++k) {
        std::shared_ptr<const DecodedLogicalDrive> kept;
        const std::shared_ptr<const DecodedLogicalDrive> lastOne =
            k < before.size() ? before[k] : nullptr;
        if (ReadLogicalDrive(controller, path, counts, static_cast<std::uint16_t>(k), findings,
                             lastOne, kept, result))
            ++sensed;
        if (mayKeep && kept) {
            if (now->size() <= k) now->resize(k + 1);
            (*now)[k] = std::move(kept);
        }
    }
    // The held arrays are added below: the state is the controller's, under the tree mutex.
    if (mayKeep) slot = keeping;
    if (!result.IsSuccess()) return result;

    const std::vector<Schema::Array*> arrays = ArraysOf(controller, heldBefore);
    std::optional<EmptyMaps> empty;
    if (KeepArraysWithoutLogicalDrives(controller, arrays, findings)) empty.emplace(controller);

    // Lives while the arrays found hold its addresses.
    LogicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(controller));
    static const std::string noAddress;
    for (auto& [number, entry] : findings.byLogicalDrive) {
        const auto address = table.FindByNumber(number);
        entry->AddDevice(address != table.NumbersEnd() ? address->second : noAddress, number);
    }

    // An array found as the tree holds it is left as it is; only the others are built and merged.
    // By number, the first array of each; only the numbers given below are asked.
    std::vector<Schema::Array*> byNumber(findings.arrays.list.size(), nullptr);
    for (Schema::Array* array : arrays) {
        const std::uint16_t number = array->GetArrayNumber();
        if (number < byNumber.size() && byNumber[number] == nullptr) byNumber[number] = array;
    }
    std::uint16_t arrayNumber = 0;
    const HeldAttributes unknown;
    if (mayKeep) keeping->held.resize(findings.arrays.list.size());
    const Schema::ArrayController::ArrayMatching matching(controller);
    for (GatheredArray& found : findings.arrays.list) {
        // Removing from an empty map changes nothing: the record is copied only for a change.
        if (found.HasTransient()) {
            ArrayInfo& own = found.Own();
            own.transient.Remove(findings.allData);
            own.transient.Remove(findings.allSpares);
        }
        const std::uint16_t number = arrayNumber++;
        Schema::Array* const known = number < byNumber.size() ? byNumber[number] : nullptr;
        HeldAttributes held;
        if (known != nullptr &&
            Holds(*known, number, found, found.View(empty),
                  number < heldBefore.size() ? heldBefore[number] : unknown, held)) {
            if (mayKeep) keeping->held[number] = held;
            continue;
        }
        const ArrayInfo& info = found.Record();
        controller.ReceiveDevice(Common::shared_ptr<Core::Device>(new Schema::Array(
            number, info.logicalDrives, info.data, info.transient, info.spares, info.activeSpares,
            info.failed, found.Devices(), info.spareActivationMode, info.acceleration)));
    }
    return result;
}

}  // namespace Operations
