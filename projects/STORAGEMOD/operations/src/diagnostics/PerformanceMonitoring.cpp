/*
 * Reads one performance sample from an array controller, publishes it as a tree of attributes, and
 * switches the sampling on or off. A read checks its arguments, notes which drive numbers exist
 * below the controller, sends the sample command and cuts the reply into controller, logical drive
 * and physical drive records. Tables pair catalogued fields with the attributes they become, and
 * offsets are looked up by name. The reply is read through one bounds-checked view, because the
 * sample itself states the drive records' offsets, strides and lengths. Both filters want an
 * owning adapter with logical drives before they test for an activation.
 */
#include "STORAGEMOD/operations/src/diagnostics/PerformanceMonitoring.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace ControllerDiagnosticKeys;

namespace {

// ---- the sample's records

// A catalogued 32-bit counter and the attribute it is published as.
struct PmsCounter {
    // Looked up in the structure catalogue by this exact text. A name the catalogue does not hold
    // is skipped without an error, so a slip here shows only as a missing attribute.
    const char* field;
    const char* name;
};

// Fields of PMS_RECORD, which starts at byte 0 of the reply. Row order does not affect what is
// read, since each offset is looked up by name.
constexpr PmsCounter kPmsControllerCounters[] = {
    {"dwSampleInterval", "ATTR_NAME_SAMPLE_INTERVAL"},
    {"dwStructureVersion", "ATTR_NAME_STRUCTURE_VERSION"},
    {"dwVolumeMask", "ATTR_NAME_VOLUME_MASK"},
    {"dwPercentBusy", "ATTR_NAME_PERCENT_BUSY"},
    {"dwCommandListCount", "ATTR_NAME_COMMAND_LIST_COUNT"},
    {"dwAvgCommandListLatency", "ATTR_NAME_COMMAND_LIST_LATENCY"},
    {"dwPercentActive", "ATTR_NAME_PERCENT_ACTIVE"},
    {"dwLogicalRequestCount", "ATTR_NAME_LOGICAL_REQUEST_COUNT"},
    {"dwMaxOutstandingCmdLists", "ATTR_NAME_MAX_OUTSTANDING_CMD_LISTS"},
    {"dwAvgFreePhysicalRequests", "ATTR_NAME_AVG_FREE_PHYSICAL_REQUESTS"},
    {"dwAvgFreeLogicalRequests", "ATTR_NAME_AVG_FREE_LOGICAL_REQUESTS"},
    {"dwAvgFreeTotalXbufSectors", "ATTR_NAME_AVG_FREE_TOTAL_XBUF_SECTORS"},
    {"dwAvgFreeLargestXbufSectors", "ATTR_NAME_AVG_FREE_LARGEST_XBUF_SECTORS"},
    {"dwAvgFreeProcessorRAM", "ATTR_NAME_AVG_FREE_PROCESSOR_RAM"},
    {"dwAvgLockedStripes", "ATTR_NAME_AVG_LOCKED_STRIPES"},
    {"dwAvgLockedStripesWaiting", "ATTR_NAME_AVG_LOCKED_STRIPES_WAITING"},
    {"dwMaxDMAXferQueueDepth", "ATTR_NAME_MAX_DMA_XFER_QUEUE_DEPTH"},
    {"dwPercentTimeWaitingForDMA", "ATTR_NAME_PERCENT_TIME_WAITING_FOR_DMA"},
    {"dwAvgWriteCacheSectorsAvailable", "ATTR_NAME_AVG_WRITE_CACHE_SECTORS_AVAILABLE"},
    {"dwAvgDirtyCacheLines", "ATTR_NAME_AVG_DIRTY_CACHE_LINES"},
};

// Fields of PMS_VOLUME_DATA. Each logical drive gets a map of its own, so a name shared with the
// physical table overwrites nothing.
constexpr PmsCounter kPmsVolumeCounters[] = {
    {"dwLogicalWrites", "ATTR_NAME_LOGICAL_WRITES"},
    {"dwLogicalReads", "ATTR_NAME_LOGICAL_READS"},
    {"dwAvgQueueDepth", "ATTR_NAME_AVG_QUEUE_DEPTH"},
    {"dwCacheHits", "ATTR_NAME_CACHE_HITS"},
    {"dwCacheMisses", "ATTR_NAME_CACHE_MISSES"},
    {"dwReadAheadSectorCount", "ATTR_NAME_READ_AHEAD_SECTOR_COUNT"},
    {"dwSectorsRead", "ATTR_NAME_SECTORS_READ"},
    {"dwSectorsWritten", "ATTR_NAME_SECTORS_WRITTEN"},
    {"dwUnalignedReads", "ATTR_NAME_UNALIGNED_READS"},
    {"dwUnalignedWrites", "ATTR_NAME_UNALIGNED_WRITES"},
    {"dwNonSeqReads", "ATTR_NAME_NON_SEQ_READS"},
    {"dwNonSeqWrites", "ATTR_NAME_NON_SEQ_WRITES"},
    {"dwAvgReadLatency", "ATTR_NAME_AVG_READ_LATENCY"},
    {"dwAvgWriteLatency", "ATTR_NAME_AVG_WRITE_LATENCY"},
    // The read latency shares the physical record's name: there is no name of its own.
    {"dwMaxReadRequestLatency", "ATTR_NAME_MAX_REQUEST_LATENCY"},
    {"dwMaxWriteRequestLatency", "ATTR_NAME_MAX_WRITE_REQUEST_LATENCY"},
    {"dwPostedWrites", "ATTR_NAME_POSTED_WRITES"},
    {"dwFlushWriteRequests", "ATTR_NAME_FLUSH_WRITE_REQUESTS"},
    {"dwSectorsFlushed", "ATTR_NAME_SECTORS_FLUSHED"},
    {"dwVolumeFlags", "ATTR_NAME_VOLUME_FLAGS"},
    {"dwFlushReadRequests", "ATTR_NAME_FLUSH_READ_REQUESTS"},
    {"dwCoalescedRequests", "ATTR_NAME_COALESCED_REQUESTS"},
};

// A catalogued array of 32-bit counters, one attribute per entry.
struct PmsCounterList {
    const char* field;
    // Position is the only link between a name and its counter: entry k names the k-th 32-bit
    // value, so order and count must follow the catalogued array. The lists may differ in length,
    // 12 names for the size ranges and 16 for the zones.
    std::vector<const char*> names;
};

const PmsCounterList kPmsVolumeLists[] = {
    {"dwReadRequestCountsBySize",
     {"ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_1_2", "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_3_4",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_5_8", "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_9_16",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_17_32", "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_33_64",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_65_128", "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_129_256",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_257_512",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_513_1024",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_1025_2048",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_2048_"}},
    {"dwWriteRequestCountsBySize",
     {"ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_1_2", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_3_4",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_5_8", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_9_16",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_17_32", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_33_64",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_65_128",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_129_256",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_257_512",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_513_1024",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_1025_2048",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_2048_"}},
    {"dwReadRequestCountsByLBAZone",
     {"ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_0", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_1",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_2", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_3",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_4", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_5",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_6", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_7",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_8", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_9",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_10", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_11",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_12", "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_13",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_14",
      "ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_15"}},
    {"dwWriteRequestCountsByLBAZone",
     {"ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_0", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_1",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_2", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_3",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_4", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_5",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_6", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_7",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_8", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_9",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_10",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_11",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_12",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_13",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_14",
      "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_15"}},
};

// Fields of PMS_PHYSICAL_DATA, used only when the sample states a physical record length above 0.
constexpr PmsCounter kPmsPhysicalCounters[] = {
    {"dwReadRequests", "ATTR_NAME_READ_REQUESTS"},
    {"dwWriteRequests", "ATTR_NAME_WRITE_REQUESTS"},
    {"dwMaxQueueDepth", "ATTR_NAME_MAX_QUEUE_DEPTH"},
    {"dwAvgRequestLatency", "ATTR_NAME_AVG_REQUEST_LATENCY"},
    {"dwMaxRequestLatency", "ATTR_NAME_MAX_REQUEST_LATENCY"},
    {"dwMaxWaitTimeBetweenCompletions", "ATTR_NAME_MAX_WAIT_TIME_BETWEEN_COMPLETIONS"},
    {"dwPhysicalFlags", "ATTR_NAME_PHYSICAL_FLAGS"},
};

// Part of each sample's parameter. Its bits, 400h and 800h, do not overlap the two flags below, so
// adding a flag leaves it intact.
constexpr std::uint32_t kPmsBaseParameter = 0xC00;
constexpr std::uint32_t kPmsResetCounters = 0x100;
constexpr std::uint32_t kPmsRawCounts = 0x200;

// The received bytes of one sample: a counter outside them reads as absent.
struct PmsReply {
    // Borrowed from the sample command, which must outlive this view.
    const std::uint8_t* bytes;
    std::uint64_t size;

    // Whether [start, start + length) lies inside the reply.
    bool Holds(std::uint64_t start, std::uint64_t length) const {
        // The first test keeps size - start from wrapping, and start + length is never formed, so
        // a huge start cannot overflow back into range. With size 100, start 96 and length 4 fit;
        // start 97 leaves 3 bytes and fails.
        return start <= size && length <= size - start;
    }
    // Takes an offset from the start of the reply, not of a record, and reads four little-endian
    // bytes there. A counter not wholly inside the reply gives 0, which looks the same as a
    // counter that really is zero.
    std::uint32_t Counter(std::uint64_t at) const {
        return Holds(at, 4) ? Common::GetLe32({bytes, size}, at) : 0;
    }
};

// The counter's value in the map when the record's valid bytes reach past its offset.
void PutCounters(Core::AttributeMap& map, const PmsReply& reply, std::uint64_t record,
                 std::uint32_t validLength, const char* structure, const PmsCounter* counters,
                 std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const StructureCatalogue::FieldPlace place =
            StructureCatalogue::LocateField(structure, counters[i].field);
        // A counter is left out of the map when the catalogue has no such field or the record's
        // valid bytes end at or before its offset. A valid length of 8 publishes the counters at
        // offsets 0 and 4 and skips the one at 8.
        if (!place.Found() || validLength <= place.offset) continue;
        map[counters[i].name] = Core::AttributeValue(reply.Counter(record + place.offset));
    }
}

// Builds the map of one logical drive. The record argument is the record's start within the reply,
// and the caller has already checked that validLength bytes from there lie inside it.
Core::AttributeMap VolumeRecord(const PmsReply& reply, std::uint64_t record,
                                std::uint32_t validLength, std::uint16_t number) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE] = Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    // Tells a reader of the tree which device the counters belong to, by type and drive number.
    Core::AttributeMap association;
    association[ATTR_NAME_TYPE] = Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    association[ATTR_NAME_DRIVE_NUMBER] = Core::AttributeValue(number);
    map[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(association);
    PutCounters(map, reply, record, validLength, "PMS_VOLUME_DATA", kPmsVolumeCounters,
                std::size(kPmsVolumeCounters));
    for (const PmsCounterList& list : kPmsVolumeLists) {
        const StructureCatalogue::FieldPlace place =
            StructureCatalogue::LocateField("PMS_VOLUME_DATA", list.field);
        if (!place.Found() || validLength <= place.offset) continue;
        // Entries lie 4 bytes apart. For a record at 512 and an array at offset 88 in it, k = 3 is
        // read at 512 + 88 + 12 = 612.
        for (std::size_t k = 0; k < list.names.size(); ++k)
            map[list.names[k]] = Core::AttributeValue(reply.Counter(record + place.offset + 4 * k));
    }
    return map;
}

// Works like VolumeRecord, under the same precondition, but has no arrays to unpack, and its
// association holds the device number alone.
Core::AttributeMap PhysicalRecord(const PmsReply& reply, std::uint64_t record,
                                  std::uint32_t validLength, std::uint16_t number) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE] = Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    Core::AttributeMap association;
    association[ATTR_NAME_DEVICE_NUMBER] = Core::AttributeValue(number);
    map[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(association);
    PutCounters(map, reply, record, validLength, "PMS_PHYSICAL_DATA", kPmsPhysicalCounters,
                std::size(kPmsPhysicalCounters));
    return map;
}

// The texts of attribute `name` of the devices of `type` below the controller.
std::set<std::string> NumbersBelow(Core::Device& controller, const char* type, const char* name) {
    // A set, so a number found twice counts once. The visit looks numbers up as the text of
    // std::to_string, so only the plain decimal form matches: "7" does, "07" would not.
    std::set<std::string> numbers;
    Core::DeviceFinder finder(controller.GetSelf());
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const auto& device : found)
        if (device) numbers.insert(device->GetAttributeString(name));
    return numbers;
}

// ---- filters

// The owning adapter with logical drives configured, then the activation filter.
Core::FilterReturn ConfiguredAdapterWithoutActivation(Common::shared_ptr<Core::Device> device,
                                                      std::int32_t blockWhenPending) {
    Core::FilterReturn answer;
    // The owning adapter, not the device handed in, supplies the drive count and goes on to the
    // activation filter.
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (!adapter) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    std::uint64_t logicalDrives = 0;
    const std::string count = adapter->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT);
    // The order of these tests matters. The text is converted only once it is known to be 1 to 19
    // digits, so std::stoull can neither throw on a bad character nor overflow: the largest
    // 19-digit number is below 2^64. A missing count, a malformed one and 0 all end as not
    // configured.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
        count.size() > 19 || (logicalDrives = std::stoull(count)) == 0) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
        return answer;
    }
    return FilterOFAStatus(blockWhenPending).Apply(adapter);
}

