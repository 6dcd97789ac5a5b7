// The server-wide encryption setup and clear, offered on the root of the device tree: the array
// controllers below it are chosen by their ATTR_NAME_UNIQUE_ID values (several parameter entries
// of that name) and handled one after another. Their classes are declared in
// EncryptionOperations.h.
//
// Everything the request names is checked before the first controller is touched: the required
// parameters, the offered values, the password rules, the key's field width and every chosen id
// (it must name a controller the capability lists and, for the clear, one whose return to factory
// is offered). A weak password or a mistyped id would otherwise return a controller to factory
// or pass over it in silence. The password and the key are wiped before the body returns.

#include <string>
#include <vector>

#include "COMMON/src/SecretText.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Operations {

namespace {

using ConfigFilterShape::Fail;
using EncryptionFrame::CapabilityPtr;

// The array controllers below the root, in tree order.
Core::DeviceList ServerControllers(const Core::DevicePtr& root) {
    Core::DeviceList found;
    if (!root) return found;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

bool OfficerPasswordIs(const Core::Device& controller, const char* value) {
    return controller.AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET, value);
}

bool IsNotSetUp(const Core::Device& controller) {
    return OfficerPasswordIs(controller, ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE);
}

bool IsSetUp(const Core::Device& controller) {
    return OfficerPasswordIs(controller, ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE);
}

// The ids the caller chose (every absolute ATTR_NAME_UNIQUE_ID entry, in the order set).
std::vector<std::string> ChosenIds(const Core::DeviceOperation& operation) {
    std::vector<std::string> ids;
    for (auto it = operation.AttributesBegin(); it != operation.AttributesEnd(); ++it)
        if (it->first == Core::DeviceOperation::ACTION_ABSOLUTE &&
            it->second.first == ATTR_NAME_UNIQUE_ID)
            ids.push_back(it->second.second.ToString());
    return ids;
}

Core::DevicePtr FindServerController(const Core::DevicePtr& root, const std::string& id) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The controllers of the chosen ids, each accepted by eligible; otherwise the result names the
// first id that is not (it is no secret) and the list is empty.
template <class Eligible>
Core::DeviceList ChosenControllers(const Core::DeviceOperation& operation,
                                   const Core::DevicePtr& root, Eligible eligible,
                                   Core::OperationReturn& result) {
    Core::DeviceList chosen;
    for (const std::string& id : ChosenIds(operation)) {
        const Core::DevicePtr controller = FindServerController(root, id);
        if (!controller || !eligible(controller)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            result.SetAttribute(ATTR_NAME_ARGUMENT_VALUE, Core::AttributeValue(id));
            return Core::DeviceList();
        }
        chosen.PushBack(controller);
    }
    return chosen;
}

CapabilityPtr ControllerIdClass(const Core::DevicePtr& root, bool setUp) {
    CapabilityPtr ids(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    const Core::DeviceList controllers = ServerControllers(root);
    for (auto it = controllers.Begin(); it != controllers.End(); ++it)
        if (setUp ? IsSetUp(**it) : IsNotSetUp(**it))
            ids->ReceiveCapability(EncryptionFrame::ValueInstance(
                (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID), true, false));
    return ids;
}

// Available while some controller below the root passes applies; else not applicable.
template <class Applies>
Core::FilterReturn AnyServerController(const Core::DevicePtr& root, Applies applies) {
    Core::FilterReturn answer;
    const Core::DeviceList controllers = ServerControllers(root);
    bool any = false;
    for (auto it = controllers.Begin(); it != controllers.End(); ++it) any = any || applies(*it);
    if (!any) Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return answer;
}

class WriteSetEncryptionModeServerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        return AnyServerController(device, [](const Core::DevicePtr& c) { return IsNotSetUp(*c); });
    }
};

class WriteClearEncryptionModeServerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        return AnyServerController(device, [](const Core::DevicePtr& c) {
            return !c->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_RETURN_TO_FACTORY) &&
                   c->HasOperation(OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE);
        });
    }
};

// The setup of one controller; a failure returns it to factory. Nobody stays logged in.
void SetUpServerController(const Core::DevicePtr& controller, const std::string& password,
                           const std::string& key, bool local, bool mixed, bool enabled,
                           Core::OperationReturn& result) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine = Encryption::EncryptionFromDevice(controller);
    std::string secret = password;
    engine.SetPassword(Encryption::kCryptoOfficer, Encryption::kCryptoOfficer, secret, true,
                       result);
    Common::WipeText(secret);
    if (result.IsSuccess() && !local) engine.CheckKeyManagerStatus(result);
    if (result.IsSuccess()) engine.SetKeyEncryptionKey(key, local, result);
    if (result.IsSuccess()) engine.SetMode(false, mixed, local, enabled, result);
    if (!result.IsSuccess()) {
        Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
        engine.ReturnToFactory(std::string(), own);
    }
    engine.Logout();
}

}  // namespace

