#include "LIBKVTSCL/src/create/CreateOp.h"
#include "LIBKVTSCL/src/base/Conversions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "COMMON/src/SecretText.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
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

// The create's own HBA test: HBA mode on (or the controller in HBA mode), or the target's port in
// HBA mode.
bool CreateTargetInHBAMode(const Core::DevicePtr& controller, const Core::DevicePtr& device) {
    if (controller && (controller->IsAttributeTrue("ATTR_NAME_HBA_MODE_ENABLED") ||
                       controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                                   "ATTR_VALUE_CONTROLLER_MODE_HBA")))
        return true;
    const Core::DevicePtr port = KVTSCL_PRIVATE::FindPortOfDevice(device);
    return port && port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA");
}

}  // namespace

CCreateOp::CCreateOp(KVTSCL_PRIVATE::CreateRequest typed, const CLIPrinter& output)
    : CPerformOp(output), request(std::move(typed)), printer(output), facade(output) {}

bool CCreateOp::Perform(Common::shared_ptr<Core::Device> device,
                        Common::shared_ptr<Core::DeviceOperation>& /*operation*/) {
    using namespace KVTSCL_PRIVATE;
    arrayMadeHere_ = Core::DevicePtr();
    if (!device) return false;
    std::string number;
    Core::DevicePtr target = device;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(device);
    // What the cache holds before any write, for a take-back to compare.
    readCacheBefore_ =
        controller ? controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_READ_KB) : std::string();
    writeCacheBefore_ =
        controller ? controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_WRITE_KB) : std::string();

    bool typeRejected = false;
    if (!request.driveType.empty())
        typeRejected = !ResolveDriveTypeOption(facade, controller, request.driveType, true, false);
    if (!request.driveType.empty()) request.driveType = AsDriveTypeKey(request.driveType);
    if (!typeRejected && CreateTargetInHBAMode(controller, device)) {
        printer.PrintError(LookupText(CreateDetail::HbaModeKey(controller)), std::string(), 1);
        return false;
    }
    if (typeRejected) return false;
    if (request.volatileKeys.Given() &&
        !(controller &&
          controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_VOLATILE_KEYS"))) {
        printer.PrintError(LookupText(STR_CLI_CREATE_VOLATILE_KEYS_FEATURE_OFF), std::string(), 1);
        return false;
    }
    // A label the pages would refuse is refused before any array is made.
    if (facade.RefuseValue("logicaldrivelabel", request.label, KVTCOMMON::LabelRules()))
        return false;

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

    if (created && !request.bypass.IsQuery()) ApplyAcceleration(run);
    // A drive whose setting failed goes again, with what it was made on.
    if (run.stepFailed && run.logicalDrive) {
        TakeBackAfterFailedStep(run, number);
        return false;
    }
    // Only an array this command made, still without a logical drive, is taken back.
    if (!created && arrayMadeHere_) DeleteArrayMadeHere(arrayMadeHere_);
    // A controller of this adapter type in RAID mode takes no caching setting of the create.
    const bool cachingSet =
        !(controller &&
          controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL") &&
          controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                      "ATTR_VALUE_CONTROLLER_MODE_QUORVEX"));
    if (!created || number.empty() || !run.logicalDrive) return false;

    CheckStripeSize(run);
    if (run.stop) return false;
    if (cachingSet) ApplyCaching(run);
    if (!run.stepFailed && request.volatileKeys.Given()) ApplyVolatileKeys(run);
    if (run.stepFailed) TakeBackAfterFailedStep(run, number);
    return false;
}

