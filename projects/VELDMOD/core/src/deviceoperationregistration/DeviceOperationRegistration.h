// The operation registry: which operations exist for which kind of device. Modules declare (device
// type, operation) pairs with a creator at start-up (AddCreator); a type is its ATTR_VALUE_TYPE_*
// text bound to its class's prototype list (RegisterTypeName). A declaration with the prototype
// flag appends to the list at once; others wait for EnableOperation, and a pair never declared is
// never enabled. The first creator retained for a name serves every later enabling. Lists read
// flagged declarations in order, then enabled operations in order, without repeats.
// Concurrent callers take their own objects: CreateLike(prototype) or CreateOperation(name).
// Thread-safety: one internal mutex guards the tables; prototype lists are filled during
// initialisation, before devices read them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationSource.h"

// Factory of one operation class.
class DeviceOperationCreatorBase {
public:
    virtual ~DeviceOperationCreatorBase() = default;
    // A new, independent operation.
    virtual Common::shared_ptr<Core::DeviceOperation> Create() const = 0;
};

// Creator of operation class T (built with T's default constructor), the object and its count in
// one allocation: every device keeps its own objects of the operations it offers.
template <class T>
class DeviceOperationCreator : public DeviceOperationCreatorBase {
public:
    Common::shared_ptr<Core::DeviceOperation> Create() const override {
        return Common::shared_ptr<Core::DeviceOperation>(std::make_shared<T>());
    }
};

namespace Core {

// The prototype list of one device class, seen through the device.
class OperationRegistry {
public:
    virtual OperationList::iterator begin() = 0;
    virtual OperationList::iterator end() = 0;
    // Appends operation to the prototype list (no duplicate check).
    virtual void Register(Common::shared_ptr<DeviceOperation> operation) = 0;
    virtual ~OperationRegistry() = default;
};

class DeviceOperationRegistration {
public:
    // Row index of the type name (exact comparison), or -1.
    static int FindTypeName(const std::string& typeName);
    // Binds typeName to prototypes unless the name is registered already.
    static void RegisterTypeName(const std::string& typeName, OperationList* prototypes);
    // Records the pair; true when it was new, false when it existed (nothing changes).
    static bool AddPair(const std::string& typeName, const std::string& operationName);
    // Declares creator's operation for typeName; retains creator unless one of the same operation
    // name was retained before; with prototype, appends a new operation to the type's list (when
    // the type is registered). A pair declared before leaves everything unchanged.
    static void AddCreator(const std::string& typeName,
                           Common::shared_ptr<DeviceOperationCreatorBase> creator, bool prototype);
    // Appends a new operation of that name to the type's list when the pair was declared, the type
    // is registered, the list lacks that name and a creator of that name is retained.
    static void EnableOperation(const std::string& typeName, const std::string& operationName);

    // RegisterTypeName with the list of DeviceOperationRegistry<T>, then AddCreator with a new
    // DeviceOperationCreator<Op>: one declaration row.
    template <class T, class Op>
    static void Declare(const std::string& typeName, bool prototype);

    // The pair was declared.
    static bool IsDeclared(const std::string& typeName, const std::string& operationName);
    // The prototype list bound to typeName; null when the type is not registered.
    static OperationList* FindPrototypeList(const std::string& typeName);
    // The retained creator of that operation name; empty when none.
    static Common::shared_ptr<DeviceOperationCreatorBase> FindCreator(
        const std::string& operationName);
    // A new operation through the retained creator of that name; empty when none.
    static Common::shared_ptr<DeviceOperation> CreateOperation(const std::string& operationName);
    // A new operation of the prototype's own class: through the creator that made the prototype,
    // else the retained creator of its name; empty when neither exists.
    static Common::shared_ptr<DeviceOperation> CreateLike(
        const Common::shared_ptr<DeviceOperation>& prototype);

    static std::size_t TypeCount();
    static std::size_t PairCount();
    static std::size_t CreatorCount();
};

}  // namespace Core

// The registry of device class T: one process-wide prototype list, created on first use and kept
// until unload. Device classes derive from their own instance.
template <class T>
class DeviceOperationRegistry : public Core::OperationRegistry {
public:
    static Core::OperationList& PrototypeList() {
        static Core::OperationList prototypes;
        return prototypes;
    }

    Core::OperationList::iterator begin() override { return PrototypeList().Begin(); }
    Core::OperationList::iterator end() override { return PrototypeList().End(); }
    void Register(Common::shared_ptr<Core::DeviceOperation> operation) override {
        PrototypeList().PushBack(operation);
    }
};

template <class T, class Op>
void Core::DeviceOperationRegistration::Declare(const std::string& typeName, bool prototype) {
    RegisterTypeName(typeName, &DeviceOperationRegistry<T>::PrototypeList());
    AddCreator(typeName,
               Common::shared_ptr<DeviceOperationCreatorBase>(new DeviceOperationCreator<Op>()),
               prototype);
}
