// The SEP flash runs: the list flash of a controller or adapter (serial or in parallel batches)
// and the single-SEP flash.

#include "FLASHMOD/operations/src/sep/SEPFlashRuns.h"

#include <memory>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "COMMON/src/Thread.h"
#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "FLASHMOD/operations/src/sep/DeviceWaiter.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "FLASHMOD/operations/src/sep/SEPFlashWorkers.h"
#include "FLASHMOD/operations/src/sep/WriteFlashSEPFirmware.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace Operations {

namespace {

using Workers = std::vector<std::unique_ptr<SEPFlashThreadable>>;

constexpr char kUnknownProduct[] = "UNKNOWN";
constexpr std::uint32_t kResetOptionPauseMs = 2000;
constexpr std::uint16_t kResetOptionBatch = 8;

void RunLog(const char* text) {
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s", text);
}

void RunPause(std::uint32_t milliseconds) {
    Platform::Services::GetClock().SleepMilliseconds(milliseconds);
}

// The controller's background activity around a flash; outcomes are not looked at.
void PauseBackground(BMICDevice& bmic, std::uint32_t hotplug) {
    RunLog("Issuing pause background activity");
    NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(hotplug, 0);
    pause.Execute(bmic);
    RunLog("Pause background activity completed");
}

void ResumeBackground(BMICDevice& bmic) {
    RunLog("Issuing resume background activity");
    NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(0, 0);
    resume.Execute(bmic);
    RunLog("Resume background activity completed");
}

void RescanDevices(SCSIDevice& scsi) {
    RunLog("Scanning for the devices");
    CISSScan scan;
    scan.Execute(scsi);
    RunLog("Scan completed");
}

// Controllers of these families find returning SEPs themselves; host bus adapters are never asked.
bool RescanSkipped(const Core::Device& controller, bool behindArray) {
    if (!behindArray) return true;
    for (const char* family :
         {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN})
        if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family)) return true;
    return false;
}

std::unique_ptr<SEPFlashThreadable> MakeWorker(const FlashProductInfo& record,
                                               const Core::DevicePtr& sep, const std::string& key,
                                               std::span<const std::uint8_t> image,
                                               bool behindArray) {
    const auto length = static_cast<std::uint32_t>(image.size());
    switch (record.mode) {
        case 239:
            return std::make_unique<ModeEFSEPFlashThreadable>(sep, key, image.data(), length,
                                                              behindArray);
        case 7:
            return std::make_unique<Mode7SEPFlashThreadable>(sep, key, image.data(), length,
                                                             behindArray);
        case 14:
            return std::make_unique<ModeESEPFlashThreadable>(sep, key, image.data(), length,
                                                             record.segmentSize, behindArray);
        default:
            return nullptr;
    }
}

// Replaces `result` by the list of the failed workers' results, when there is one.
void CollectFailures(const Workers& workers, Core::OperationReturn& result) {
    Core::OperationReturnList failed;
    for (const auto& worker : workers) {
        const Core::OperationReturn one = worker->GetResult();
        if (!one.IsSuccess()) failed.PushBack(one);
    }
    if (failed.Empty()) return;
    result = Core::OperationReturn(ATTR_VALUE_STATUS_OPERATION_RETURN_LIST);
    result.SetAttribute(
        Core::Attribute(ATTR_NAME_OPERATION_RETURN_LIST, Core::AttributeValue(failed)));
}

struct ListRun {
    FlashProductInfo record;
    std::string key;
    SCSIDevice* scsi = nullptr;
    bool reset = true;
    bool behindArray = true;
    bool noRescan = true;
};

// Each SEP is reset on its own result, so one failure neither leaves the others unactivated nor
// activates a refused image the product does not allow.
bool ShouldReset(const ListRun& run, const SEPFlashThreadable& worker) {
    return run.reset && run.record.ShouldResetAfterFlash(worker.GetResult().GetStatus());
}

void WaitAfterReset(const ListRun& run) {
    RunLog("Waiting for the SEP to come back online after reset");
    RunPause(run.record.resetWaitMs);
    if (!run.noRescan) RescanDevices(*run.scsi);
}

bool FlashSEPsSerially(const Workers& workers, const ListRun& run) {
    bool ok = true;
    RunLog("Serial flash started");
    for (const auto& worker : workers) {
        worker->Run();
        if (!worker->GetResult().IsSuccess()) ok = false;
        if (!ShouldReset(run, *worker)) {
            worker->ResumeActivity();
            continue;
        }
        if (IsSEPResetOptionKey(run.key)) RunPause(kResetOptionPauseMs);
        worker->ResetDevice();
        worker->ResumeActivity();
        WaitAfterReset(run);
        if (run.behindArray) worker->IsDeviceBack();
        if (!worker->GetResult().IsSuccess()) ok = false;
    }
    return ok;
}

