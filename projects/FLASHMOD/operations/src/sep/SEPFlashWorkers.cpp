#include "FLASHMOD/operations/src/sep/SEPFlashWorkers.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/csmi/CSMIPauseResumeActivity.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/DebugLog.h"
#include "FLASHMOD/operations/src/FlashKeys.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

constexpr std::uint32_t kWorkerSegment = 4096;
constexpr std::uint8_t kWorkerSepKind = 6;
constexpr std::uint32_t kBackplaneQueryFlag = 0x100000;
constexpr float kAddressShiftRevision = 1.42f;

Core::DevicePtr WorkerAdapter(const Core::DevicePtr& sep) {
    return sep ? Schema::FindOwningAdapter(sep->GetParent()) : Core::DevicePtr();
}

bool FlashedOrRefused(const Core::OperationReturn& result) {
    return result.IsSuccess() ||
           result.GetStatus() == std::string(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
}

// A SAS address text with 8 added to its last byte (no carry); empty for a malformed text.
std::string ShiftedAddress(const std::string& wwid) {
    if (wwid.size() != 16) return std::string();
    const std::string lastByte = wwid.substr(14);
    char* end = nullptr;
    const unsigned long last = std::strtoul(lastByte.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') return std::string();
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>((last + 8) & 0xFF));
    return wwid.substr(0, 14) + text;
}

}  // namespace

// ---- the common part ------------------------------------------------------------------------

SEPFlashThreadable::SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, std::string productKey,
                                       const std::uint8_t* image, std::uint32_t imageLength,
                                       bool behindArrayController)
    : result_(ATTR_VALUE_STATUS_SUCCESS),
      sep_(std::move(sep)),
      productKey_(std::move(productKey)),
      image_(image),
      imageLength_(imageLength),
      behindArrayController_(behindArrayController) {}

SEPFlashThreadable::~SEPFlashThreadable() = default;

void SEPFlashThreadable::Run() {
    Flash();
}

// Behind a host bus adapter the SEP pauses its own background work; a controller's is paused by
// the caller.
void SEPFlashThreadable::PauseActivity() {
    if (behindArrayController_) return;
    if (auto* csmi = dynamic_cast<Schema::SEP*>(sep_.Get())) {
        CSMIPauseResumeActivity pause(1);
        pause.Execute(*csmi);
    }
}

void SEPFlashThreadable::ResumeActivity() {
    if (behindArrayController_) return;
    if (auto* csmi = dynamic_cast<Schema::SEP*>(sep_.Get())) {
        CSMIPauseResumeActivity resume(0);
        resume.Execute(*csmi);
    }
}

void SEPFlashThreadable::AddUniqueId(Core::OperationReturn& result) const {
    const std::string id = sep_ ? sep_->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string();
    if (!id.empty()) result.SetAttributeFromString(ATTR_NAME_UNIQUE_ID, id);
}

void SEPFlashThreadable::FlashInSegments(std::uint32_t mode, std::uint32_t segmentSize) {
    FlashSESFirmware download(mode, image_, imageLength_, segmentSize, 0);
    PauseActivity();
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "Flash started");
    ExecuteAndReport(download, dynamic_cast<SCSIDevice*>(sep_.Get()), result_);
    ResumeActivity();
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s",
                             result_.IsSuccess() ? "Flash succeeded" : "Flash failed");
    AddUniqueId(result_);
}

Mode7SEPFlashThreadable::Mode7SEPFlashThreadable(Common::shared_ptr<Core::Device> sep,
                                                 std::string productKey, const std::uint8_t* image,
                                                 std::uint32_t imageLength,
                                                 bool behindArrayController)
    : SEPFlashThreadable(std::move(sep), std::move(productKey), image, imageLength,
                         behindArrayController) {}

void Mode7SEPFlashThreadable::Flash() {
    FlashInSegments(7, kWorkerSegment);
}

ModeESEPFlashThreadable::ModeESEPFlashThreadable(Common::shared_ptr<Core::Device> sep,
                                                 std::string productKey, const std::uint8_t* image,
                                                 std::uint32_t imageLength,
                                                 std::uint32_t segmentSize,
                                                 bool behindArrayController)
    : SEPFlashThreadable(std::move(sep), std::move(productKey), image, imageLength,
                         behindArrayController),
      segmentSize_(segmentSize) {}

void ModeESEPFlashThreadable::Flash() {
    FlashInSegments(0x0E, segmentSize_);
}

// ---- deferred activation ---------------------------------------------------------------------

ModeEFSEPFlashThreadable::ModeEFSEPFlashThreadable(Common::shared_ptr<Core::Device> sep,
                                                   std::string productKey,
                                                   const std::uint8_t* image,
                                                   std::uint32_t imageLength,
                                                   bool behindArrayController)
    : SEPFlashThreadable(std::move(sep), std::move(productKey), image, imageLength,
                         behindArrayController),
      sepDevice_(dynamic_cast<Schema::SEP*>(sep_.Get())) {
    if (behindArrayController_) {
        const Core::DevicePtr adapter = WorkerAdapter(sep_);
        SEPIdentifyPlace place;
        if (sepDevice_ != nullptr)
            ReadSEPIdentifyPlace(adapter, sepDevice_->GetDeviceNumber(), place);
        identity_ = SEPRecordedIdentity::Record(adapter, place);
        if (IsSEPAddressShiftKey(productKey_))
            firmwareRevision_ = std::strtof(place.revision.c_str(), nullptr);
    } else if (sep_) {
        identity_.wwid = sep_->GetAttributeString(ATTR_NAME_WWID);
        identity_.port = sep_->GetAttributeString(ATTR_NAME_PORT);
        identity_.box = static_cast<std::uint8_t>(
            std::strtoul(sep_->GetAttributeString(ATTR_NAME_BOX).c_str(), nullptr, 10));
        identity_.alternatePort = identity_.port;
        identity_.alternateBox = identity_.box;
        firmwareRevision_ =
            std::strtof(sep_->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION).c_str(), nullptr);
    }
}

