// The configuration module's operations of controller encryption, managed self-encrypting drives
// and SPDM certificates. Each class derives from the visitor interfaces of the device classes it
// serves (the first its primary base), then Core::DeviceOperation (action mask 7; 0 for the two
// enclosure-processor reads) and, where listed, Core::CapabilityPublisher. On a device class
// without a visit it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE; without a filter of its own
// it is available wherever its pair is enabled.
// Thread-safety: one thread at a time per object; one per device or caller through the registry's
// creators.
#pragma once

#include <cstdint>
#include <string>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/spdm/SpdmOperations.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

// Edits controller roles, with three helpers around one 32-bit permission word.
// ApplyPermissionParameter changes the bits of one mask per call, so a body calls it once for each
// service; AddPermissionClasses reads such a word back to mark the current values. From word 0x5,
// mask 0x2 with a value ending in "TRUE" gives 0x7, mask 0x4 with any other value gives 0x1, and
// an absent parameter leaves 0x5. A caller of FindRoleNumber must compare the return with 65535
// before it uses position, which a miss does not write.
class WriteSetEncryptionManageUser : public Schema::VisitorArrayController,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    // Bases are constructed in the order of the base list, not of an initializer list: the visitor
    // interface first, then Core::DeviceOperation with its mask, then Core::CapabilityPublisher.
    WriteSetEncryptionManageUser();
    // This is the first virtual member that is not inline, so under the Itanium C++ ABI the
    // class's vtable is emitted in the source file that defines it. A destructor left undefined
    // shows up there as a link error about the vtable. The same holds for the other classes below.
    ~WriteSetEncryptionManageUser() override;

    // The name comes from a constant and not from the object, so every instance answers alike.
    // Names identify operations to the rest of the program, so two classes must not share one.
    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MANAGE_USER; }
    // Every class of this header answers the same kind, so the kind cannot be used to tell these
    // operations apart.
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Declaring a visit here would hide all inherited overloads of that name; the
    // using-declaration above brings those of Core::DeviceOperation back into scope. Without it, a
    // call on this class with another device type would not find the base's answer and might not
    // compile.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    // The device arrives as a shared pointer held by value, so it stays alive for the length of
    // the call. Its static type is the general Core::Device: unlike visit, this method gets no
    // dispatch by class and has to find out for itself what it was given.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // The method is const and takes no device, so the filter describes the operation's condition
    // in general; the device is judged when the filter is applied. Values that belong to one
    // controller therefore must not be fixed here.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The low 16 bits of the role number of the last of the controller's first ten role entries
    // named name (whole text, case-sensitive), its table position in position; 65535 (position
    // untouched) when none is.
    std::uint16_t FindRoleNumber(const std::string& name, Schema::ArrayController& controller,
                                 std::uint32_t& position);
    // Sets mask in word when the operation holds the parameter with a value ending in "TRUE",
    // clears it for any other value; an absent parameter leaves the word.
    void ApplyPermissionParameter(const char* name, std::uint32_t mask, std::uint32_t& word) const;
    // The permission classes of a role instance: each offered service's TRUE and FALSE values,
    // the one that word holds default and current.
    static void AddPermissionClasses(Core::Capability& role, std::uint32_t word);
};

// Has none of the role helpers of WriteSetEncryptionManageUser and does not derive from it, so a
// change to the role lookup or to the permission word there does not reach this operation.
class WriteSetEncryptionResetRoles : public Schema::VisitorArrayController,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteSetEncryptionResetRoles();
    ~WriteSetEncryptionResetRoles() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_RESET_ROLES; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The controller is passed by non-const reference: the body may change it but does not own it,
    // and must not keep the reference after it returns.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Works on the whole controller. A drive or an array of that controller gets the not-reachable
// status and is not passed up to its controller.
class WriteSetEncryptionFirmwareLock : public Schema::VisitorArrayController,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteSetEncryptionFirmwareLock();
    ~WriteSetEncryptionFirmwareLock() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The outcome is returned by value, so the caller keeps it independently of this object and of
    // the device.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Declares no data member, like the other classes of this header. Whatever a run needs, passwords
