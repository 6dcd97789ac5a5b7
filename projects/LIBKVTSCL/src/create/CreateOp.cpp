#include "LIBKVTSCL/src/create/CreateOp.h"

#include <string>
#include <utility>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/SecretText.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// The create's own HBA test: HBA mode on (or the controller in HBA mode), or the target's port in
// HBA mode.
bool CreateTargetInHBAMode(const DevicePtr& controller, const DevicePtr& device) {
    if (controller && (controller->IsAttributeTrue("ATTR_NAME_HBA_MODE_ENABLED") ||
                       controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                                   "ATTR_VALUE_CONTROLLER_MODE_HBA")))
        return true;
    const DevicePtr port = KVTSCL_PRIVATE::FindPortOfDevice(device);
    return port && port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA");
}

}  // namespace

CCreateOp::CCreateOp(KVTSCL_PRIVATE::CreateRequest request, const CLIPrinter& output)
    : CPerformOp(output), CreateRequest(std::move(request)), printer(output), facade(output) {}

CCreateOp::~CCreateOp() {
    // The password lives in this object only; leave no copy in freed memory (a wipe the
    // optimiser keeps).
    KVTSCL_PRIVATE::WipeSecretText(password);
}

bool CCreateOp::Perform(Common::shared_ptr<Core::Device> device,
                        Common::shared_ptr<Core::DeviceOperation>& /*operation*/) {
    using namespace KVTSCL_PRIVATE;
    arrayMadeHere_ = DevicePtr();
    if (!device) return false;
    std::string number;
    DevicePtr target = device;
    const DevicePtr controller = KVTCOMMON::FindOwningController(device);
    // What the cache holds before any write, for a take-back to compare.
    readCacheBefore_ =
        controller ? controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_READ_KB) : std::string();
    writeCacheBefore_ =
        controller ? controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_WRITE_KB) : std::string();

    bool typeRejected = false;
    if (!driveType.empty())
        typeRejected = !ResolveDriveTypeOption(facade, controller, driveType, true, false);
    if (!driveType.empty()) driveType = AsDriveTypeKey(driveType);
    if (!typeRejected && CreateTargetInHBAMode(controller, device)) {
        printer.PrintError(LookupText(CreateDetail::HbaModeKey(controller)), std::string(), 1);
        return false;
    }
    if (typeRejected) return false;
    if (!volatileKeys.empty() &&
        !(controller &&
          controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_VOLATILE_KEYS"))) {
        printer.PrintError(LookupText(STR_CLI_CREATE_VOLATILE_KEYS_FEATURE_OFF), std::string(), 1);
        return false;
    }
    // A label the pages would refuse is refused before any array is made.
    if (facade.RefuseValue("logicaldrivelabel", label, KVTCOMMON::LabelRules())) return false;

    if (!ResolveArrayTarget(target)) return false;
    const bool created = CreateLogicalDrive(target, number);

    Settings run;
    run.controller = controller;
    run.device = device;
    run.array = target;
    // The create's reenumeration may have replaced the array's object: the new drive is found
    // by its number below the controller, and its array is its parent.
    if (created && !number.empty()) {
        run.logicalDrive = CreateDetail::FindDeviceBelow(
            controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                         {"ATTR_NAME_DRIVE_NUMBER", number}});
        if (run.logicalDrive && run.logicalDrive->GetParent())
            run.array = run.logicalDrive->GetParent();
    }

    if (created && bypass != "?") ApplyAcceleration(run);
    // A drive whose setting failed goes again, with what it was made on.
    if (run.stepFailed && run.logicalDrive) {
        TakeBackAfterFailedStep(run, number);
        return false;
    }
    // Only an array this command made, still without a logical drive, is taken back.
    if (!created && arrayMadeHere_) DeleteArrayMadeHere(arrayMadeHere_);
    if (controller &&
        controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL") &&
        controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                    "ATTR_VALUE_CONTROLLER_MODE_QUORVEX"))
        caching.clear();
    if (!created || number.empty() || !run.logicalDrive) return false;

    CheckStripeSize(run);
    if (run.stop) return false;
    if (!caching.empty()) ApplyCaching(run);
    if (!run.stepFailed && !volatileKeys.empty()) ApplyVolatileKeys(run);
    if (run.stepFailed) TakeBackAfterFailedStep(run, number);
    return false;
}