std::string ModeEFSEPFlashThreadable::LocationText() const {
    const std::string port = !identity_.port.empty() ? identity_.port : identity_.alternatePort;
    const unsigned box = identity_.box != 0 ? identity_.box : identity_.alternateBox;
    return port + ":" + std::to_string(box);
}

unsigned ModeEFSEPFlashThreadable::DeviceNumber() const {
    return sepDevice_ != nullptr ? sepDevice_->GetDeviceNumber() : 0u;
}

void ModeEFSEPFlashThreadable::Run() {
    PauseActivity();
    Flash();
}

void ModeEFSEPFlashThreadable::Flash() {
    const std::uint32_t mode =
        IsSEPRawImageKey(productKey_) ? 0x0E : FlashSESFirmware::kSRecordMode14;
    FlashSESFirmware download(mode, image_, imageLength_, kWorkerSegment, 0);
    const std::string at = LocationText();
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "Flash started (Mode E) : SEP at %s (%u)", at.c_str(), DeviceNumber());
    ExecuteAndReport(download, static_cast<SCSIDevice*>(sepDevice_), result_);
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "Flash finished (Mode E) : SEP at %s (%u)", at.c_str(),
                             DeviceNumber());
    if (result_.GetStatus() == std::string(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)) {
        result_.SetAttributeFromString(ATTR_NAME_ADDITIONAL_STATUS,
                                       std::to_string(download.GetSenseInformation()));
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                 "ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR");
    }
    if (result_.IsSuccess()) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                 "Flash succeeded (Mode E) : SEP at %s (%u)", at.c_str(),
                                 DeviceNumber());
    } else {
        AddUniqueId(result_);
        Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                 "Flash failed (Mode E) : SEP at %s (%u)", at.c_str(),
                                 DeviceNumber());
    }
}

void ModeEFSEPFlashThreadable::ResetDevice() {
    if (!FlashedOrRefused(result_)) return;
    Core::OperationReturn reset(ATTR_VALUE_STATUS_SUCCESS);
    FlashSESFirmware activate(0x0F, nullptr, 0, kWorkerSegment, 0);
    const std::string at = LocationText();
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "Resetting SEP (Mode F) : SEP at %s (%u)", at.c_str(), DeviceNumber());
    ExecuteAndReport(activate, static_cast<SCSIDevice*>(sepDevice_), reset);
    // A refused image keeps its flash error; the activation then shows only in the log.
    if (result_.IsSuccess()) {
        result_ = reset;
        AddUniqueId(result_);
    }
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             reset.IsSuccess() ? "Reset succeeded (Mode F) : SEP at %s (%u)"
                                               : "Reset failed (Mode F) : SEP at %s (%u)",
                             at.c_str(), DeviceNumber());
}

bool ModeEFSEPFlashThreadable::FoundAgain(const SEPIdentifyPlace& place) const {
    if (identity_.MatchesAddress(place)) return true;
    if (IsSEPRediscoverByProductKey(productKey_) && place.product == productKey_) return true;
    if (IsSEPAddressShiftKey(productKey_) && firmwareRevision_ > 0.0f) {
        // Up to 1.42 the SEP comes back 8 higher in its last byte; later revisions 8 lower.
        if (firmwareRevision_ <= kAddressShiftRevision
                ? ShiftedAddress(identity_.wwid) == place.wwid
                : ShiftedAddress(place.wwid) == identity_.wwid)
            return true;
    }
    return place.product == productKey_ && identity_.MatchesLocation(place);
}

bool ModeEFSEPFlashThreadable::IsDeviceBack() {
    // Only a controller's identify data tell the SEP again.
    if (!FlashedOrRefused(result_) || !behindArrayController_) return false;
    const Core::DevicePtr adapter = WorkerAdapter(sep_);
    auto* scsi = dynamic_cast<ConcreteSCSIDevice*>(adapter.Get());
    auto* bmic = dynamic_cast<BMICDevice*>(adapter.Get());
    if (scsi == nullptr || bmic == nullptr) return false;
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "Discovering SEP after reset (%u)",
                             DeviceNumber());
    PhysicalDeviceTable table(*scsi);
    for (auto it = table.Begin(kWorkerSepKind); it != table.End(kWorkerSepKind); ++it) {
        const Schema::SEP candidate(*it, false, "");
        const std::uint16_t number = candidate.GetDeviceNumber();
        SEPIdentifyPlace place;
        bool answered = ReadSEPIdentifyPlace(adapter, number, place);
        if ((place.flags & kBackplaneQueryFlag) != 0) {
            Core::OperationReturn query(ATTR_VALUE_STATUS_SUCCESS);
            SenseControllerCommand<BackplaneInfoTrait> backplane(number);
            answered = ExecuteAndReport(backplane, bmic, query) && answered;
        }
        if (FoundAgain(place)) return true;
        if (!answered) break;
    }
    return false;
}

}  // namespace Operations