void CCreateOp::DeleteArrayMadeHere(const Common::shared_ptr<Core::Device>& made) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(made);
    // The reenumerations since may have replaced the object: find it again by its id; an array
    // the controller no longer shows needs nothing more.
    const Core::DevicePtr array = CreateDetail::FindDeviceBelow(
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

CreateValue CreateValue::Read(std::string typed) {
    CreateValue value;
    if (typed == "?") {
        value.kind = Kind::kQuery;
    } else if (IsDecimalText(typed)) {
        value.kind = Kind::kNumber;
    } else if (typed != "default") {
        value.kind = Kind::kWord;
    }
    value.text = std::move(typed);
    return value;
}

CreateOption CreateOption::Read(std::string typed, std::string_view absent) {
    CreateOption option;
    option.kind = typed == absent ? Kind::kAbsent : typed == "?" ? Kind::kQuery : Kind::kGiven;
    option.text = std::move(typed);
    return option;
}

bool CreateRequest::AsksLayoutOptions() const {
    return raid.IsQuery() || parityInitialization.IsQuery() || parityGroups.IsQuery() ||
           stripSize.IsQuery() || sectors.IsQuery() || size.IsQuery();
}

std::unique_ptr<CCreateOp> BuildCreateOp(ParameterList& parameters,
                                         const Common::shared_ptr<Core::Device>& target,
                                         bool bootConnector, const CLIPrinter& printer) {
    CreateRequest request;
    // The older name wins; a "stripsize" beside it stays over, to be reported as left over.
    std::string strip = TakeParameter(parameters, "stripesize", std::string());
    if (strip.empty())
        strip = TakeParameter(parameters, "stripsize", "default");
    else if (strip != "default")
        printer.Print(LookupText(STR_CLI_CREATE_STRIPESIZE_DEPRECATED));
    request.stripSize = CreateValue::Read(std::move(strip));

    // Each second name is taken only when the first gave nothing: given beside it, it stays over,
    // to be reported as left over, and nothing is written.
    std::string caching = TakeParameter(parameters, "arrayaccelerator", std::string());
    if (caching.empty()) caching = TakeParameter(parameters, "caching", "default");
    if (caching.empty()) caching = TakeParameter(parameters, "arrayaccelerator", "default");
    request.caching = CreateValue::Read(std::move(caching));

    const bool vantor = KVTCOMMON::IsVantorVendorDevice(target);
    const std::string ownWord = vantor ? "ssdbrisklane" : "ssdiobypass";
    const std::string otherWord = vantor ? "ssdiobypass" : "ssdbrisklane";
    std::string bypass = TakeParameter(parameters, ownWord, std::string());
    if (bypass.empty()) bypass = TakeParameter(parameters, otherWord, "default");
    request.bypass = CreateValue::Read(std::move(bypass));

    const std::string typedSize = TakeParameter(parameters, "size", "default");
    request.size = CreateValue::Read(typedSize.substr(0, typedSize.find('.')));
    if (request.size.text != typedSize) request.typedSize = typedSize;

    const std::string typedDrives = TakeParameter(parameters, "drives", std::string());
    if (!typedDrives.empty()) {
        request.drives = ParseDriveListSyntax(typedDrives, request.aliases, printer, true);
        if (request.drives.empty()) return nullptr;
    }

    request.raid = CreateValue::Read(TakeParameter(parameters, "raid", "default"));
    request.parityGroups =
        CreateValue::Read(TakeParameter(parameters, "numberparitygroups", "default"));
    request.sectors = CreateValue::Read(TakeParameter(parameters, "sectors", "default"));
    request.driveType = TakeParameter(parameters, "drivetype", std::string());
    request.parityInitialization =
        CreateValue::Read(TakeParameter(parameters, "parityinitializationmethod", "default"));
    request.plainTextVolume =
        CreateOption::Read(TakeParameter(parameters, "plaintextvolume", std::string()));
    request.user = TakeParameter(parameters, "user", std::string());
    request.password = TakeParameter(parameters, "password", std::string());
    request.overprovisioning = CreateOption::Read(
        TakeParameter(parameters, "ssdoverprovisioningoptimization", std::string()));
    request.volatileKeys =
        CreateOption::Read(TakeParameter(parameters, "volatileencryptionkeys", std::string()));
    request.label = TakeParameter(parameters, "logicaldrivelabel", std::string());
    request.sedEncryption =
        CreateOption::Read(TakeParameter(parameters, "sedencryption", "Unknown"), "Unknown");
    request.bootConnector = bootConnector;
    return std::make_unique<CCreateOp>(std::move(request), printer);
}

}  // namespace KVTSCL_PRIVATE