// ---- setup ----

WriteSetEncryptionModeServer::WriteSetEncryptionModeServer() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeServer::~WriteSetEncryptionModeServer() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionModeServer::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionModeServerFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionModeServer::GetCapability(
    Core::DevicePtr device) {
    using EncryptionFrame::ChoiceClass;
    CapabilityPtr capability(new Core::Capability());
    capability->ReceiveCapability(ControllerIdClass(device, false));
    capability->ReceiveCapability(
        EncryptionFrame::FreeTextClass(ATTR_NAME_NEW_PASSWORD, "8", "16"));
    capability->ReceiveCapability(ChoiceClass(
        ATTR_NAME_ENCRYPTION_ENABLED, {{ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, true, false},
                                       {ATTR_VALUE_ENCRYPTION_ENABLED_FALSE, false, false}}));
    capability->ReceiveCapability(
        ChoiceClass(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                    {{ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE, false, false},
                     {ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE, true, false}}));
    capability->ReceiveCapability(
        ChoiceClass(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                    {{ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE, true, false},
                     {ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE, false, false}}));
    capability->ReceiveCapability(EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "8", "64"));
    return capability;
}

Core::OperationReturn WriteSetEncryptionModeServer::visit(Schema::ModRoot& device) {
    using EncryptionFrame::RequireOneOf;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name :
         {ATTR_NAME_NEW_PASSWORD, ATTR_NAME_KEK_NAME, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
          ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED, ATTR_NAME_ENCRYPTION_ENABLED})
        if (!HasAttribute(name)) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    if (!result.IsSuccess() ||
        !RequireOneOf(*this, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                      {ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE,
                       ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE},
                      result) ||
        !RequireOneOf(*this, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                      {ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE,
                       ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE},
                      result) ||
        !RequireOneOf(*this, ATTR_NAME_ENCRYPTION_ENABLED,
                      {ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE},
                      result))
        return result;
    const bool local = AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                       ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE);
    const bool mixed = AttributeEquals(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                       ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE);
    const bool enabled =
        AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
    std::string password = GetAttributeString(ATTR_NAME_NEW_PASSWORD);
    std::string key = GetAttributeString(ATTR_NAME_KEK_NAME);
    const Core::DevicePtr root = device.GetSelf();
    if (!Encryption::IsValidPassword(password)) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
    } else if (EncryptionFrame::KeyFits(key, local, result)) {
        const Core::DeviceList chosen = ChosenControllers(
            *this, root, [](const Core::DevicePtr& c) { return IsNotSetUp(*c); }, result);
        for (auto it = chosen.Begin(); it != chosen.End() && result.IsSuccess(); ++it)
            SetUpServerController(*it, password, key, local, mixed, enabled, result);
    }
    Common::WipeText(password);
    Common::WipeText(key);
    return result;
}

// ---- clear ----

WriteClearEncryptionModeServer::WriteClearEncryptionModeServer() : Core::DeviceOperation(7) {}
WriteClearEncryptionModeServer::~WriteClearEncryptionModeServer() = default;

Common::shared_ptr<Core::Filter> WriteClearEncryptionModeServer::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteClearEncryptionModeServerFilter());
}

Common::shared_ptr<Core::Capability> WriteClearEncryptionModeServer::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    bool encrypted = false;
    const Core::DeviceList controllers = ServerControllers(device);
    for (auto it = controllers.Begin(); it != controllers.End(); ++it)
        if (IsSetUp(**it))
            encrypted = EncryptionFrame::AnyLogicalDrive(*it, EncryptionFrame::IsEncryptedVolume) ||
                        encrypted;
    if (encrypted)
        capability->ReceiveCapability(
            EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "8", "64"));
    capability->ReceiveCapability(ControllerIdClass(device, true));
    return capability;
}

Core::OperationReturn WriteClearEncryptionModeServer::visit(Schema::ModRoot& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    std::string key = GetAttributeString(ATTR_NAME_KEK_NAME);
    const Core::DevicePtr root = device.GetSelf();
    if (EncryptionFrame::KeyFits(key, false, result)) {
        // Each controller as its own return to factory would be offered.
        const Common::shared_ptr<Core::Filter> factoryFilter =
            WriteSetEncryptionReturnToFactory().pFilterImpl();
        const Core::DeviceList chosen = ChosenControllers(
            *this, root,
            [&](const Core::DevicePtr& c) { return factoryFilter->Apply(c).IsAvailable(); },
            result);
        for (auto it = chosen.Begin(); it != chosen.End() && result.IsSuccess(); ++it)
            Encryption::EncryptionFromDevice(*it).ReturnToFactory(key, result);
    }
    Common::WipeText(key);
    return result;
}

}  // namespace Operations