// Passes 0 for a pending activation, so only a running one stands in the way of a read.
class ReadPMSDataFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        return ConfiguredAdapterWithoutActivation(device, 0);
    }
};

class WriteSetPMSStateFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        // The family is tested on the device itself, before the adapter is looked for. A
        // controller of an unlisted family is therefore refused as not applicable even if it has
        // no logical drives either.
        if (ControllerDiagnostics::RefuseOtherFamilies(
                *device,
                {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VORTANE,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CALDRUN},
                ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, answer))
            return answer;
        // The 1 makes a pending activation refuse the switch as well as a running one.
        return ConfiguredAdapterWithoutActivation(device, 1);
    }
};

}  // namespace

// ---- ReadPMSData

ReadPMSData::ReadPMSData() : Core::DeviceOperation(0) {}
ReadPMSData::~ReadPMSData() = default;

Common::shared_ptr<Core::Filter> ReadPMSData::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadPMSDataFilter());
}

Common::shared_ptr<Core::Capability> ReadPMSData::GetCapability(Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    // The texts offered here and those compared in visit must stay in step: one that visit does
    // not know ends there as ARGUMENT_INVALID. The device is not consulted, so the choices are the
    // same for each controller.
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_RESET_PMS_COUNTERS,
        {ATTR_VALUE_RESET_PMS_COUNTERS_TRUE, ATTR_VALUE_RESET_PMS_COUNTERS_FALSE}, 1);
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_PMS_DATA_TYPE,
        {ATTR_VALUE_PMS_DATA_TYPE_AVERAGES, ATTR_VALUE_PMS_DATA_TYPE_RAW}, 0);
    return root;
}