void FlashSEPsInParallel(const Workers& workers, const ListRun& run, std::uint16_t batch,
                         Core::OperationReturn& result) {
    RunLog("Parallel flash started");
    std::vector<std::unique_ptr<Common::Synchronization::Thread>> threads;
    Common::Synchronization::ThreadGroup group;
    const auto joinBatch = [&group] {
        group.JoinAll();
        group.Clear();
    };
    std::size_t started = 0;
    for (const auto& worker : workers) {
        threads.emplace_back(Common::Synchronization::Thread::Start(worker.get()));
        // A thread the system would not start: the worker runs here instead.
        if (!threads.back()->IsJoinable())
            worker->Run();
        else
            group.Add(threads.back().get());
        if (batch != 0 && ++started % batch == 0) joinBatch();
    }
    joinBatch();
    CollectFailures(workers, result);

    std::vector<SEPFlashThreadable*> resetting;
    for (const auto& worker : workers) {
        if (ShouldReset(run, *worker))
            resetting.push_back(worker.get());
        else
            worker->ResumeActivity();
    }
    if (resetting.empty()) return;
    if (IsSEPResetOptionKey(run.key)) RunPause(kResetOptionPauseMs);
    for (SEPFlashThreadable* worker : resetting) {
        worker->ResetDevice();
        worker->ResumeActivity();
    }
    WaitAfterReset(run);
    if (run.behindArray)
        for (SEPFlashThreadable* worker : resetting) worker->IsDeviceBack();
    CollectFailures(workers, result);
}

Core::DeviceList SEPsUnder(const Core::DevicePtr& device) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
    Core::DeviceList seps;
    finder.FindAll(seps, Core::DeviceFinder::DIRECTION_DOWN);
    return seps;
}

}  // namespace

std::optional<SEPAttributeOrder> ChooseSEPOrder(const SEPSelection& selection,
                                                const std::string& productKey) {
    if (IsSEPDeviceNumberOrderKey(productKey))
        return SEPAttributeOrder{ATTR_NAME_DEVICE_NUMBER, false};
    for (const char* name : {ATTR_NAME_ACTIVE_PATH_BOX, ATTR_NAME_BOX}) {
        bool all = true;
        for (const Core::DevicePtr& sep : selection) all = all && sep && sep->HasAttribute(name);
        if (all) return SEPAttributeOrder{name, true};
    }
    return std::nullopt;
}

void SortSEPList(SEPSelection& selection, const SEPAttributeOrder& order) {
    const auto value = [&order](const Core::DevicePtr& sep) {
        return sep ? Common::ParseUInt16Value(sep->GetAttributeString(order.name))
                   : static_cast<unsigned short>(0);
    };
    const auto inOrder = [&](const Core::DevicePtr& a, const Core::DevicePtr& b) {
        return order.descending ? value(b) < value(a) : value(a) < value(b);
    };
    for (std::size_t n = selection.size(); n > 1; --n)
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (!inOrder(selection[i], selection[i + 1])) std::swap(selection[i], selection[i + 1]);
}

bool WriteFlashSEPFirmware::ResetRequested() const {
    return !HasAttribute(ATTR_NAME_RESET_SEP) ||
           AttributeEquals(ATTR_NAME_RESET_SEP, ATTR_VALUE_RESET_SEP_TRUE);
}

std::uint32_t WriteFlashSEPFirmware::HotplugArgument() const {
    return !HasAttribute(ATTR_NAME_DISABLE_HOTPLUG_EVENTS) ||
                   AttributeEquals(ATTR_NAME_DISABLE_HOTPLUG_EVENTS,
                                   ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE)
               ? 1u
               : 0u;
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::ArrayController& device) {
    return FlashSEPList(device, &device, device);
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::HostBusAdapter& device) {
    return FlashSEPList(device, nullptr, device);
}