void CCreateOp::DeleteArrayMadeHere(const Common::shared_ptr<Core::Device>& made) {
    using namespace KVTSCL_PRIVATE;
    const DevicePtr controller = KVTCOMMON::FindOwningController(made);
    // The reenumerations since may have replaced the object: find it again by its id; an array
    // the controller no longer shows needs nothing more.
    const DevicePtr array = CreateDetail::FindDeviceBelow(
        controller ? controller : made,
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
         {"ATTR_NAME_UNIQUE_ID", made->GetAttributeString("ATTR_NAME_UNIQUE_ID")}});
    if (!array ||
        CreateDetail::FindDeviceBelow(array, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}))
        return;
    // An earlier error of this command stays the command's. An array still listed afterwards (its
    // delete not offered, or refused) is one the controller never held: it leaves the tree when
    // the line ends (KVTCOMMON::ControllerHold).
    const std::int32_t codeBefore = g_cliErrorCode;
    g_cliErrorCode = 0;
    TryDeleteArray(facade, array);
    if (codeBefore != 0) g_cliErrorCode = codeBefore;
}

namespace KVTSCL_PRIVATE {

std::unique_ptr<CCreateOp> BuildCreateOp(ParameterList& parameters,
                                         const Common::shared_ptr<Core::Device>& target,
                                         bool bootConnector, const CLIPrinter& printer) {
    CreateRequest request;
    // The older name wins; a "stripsize" beside it stays over, to be reported as left over.
    std::string& strip = request.stripSize;
    strip = TakeParameter(parameters, "stripesize", std::string());
    if (strip.empty())
        strip = TakeParameter(parameters, "stripsize", "default");
    else if (strip != "default")
        printer.Print(LookupText(STR_CLI_CREATE_STRIPESIZE_DEPRECATED));

    // Each second name is taken only when the first gave nothing: given beside it, it stays over,
    // to be reported as left over, and nothing is written.
    std::string& caching = request.caching;
    caching = TakeParameter(parameters, "arrayaccelerator", std::string());
    if (caching.empty()) caching = TakeParameter(parameters, "caching", "default");
    if (caching.empty()) caching = TakeParameter(parameters, "arrayaccelerator", "default");

    const bool vantor = KVTCOMMON::IsVantorVendorDevice(target);
    const std::string ownWord = vantor ? "ssdbrisklane" : "ssdiobypass";
    const std::string otherWord = vantor ? "ssdiobypass" : "ssdbrisklane";
    std::string& bypass = request.bypass;
    bypass = TakeParameter(parameters, ownWord, std::string());
    if (bypass.empty()) bypass = TakeParameter(parameters, otherWord, "default");

    const std::string typedSize = TakeParameter(parameters, "size", "default");
    request.size = typedSize.substr(0, typedSize.find('.'));

    const std::string typedDrives = TakeParameter(parameters, "drives", std::string());
    if (!typedDrives.empty()) {
        request.drives = ParseDriveListSyntax(typedDrives, request.aliases, printer, true);
        if (request.drives.empty()) return nullptr;
    }

    request.raid = TakeParameter(parameters, "raid", "default");
    request.parityGroups = TakeParameter(parameters, "numberparitygroups", "default");
    request.sectors = TakeParameter(parameters, "sectors", "default");
    request.driveType = TakeParameter(parameters, "drivetype", std::string());
    request.parityInitialization =
        TakeParameter(parameters, "parityinitializationmethod", "default");
    request.plainTextVolume = TakeParameter(parameters, "plaintextvolume", std::string());
    request.user = TakeParameter(parameters, "user", std::string());
    request.password = TakeParameter(parameters, "password", std::string());
    request.overprovisioning =
        TakeParameter(parameters, "ssdoverprovisioningoptimization", std::string());
    request.volatileKeys = TakeParameter(parameters, "volatileencryptionkeys", std::string());
    request.label = TakeParameter(parameters, "logicaldrivelabel", std::string());
    request.sedEncryption = TakeParameter(parameters, "sedencryption", "Unknown");
    request.bootConnector = bootConnector;
    const bool cut = request.size != typedSize;
    auto create = std::make_unique<CCreateOp>(std::move(request), printer);
    if (cut) create->typedSize = typedSize;
    return create;
}

}  // namespace KVTSCL_PRIVATE