Core::OperationReturn ReadPMSData::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Both arguments are tested for presence before either text is looked at, so a missing data
    // type is reported ahead of an invalid reset text. If both are missing, only the reset
    // argument is named.
    if (!HasAttribute(ATTR_NAME_RESET_PMS_COUNTERS)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_RESET_PMS_COUNTERS);
        return result;
    }
    if (!HasAttribute(ATTR_NAME_PMS_DATA_TYPE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PMS_DATA_TYPE);
        return result;
    }
    // Each option can add one bit. Reset FALSE with averages stays at C00h, reset TRUE with
    // averages gives D00h, and reset TRUE with raw counts gives F00h.
    std::uint32_t parameter = kPmsBaseParameter;
    const std::string reset = GetAttributeString(ATTR_NAME_RESET_PMS_COUNTERS);
    if (reset == ATTR_VALUE_RESET_PMS_COUNTERS_TRUE) {
        parameter |= kPmsResetCounters;
    } else if (reset != ATTR_VALUE_RESET_PMS_COUNTERS_FALSE) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_RESET_PMS_COUNTERS);
        return result;
    }
    const std::string type = GetAttributeString(ATTR_NAME_PMS_DATA_TYPE);
    if (type == ATTR_VALUE_PMS_DATA_TYPE_RAW) {
        parameter |= kPmsRawCounts;
    } else if (type != ATTR_VALUE_PMS_DATA_TYPE_AVERAGES) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PMS_DATA_TYPE);
        return result;
    }

    // These two sets decide which slots of the reply are published: a slot whose number no device
    // below the controller carries is passed over, whatever bytes it holds.
    const std::set<std::string> volumes =
        NumbersBelow(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_NAME_DRIVE_NUMBER);
    const std::set<std::string> physicals =
        NumbersBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_NAME_DEVICE_NUMBER);

    SamplePMSData sample(parameter);
    // Has to be set before the command runs. A cached reply would show earlier counters, and a
    // requested reset would not reach the controller.
    sample.SetDoNotCache(true);
    ExecuteAndReport(sample, &controller, result);
    if (!result.IsSuccess()) return result;

    // Only what the controller sent counts, whatever lengths and offsets the sample states.
    const PmsReply reply{sample.GetBytes(), std::min<std::uint64_t>(sample.GetRequest()->length,
                                                                    sample.GetBufferSize())};
    Core::AttributeMap controllerMap;
    controllerMap[ATTR_NAME_TYPE] = Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    Core::AttributeMap association;
    association[ATTR_NAME_UNIQUE_ID] =
        Core::AttributeValue(controller.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    controllerMap[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(association);
    // No length is taken from the sample for the controller record, so the largest value is passed
    // and the length test lets each catalogued field through. One that lies past the end of the
    // reply is published as 0.
    PutCounters(controllerMap, reply, 0, std::numeric_limits<std::uint32_t>::max(), "PMS_RECORD",
                kPmsControllerCounters, std::size(kPmsControllerCounters));
    const Common::shared_ptr<Core::AttributeComposite> root(
        new Core::AttributeComposite(ATTR_NAME_PMS_DATA, Core::AttributeValue(controllerMap)));
    // The result receives root while it has no children yet. The loops below go on adding through
    // the same shared pointer, so they depend on the attribute referring to this composite and not
    // to a copy of it.
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Core::Attribute(ATTR_NAME_PMS_DATA, Core::AttributeValue(root)), false);

    // A stated length of 0 does not stop the loop: a record that starts within the reply then
    // gives a child with type and association but no counters, since no offset lies below 0.
    const std::uint32_t volumeLength = sample.GetVolumeLength();
    for (std::uint32_t n = 0; n < controller.GetMaxLogicalDrives(); ++n) {
        if (!volumes.count(std::to_string(n))) continue;
        // Records are placed by drive number, not by position among the existing drives. With
        // offset 512 and stride 256, drive 3 is at 512 + 3 * 256 = 1280, even if drives 0 to 2 do
        // not exist. Widening before the multiplication keeps a large stated stride from wrapping
        // in 32 bits to a small offset that would pass the next test.
        const std::uint64_t record =
            std::uint64_t{sample.GetVolumeOffset()} + std::uint64_t{n} * sample.GetVolumeStride();
        // The whole stated length must fit, so a record cut off by the end of the reply is dropped
        // rather than filled up with zeros. The loop goes on, and the status stays a success.
        if (!reply.Holds(record, volumeLength)) continue;
        root->ReceiveComposite(
            Common::shared_ptr<Core::AttributeComposite>(new Core::AttributeComposite(
                ATTR_NAME_PMS_VOLUME_DATA,
                Core::AttributeValue(
                    VolumeRecord(reply, record, volumeLength, static_cast<std::uint16_t>(n))))));
    }

    const std::uint32_t physicalLength = sample.GetPhysicalLength();
    // With no physical records the controller and logical drive data are already on the result and
    // stand as the full answer.
    if (physicalLength == 0) return result;
    for (std::uint32_t n = 0; n < controller.GetMaxPhysicalDrives(); ++n) {
        if (!physicals.count(std::to_string(n))) continue;
        // Indexed by device number and widened to 64 bits for the same reasons as the logical
        // drive records.
        const std::uint64_t record = std::uint64_t{sample.GetPhysicalOffset()} +
                                     std::uint64_t{n} * sample.GetPhysicalStride();
        if (!reply.Holds(record, physicalLength)) continue;
        root->ReceiveComposite(
            Common::shared_ptr<Core::AttributeComposite>(new Core::AttributeComposite(
                ATTR_NAME_PMS_PHYSICAL_DATA,
                Core::AttributeValue(PhysicalRecord(reply, record, physicalLength,
                                                    static_cast<std::uint16_t>(n))))));
    }
    return result;
}