// included, has to come through the parameters held by Core::DeviceOperation or from the device,
// and nothing here carries over to a later run.
class WriteSetEncryptionPasswords : public Schema::VisitorArrayController,
                                    public Core::DeviceOperation,
                                    public Core::CapabilityPublisher {
public:
    WriteSetEncryptionPasswords();
    ~WriteSetEncryptionPasswords() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // This filter and GetCapability answer different questions: the filter decides whether the
    // operation is available on a device, the capability describes what can be chosen there. A
    // condition changed in one usually has to be checked against the other.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Sets the encryption mode, with the manual path split off into ManualSetup. That path has several
// steps that depend on one another, and a first setup that fails part of the way is rolled back,
// so that the controller is not left with a password but without a key or mode. A new step has to
// be added to the rollback as well.
class WriteSetEncryptionMode : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteSetEncryptionMode();
    ~WriteSetEncryptionMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Returns the result by value, while ManualSetup writes into one passed by reference. A body
    // that takes the manual path therefore creates the result first, lets the helper fill it and
    // returns that same object, so that a failure inside the helper is not lost.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

private:
    // The manual path: password, master key and mode word, a failed first setup undone.
    void ManualSetup(Schema::ArrayController& device, Core::OperationReturn& result);
};

// One of several mode operations that stand side by side: it shares a name prefix with
// WriteSetEncryptionMode but not its code, since neither derives from the other. A rule meant for
// the whole family has to be applied in each class.
class WriteSetEncryptionModeKeyName : public Schema::VisitorArrayController,
                                      public Core::DeviceOperation,
                                      public Core::CapabilityPublisher {
public:
    WriteSetEncryptionModeKeyName();
    ~WriteSetEncryptionModeKeyName() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Cannot fall back on the manual setup of WriteSetEncryptionMode, because ManualSetup is
    // private to that class.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// A separate operation and not a parameter of WriteSetEncryptionMode, so it is offered, filtered
// and run on its own.
class WriteSetEncryptionModeMixedVols : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteSetEncryptionModeMixedVols();
    ~WriteSetEncryptionModeMixedVols() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // Being separate from the filters of the other mode operations, this one can make the
    // operation available in a state where those are not, and the reverse.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Also stands alone in the mode family. Its visitor base admits a controller, so the setting is
// made per controller; several controllers need one run each.
class WriteSetEncryptionModeKeyManager : public Schema::VisitorArrayController,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    WriteSetEncryptionModeKeyManager();
    ~WriteSetEncryptionModeKeyManager() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    // Builds the description for the one controller passed in, so the choices offered may differ
    // between two controllers of the same machine.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Its own name lets a caller ask for this step without supplying what the other mode operations
// take as parameters.
class WriteSetEncryptionModeEnable : public Schema::VisitorArrayController,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteSetEncryptionModeEnable();
    ~WriteSetEncryptionModeEnable() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // Availability is decided here, before a run. The visit body still has to report its own
    // failures, because the controller can change between the filter's answer and the run.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Does in one run what a caller could otherwise ask for in separate operations. It neither
// inherits from those nor holds instances of them, so the header shows no order of calls that has
// to come before it.
class WriteSetEncryptionOneButtonSetup : public Schema::VisitorArrayController,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    WriteSetEncryptionOneButtonSetup();
    ~WriteSetEncryptionOneButtonSetup() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_ONE_BUTTON_SETUP; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // One result has to stand for the whole run, so the failure of an early step must stay in it
    // and not be overwritten by a later success.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Serves the controller as a whole; there is no overload for a single drive or array, so the
// operation cannot be narrowed to part of a controller.
class WriteSetEncryptionReturnToFactory : public Schema::VisitorArrayController,
                                          public Core::DeviceOperation,
                                          public Core::CapabilityPublisher {
public:
    WriteSetEncryptionReturnToFactory();
    ~WriteSetEncryptionReturnToFactory() override;

    // The constant ends in _MODE while the class name does not, so a search for the class name
    // will not lead to the operation's name.
    const char* GetName() const override {
        return OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Counterpart of WriteSetEncryptionLogout. The login cannot live in this object, which has no
// member for it, so it outlasts the operation that made it. While it is current, the CheckLogin
// steps of the rekey, encode and disable-on-unit operations accept it in place of a password
// parameter.
class WriteSetEncryptionLogin : public Schema::VisitorArrayController,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteSetEncryptionLogin();
    ~WriteSetEncryptionLogin() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_LOGIN; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // A successful run leaves the login in force on purpose, unlike the operations that verify a
    // password for their own use and log out at their end.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // NeedOfController is not overridden here, so the default of Core::DeviceOperation applies,
    // whereas WriteSetEncryptionLogout states its own need.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Ends a login made earlier. It asks less of the controller than the default, because a login must
// remain possible to give up even after the controller's data could not be read; with a stricter
// need it would stay in force in just that case.
class WriteSetEncryptionLogout : public Schema::VisitorArrayController,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WriteSetEncryptionLogout();
    ~WriteSetEncryptionLogout() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_LOGOUT; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // It gives up this process's login alone: a controller whose read failed is logged out too.
    ControllerNeed NeedOfController() const override { return ControllerNeed::Answer; }
    using Core::DeviceOperation::visit;
    // Since the controller's read may have failed, the body must not rely on properties that such
    // a read would have filled in.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    // The same caution applies to the description: a controller may be offered here with
    // incomplete data.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Runs on the controller alone, in contrast to WriteSetEncryptionRekey, which also accepts the
// units below it.
class WriteSetEncryptionKEK : public Schema::VisitorArrayController,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteSetEncryptionKEK();
    ~WriteSetEncryptionKEK() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_KEK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Serves four device classes, one visit for each visitor base; a base and its overload have to be
// added or removed together. All four bodies begin with CheckLogin and share its rule for the end
// of the run. With an earlier login, verified stays false and the body leaves that login alone;
// with a password parameter, verified becomes true and the body logs out. Without either, the
// result has failed and the body must stop before it changes a key.
class WriteSetEncryptionRekey : public Schema::VisitorArrayController,
                                public Schema::VisitorLogicalDrive,
                                public Schema::VisitorArray,
                                public Schema::VisitorPhysicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteSetEncryptionRekey();
    ~WriteSetEncryptionRekey() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_REKEY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The flag for CheckLogin should start as false, because the helper is described as setting it
    // and not as clearing it. A stray true would end a login that the caller made beforehand and
    // still counts on.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    // After CheckLogin has verified a password, every way out of the body has to pass the logout.
    // An early return on a failed command would otherwise leave the controller logged in.
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    // An array stands for several drives or volumes, so one login has to cover the whole body;
    // logging out between units would make the later ones fail.
    Core::OperationReturn visit(Schema::Array& device) override;
    // CheckLogin takes the encryption engine as its argument, so this body, like the others, has
    // to have the engine of the drive's controller at hand before the login step.
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    // One method describes the operation for all four device classes, so it has to tell a
    // controller, a logical drive, an array and a physical drive apart by itself.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // A single filter covers all four device classes. A condition that makes sense for a
    // controller alone must not shut out the drives and arrays by accident.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The login step of every body: a current login made before, or the password parameter
    // verified (verified set; the body logs out at its end). Fails the result otherwise.
    void CheckLogin(Encryption& engine, bool& verified, Core::OperationReturn& result);
};

// Concerns the parameters of a recovery, while WriteSetEncryptionRecoverPassword is the recovery
// itself. The two are independent classes, and what one stores reaches the other through the
// controller, not through a shared object.
class WriteSetEncryptionRecoveryParams : public Schema::VisitorArrayController,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    WriteSetEncryptionRecoveryParams();
    ~WriteSetEncryptionRecoveryParams() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Has no CheckLogin step in its declaration, which suits its use: someone who has to recover a
// password cannot be asked for it first.
class WriteSetEncryptionRecoverPassword : public Schema::VisitorArrayController,
                                          public Core::DeviceOperation,
                                          public Core::CapabilityPublisher {
public:
    WriteSetEncryptionRecoverPassword();
    ~WriteSetEncryptionRecoverPassword() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The outcome for the caller lies wholly in the returned result, as the class has no member in
    // which it could be looked up later.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// The name of the operation is built from SERVER_NAME without the SET that the class name repeats.
// The target is still a controller and not the root, so the name is set on each controller
// separately.
class WriteSetEncryptionSetServerName : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteSetEncryptionSetServerName();
    ~WriteSetEncryptionSetServerName() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_SERVER_NAME; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Offered on a controller. Its description and filter are declared in the same way as for the
// other operations, so callers need no special case for it.
class WriteSetEncryptionRescanKeys : public Schema::VisitorArrayController,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteSetEncryptionRescanKeys();
    ~WriteSetEncryptionRescanKeys() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The body returns the answer of NotYetBuilt for any controller, without reading it.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// First of three separate boot password operations: this one, the state change and the removal.
// They are joined by no common base, so a condition on the boot password that concerns all three
// has to be kept equal in three filters.
class WriteSetEncryptionBootPassword : public Schema::VisitorArrayController,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteSetEncryptionBootPassword();
    ~WriteSetEncryptionBootPassword() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Changes the state of the boot password and not the password text, which belongs to
// WriteSetEncryptionBootPassword.
class WriteSetEncryptionEnableBootPassword : public Schema::VisitorArrayController,
                                             public Core::DeviceOperation,
                                             public Core::CapabilityPublisher {
public:
    WriteSetEncryptionEnableBootPassword();
    ~WriteSetEncryptionEnableBootPassword() override;

    // The constant speaks of a STATE where the class name speaks of enabling. Code that looks the
    // operation up must use the constant.
    const char* GetName() const override {
        return OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// A class of its own, so removal is requested by name and not by passing an empty password to
// WriteSetEncryptionBootPassword.
class WriteSetEncryptionRemoveBootPassword : public Schema::VisitorArrayController,
                                             public Core::DeviceOperation,
                                             public Core::CapabilityPublisher {
public:
    WriteSetEncryptionRemoveBootPassword();
    ~WriteSetEncryptionRemoveBootPassword() override;

    // The word order differs from the class name: REMOVE comes last in the constant.
    const char* GetName() const override {
        return OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Takes the controller and not a volume, despite the plural in its name: a logical drive passed to
// it gets the not-reachable status.
class WriteSetEncryptionUnlockVolumes : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteSetEncryptionUnlockVolumes();
    ~WriteSetEncryptionUnlockVolumes() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Answers with NotYetBuilt, so the result is the same whatever state the controller's volumes
    // are in.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Controller-wide, with no overload for drives or arrays.
class WriteSetEncryptionLocalKEKCache : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteSetEncryptionLocalKEKCache();
    ~WriteSetEncryptionLocalKEKCache() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Returns the answer of NotYetBuilt and leaves the controller as it was.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Deals with the controller's keys and is distinct from WriteManagedSEDImportForeignDrive, which
// also accepts arrays and physical drives.
class WriteSetEncryptionForeignLocalKeyImport : public Schema::VisitorArrayController,
                                                public Core::DeviceOperation,
                                                public Core::CapabilityPublisher {
public:
    WriteSetEncryptionForeignLocalKeyImport();
    ~WriteSetEncryptionForeignLocalKeyImport() override;

    const char* GetName() const override {
        return OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The controller is left untouched; the result comes from NotYetBuilt alone.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Separate from WriteSetEncryptionPasswords, so a caller that wants one of them does not find it
// among the parameters of the other.
class WriteSetEncryptionControllerPasswordSkip : public Schema::VisitorArrayController,
                                                 public Core::DeviceOperation,
                                                 public Core::CapabilityPublisher {
public:
    WriteSetEncryptionControllerPasswordSkip();
    ~WriteSetEncryptionControllerPasswordSkip() override;

    const char* GetName() const override {
        return OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Passes the operation to NotYetBuilt and returns its answer, as the other bodies without
    // device access do.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Refreshes the security status of self-encrypting drives by two routes. RefreshAllDrives covers a
// controller with one request, which cannot leave out single drives; RefreshDrive addresses one
// drive and is where the tests for SED and for locked-only apply. With four drives, of which two
// are SEDs and one of these is locked, single refreshes reach two drives, or one when locked-only
// is asked for. Both helpers write into the caller's result, so one result can gather several
// refreshes.
class ReadRefreshSEDSecurityStatus : public Schema::VisitorArrayController,
                                     public Schema::VisitorArray,
                                     public Schema::VisitorPhysicalDrive,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    ReadRefreshSEDSecurityStatus();
    ~ReadRefreshSEDSecurityStatus() override;

    const char* GetName() const override { return OPERATION_READ_REFRESH_SED_SECURITY_STATUS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // Asks nothing of the controller beforehand, which is even less than the Answer of
    // WriteSetEncryptionLogout. The bodies therefore cannot take it for granted that the
    // controller's data was read successfully.
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    using Core::DeviceOperation::visit;
    // Reaches the drives through their controller, so it is the one overload that already holds
    // the argument RefreshAllDrives needs.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    // An array has no refresh helper of its own; the helpers know a whole controller or a single
    // drive.
    Core::OperationReturn visit(Schema::Array& device) override;
    // A drive that RefreshDrive skips is no error in itself: a skip means that no request was
    // needed for it.
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // One refresh of every drive of the controller (target 0xFFFF).
    void RefreshAllDrives(Schema::ArrayController& controller, Core::OperationReturn& result);
    // One refresh of the drive, skipped for a drive that is no SED (or, locked-only, not locked).
    void RefreshDrive(Schema::PhysicalDrive& drive, Core::OperationReturn& result);
};

// Forms a pair with WriteDisableManagedSED. They are two operations and not one with a switch, so
// each can have its own parameters and its own condition.
class WriteEnableManagedSED : public Schema::VisitorArrayController,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteEnableManagedSED();
    ~WriteEnableManagedSED() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_ENABLE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Takes the controller as a whole; managed SED cannot be disabled for a single drive through this
// class.
class WriteDisableManagedSED : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteDisableManagedSED();
    ~WriteDisableManagedSED() override;

    // The names of the managed SED operations start with MANAGED_SED and lack the WRITE_ of the
    // class name, unlike those of the encryption operations above.
    const char* GetName() const override { return OPERATION_MANAGED_SED_DISABLE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Kept apart from WriteSetEncryptionPasswords, which serves controller encryption; the two share
// no code, so a change to password handling in one does not affect the other.
class WriteManagedSEDAdapterPassword : public Schema::VisitorArrayController,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteManagedSEDAdapterPassword();
    ~WriteManagedSEDAdapterPassword() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_ADAPTER_PASSWORD; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Can be run on a controller, an array or a physical drive, but not on a logical drive, since
// ownership concerns drives and not the volumes on them.
class WriteManagedSEDTakeOwnership : public Schema::VisitorArrayController,
                                     public Schema::VisitorArray,
                                     public Schema::VisitorPhysicalDrive,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteManagedSEDTakeOwnership();
    ~WriteManagedSEDTakeOwnership() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_TAKE_OWNERSHIP; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The device class chosen by the caller sets the scope: here it is the controller, below it
    // one array or one drive.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    // Covers the drives of one array, so a failure on one of them has to show in the single result
    // returned.
    Core::OperationReturn visit(Schema::Array& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Differs from WriteChangeManagedSEDMasterKeyID, which is declared separately for the key's
// identifier; neither calls the other in its declaration, so a caller who wants both changes has
// to plan for two runs.
class WriteChangeManagedSEDMasterKey : public Schema::VisitorArrayController,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteChangeManagedSEDMasterKey();
    ~WriteChangeManagedSEDMasterKey() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_CHANGE_MASTER_KEY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Has the same shape as the master key operation, so the two are easy to confuse. Their names
// differ by the final _ID alone, which matters when one is copied as a pattern for the other.
class WriteChangeManagedSEDMasterKeyID : public Schema::VisitorArrayController,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    WriteChangeManagedSEDMasterKeyID();
    ~WriteChangeManagedSEDMasterKeyID() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Serves a controller or one physical drive but no array, which sets it apart from the ownership
// and import operations. An array passed to it gets the not-reachable status, so its drives have
// to be visited one by one.
class WriteManagedSEDRevertKWEXOwned : public Schema::VisitorArrayController,
                                       public Schema::VisitorPhysicalDrive,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteManagedSEDRevertKWEXOwned();
    ~WriteManagedSEDRevertKWEXOwned() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_REVERT_KWEX_OWNED; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // Has to suit both a controller and a physical drive, as the filter is not chosen by device
    // class.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Accepts the same three device classes as WriteManagedSEDTakeOwnership, in the same order of
// bases.
class WriteManagedSEDImportForeignDrive : public Schema::VisitorArrayController,
                                          public Schema::VisitorArray,
                                          public Schema::VisitorPhysicalDrive,
                                          public Core::DeviceOperation,
                                          public Core::CapabilityPublisher {
public:
    WriteManagedSEDImportForeignDrive();
    ~WriteManagedSEDImportForeignDrive() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::Array& device) override;
    // The narrowest scope, for importing one drive while the others of the controller stay as they
    // are.
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Works on the root of the device tree and not on a controller, so one run can concern the whole
// server. A controller passed to it gets the not-reachable status.
class WriteSetEncryptionModeServer : public Schema::VisitorModRoot,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteSetEncryptionModeServer();
    ~WriteSetEncryptionModeServer() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_MODE_SERVER; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The root is no controller, so any controller the body needs has to be found from it; the
    // dispatch does not supply one.
    Core::OperationReturn visit(Schema::ModRoot& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Undoes at the root what WriteSetEncryptionModeServer sets. As that class has no clearing mode in
// its declaration, a caller needs this second operation.
class WriteClearEncryptionModeServer : public Schema::VisitorModRoot,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteClearEncryptionModeServer();
    ~WriteClearEncryptionModeServer() override;

    const char* GetName() const override { return OPERATION_WRITE_CLEAR_ENCRYPTION_MODE_SERVER; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Serves the units below a controller but not the controller itself. Its CheckLogin has the same
// signature and contract as those of the rekey and disable-on-unit classes, yet each class
// declares its own, so a change to the login rule has to be made in all three.
class WriteSetEncryptionEncode : public Schema::VisitorLogicalDrive,
                                 public Schema::VisitorArray,
                                 public Schema::VisitorPhysicalDrive,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WriteSetEncryptionEncode();
    ~WriteSetEncryptionEncode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_ENCODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The steps are bound to an order: login first, then the work, then the logout if CheckLogin
    // set verified. Work done before the login step would run without the check.
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::Array& device) override;
    // A physical drive is accepted directly, so the body cannot assume that a logical drive or an
    // array exists on it.
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The login step of every body: a current login made before, or the password parameter
    // verified (verified set; the body logs out at its end). Fails the result otherwise.
    void CheckLogin(Encryption& engine, bool& verified, Core::OperationReturn& result);
};

// The opposite of WriteSetEncryptionEncode for the same three device classes. It too needs a
// login, since taking encryption away is as sensitive as applying it.
class WriteSetEncryptionDisableOnUnit : public Schema::VisitorLogicalDrive,
                                        public Schema::VisitorArray,
                                        public Schema::VisitorPhysicalDrive,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteSetEncryptionDisableOnUnit();
    ~WriteSetEncryptionDisableOnUnit() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_DISABLE_ON_UNIT; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    // If the login step fails, the result already carries the failure, and the body should return
    // it as it is.
    Core::OperationReturn visit(Schema::Array& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The login step of every body: a current login made before, or the password parameter
    // verified (verified set; the body logs out at its end). Fails the result otherwise.
    void CheckLogin(Encryption& engine, bool& verified, Core::OperationReturn& result);
};

// Same device classes as the encode operation, but with no CheckLogin of its own.
class WriteSetEncryptionDriveOptions : public Schema::VisitorLogicalDrive,
                                       public Schema::VisitorArray,
                                       public Schema::VisitorPhysicalDrive,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteSetEncryptionDriveOptions();
    ~WriteSetEncryptionDriveOptions() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The three overloads give the same answer from NotYetBuilt, so the choice of device class
    // makes no difference to the result.
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::Array& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Despite the Volume in its name it serves arrays alone; a logical drive passed to it gets the
// not-reachable status.
class WriteManagedSEDSecureVolume : public Schema::VisitorArray,
                                    public Core::DeviceOperation,
                                    public Core::CapabilityPublisher {
public:
    WriteManagedSEDSecureVolume();
    ~WriteManagedSEDSecureVolume() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_SECURE_VOLUME; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Whatever it does applies to the array as one unit, so all volumes on it are affected
    // together.
    Core::OperationReturn visit(Schema::Array& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Limited to logical drives. Arrays and physical drives are not served, so a caller has to name
// the volume itself.
class WriteSetEncryptionCryptoErase : public Schema::VisitorLogicalDrive,
                                      public Core::DeviceOperation,
                                      public Core::CapabilityPublisher {
public:
    WriteSetEncryptionCryptoErase();
    ~WriteSetEncryptionCryptoErase() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Serves logical and physical drives but skips the array between them, unlike
// WriteSetEncryptionDriveOptions.
class WriteSetEncryptionVolatileKey : public Schema::VisitorLogicalDrive,
                                      public Schema::VisitorPhysicalDrive,
                                      public Core::DeviceOperation,
                                      public Core::CapabilityPublisher {
public:
    WriteSetEncryptionVolatileKey();
    ~WriteSetEncryptionVolatileKey() override;

    // The constant carries a trailing _ACTION that the class name lacks.
    const char* GetName() const override {
        return OPERATION_WRITE_SET_ENCRYPTION_VOLATILE_KEY_ACTION;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Serves one physical drive and no wider scope, which fits the PSID: by the usual SED convention
// it is printed on the drive's label and is different for each drive, so one value could not serve
// a whole array or controller. WriteManagedSEDRevertKWEXOwned, in contrast, also accepts a
// controller.
class WriteManagedSEDRevertWithPSID : public Schema::VisitorPhysicalDrive,
                                      public Core::DeviceOperation,
                                      public Core::CapabilityPublisher {
public:
    WriteManagedSEDRevertWithPSID();
    ~WriteManagedSEDRevertWithPSID() override;

    const char* GetName() const override { return OPERATION_MANAGED_SED_REVERT_WITH_PSID; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // To revert several drives, a caller has to run the operation once for each, with that drive's
    // own PSID.
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