Core::OperationReturn WriteFlashSEPFirmware::FlashSEPList(Core::Device& controller,
                                                          BMICDevice* bmic, SCSIDevice& scsi) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = controller.GetSelf();
    ListRun run;
    run.behindArray = !controller.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    run.scsi = &scsi;
    run.reset = ResetRequested();

    const bool hasProduct = HasAttribute(ATTR_NAME_PRODUCT_ID);
    const bool hasIds = HasAttribute(ATTR_NAME_UNIQUE_ID);
    const std::string product = GetAttributeString(ATTR_NAME_PRODUCT_ID);
    const bool byProduct = hasProduct && product != kUnknownProduct;
    if (!HasAttribute(ATTR_NAME_BUFFER_ADDRESS))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_ADDRESS);
    if (!HasAttribute(ATTR_NAME_BUFFER_SIZE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE);
    if (!hasIds && !hasProduct)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PRODUCT_ID);
    if (!byProduct && !hasIds)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
    if (byProduct && hasIds)
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT_COMBINATION);
    if (!result.IsSuccess()) return result;

    // The image is checked before anything is paused or sent.
    const std::optional<std::span<const std::uint8_t>> image =
        LentComponentImage(*this, kMaxFirmwareImageBytes, result);
    if (!image) return result;

    // The selection: every SEP of the product, or the SEPs the unique ids name.
    SEPSelection selection;
    if (byProduct) {
        for (const Core::DevicePtr& sep : SEPsUnder(self))
            if (sep->AttributeEquals(ATTR_NAME_PRODUCT_ID, product) ||
                GetSEPFlashProductKey(sep) == product)
                selection.push_back(sep);
        if (selection.empty()) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PRODUCT_ID);
            return result;
        }
    } else {
        for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
            if (it->first != ACTION_ABSOLUTE || it->second.first != ATTR_NAME_UNIQUE_ID) continue;
            Core::DeviceFinder finder(self);
            finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
            finder.AddAttribute(ATTR_NAME_UNIQUE_ID, it->second.second);
            const Core::DevicePtr sep = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
            if (!sep) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
                return result;
            }
            selection.push_back(sep);
        }
        if (selection.empty()) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            return result;
        }
    }
    // One run flashes one product: its mode, segments and key go to every SEP.
    run.key = GetSEPFlashProductKey(selection.front());
    for (const Core::DevicePtr& sep : selection)
        if (GetSEPFlashProductKey(sep) != run.key)
            return Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT_COMBINATION);

    run.record = FlashProductInfo{239, 4096, 20, 0, 255};
    GetFlashProductInfo(selection.front(), run.record);
    if (HasAttribute(ATTR_NAME_RESCAN_DELAY))
        run.record.resetWaitMs = static_cast<std::uint32_t>(
            Common::StringToInt(GetAttributeString(ATTR_NAME_RESCAN_DELAY)) * 1000);
    if (run.record.batchOrdering > 1)
        if (const auto order = ChooseSEPOrder(selection, run.key)) SortSEPList(selection, *order);
    const std::uint16_t batch =
        HasAttribute(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE)
            ? Common::ParseUInt16Value(GetAttributeString(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE))
        : IsSEPResetOptionKey(run.key) ? kResetOptionBatch
                                       : static_cast<std::uint16_t>(selection.size());

    const bool paused = run.behindArray && bmic != nullptr;
    if (paused) PauseBackground(*bmic, HotplugArgument());

    Workers workers;
    for (const Core::DevicePtr& sep : selection) {
        if (!IsSEPFlashable(sep) || !IsSEPFirmwareAtMinimum(sep)) continue;
        if (auto worker = MakeWorker(run.record, sep, run.key, *image, run.behindArray))
            workers.push_back(std::move(worker));
    }
    run.noRescan = RescanSkipped(controller, run.behindArray);
    if (AttributeEquals(ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_PARALLEL))
        FlashSEPsInParallel(workers, run, batch, result);
    else if (!FlashSEPsSerially(workers, run))
        CollectFailures(workers, result);

    if (paused) ResumeBackground(*bmic);
    return result;
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::SEP& device) {
    if (HasAttribute(ATTR_NAME_BUFFER_ADDRESS) && HasAttribute(ATTR_NAME_BUFFER_SIZE))
        return FlashSEPFromBuffer(device);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_FIRMWARE_FILE_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME);
        return result;
    }
    const std::vector<std::uint8_t> image =
        ReadFirmwareImageFile(GetAttributeString(ATTR_NAME_FIRMWARE_FILE_NAME), result);
    if (!result.IsSuccess()) return result;
    if (image.empty()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_FIRMWARE_FILE_NAME);
        return result;
    }
    return FlashSingleSEP(device, image);
}

Core::OperationReturn WriteFlashSEPFirmware::FlashSEPFromBuffer(Schema::SEP& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE})
        if (!HasAttribute(name)) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    if (!result.IsSuccess()) return result;
    const std::optional<std::span<const std::uint8_t>> image =
        LentComponentImage(*this, kMaxFirmwareImageBytes, result);
    if (!image) return result;
    return FlashSingleSEP(device, *image);
}

Core::OperationReturn WriteFlashSEPFirmware::FlashSingleSEP(Schema::SEP& device,
                                                            std::span<const std::uint8_t> image) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr self = device.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(self);
    const bool behindArray =
        adapter && !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    if (!IsSEPFlashable(self) || !IsSEPFirmwareAtMinimum(self)) return result;

    // The resume follows the pause whatever the flash did.
    if (behindArray) PauseBackground(device, HotplugArgument());
    const std::string key = GetSEPFlashProductKey(self);
    FlashProductInfo record;
    GetFlashProductInfo(self, record);
    RunLog("Flash started");
    std::unique_ptr<SEPFlashThreadable> worker = MakeWorker(record, self, key, image, behindArray);
    if (worker) {
        worker->Run();
        result = worker->GetResult();
        if (record.mode == 239 && ResetRequested() &&
            record.ShouldResetAfterFlash(result.GetStatus())) {
            worker->ResetDevice();
            result = worker->GetResult();
            if ((behindArray && result.IsSuccess()) ||
                result.GetStatus() == std::string(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)) {
                RunLog("Waiting for the SEP to come back online after reset");
                WaitForDeviceAfterReset([&worker] { return worker->IsDeviceBack(); });
                result = worker->GetResult();
            }
        }
        worker->ResumeActivity();
    }
    if (behindArray) ResumeBackground(device);
    return result;
}

}  // namespace Operations