// ---- WriteSetPMSState

WriteSetPMSState::WriteSetPMSState() : Core::DeviceOperation(7) {}
WriteSetPMSState::~WriteSetPMSState() = default;

Common::shared_ptr<Core::Filter> WriteSetPMSState::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetPMSStateFilter());
}

Common::shared_ptr<Core::Capability> WriteSetPMSState::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    // These are the two texts visit accepts; a further state needs a branch there too.
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_PMS_STATE, {ATTR_VALUE_PMS_STATE_ENABLED, ATTR_VALUE_PMS_STATE_DISABLED});
    return root;
}

Core::OperationReturn WriteSetPMSState::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_PMS_STATE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PMS_STATE);
        return result;
    }
    const std::string state = GetAttributeString(ATTR_NAME_PMS_STATE);
    if (state == ATTR_VALUE_PMS_STATE_ENABLED) {
        NoTransferControllerCommand<StartControllerPerformanceMonitoringTrait> start;
        ExecuteAndReport(start, &controller, result);
        if (!result.IsSuccess()) {
            // The sense values are compared as decimal text, so "32" is ASC 20h. In SCSI, sense
            // key 5 is an illegal request and ASC 20h an invalid operation code; for a start
            // command this is taken to mean that monitoring already runs. A SCSI status must be
            // present too, so a failure reported without one is not read this way.
            const bool alreadyRunning = result.HasAttribute(ATTR_NAME_SCSI_STATUS) &&
                                        result.AttributeEquals(ATTR_NAME_SCSI_SENSE_KEY, "5") &&
                                        result.AttributeEquals(ATTR_NAME_SCSI_ASC, "32");
            // Reached for each failed start, whatever the cause, so a failure without the sense
            // values above gets the not-supported reason. Only the reason is set here; the status
            // stays as ExecuteAndReport left it.
            result.SetAttributeFromString(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                alreadyRunning ? ATTR_VALUE_OPERATION_FAILURE_REASON_PMS_ALREADY_ENABLED
                               : ATTR_VALUE_STATUS_NOT_SUPPORTED);
        }
    } else if (state == ATTR_VALUE_PMS_STATE_DISABLED) {
        // A failed stop gets no reason of its own and keeps what ExecuteAndReport reported.
        NoTransferControllerCommand<StopControllerPerformanceMonitoringTrait> stop;
        ExecuteAndReport(stop, &controller, result);
    } else {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PMS_STATE);
    }
    return result;
}

}  // namespace Operations
