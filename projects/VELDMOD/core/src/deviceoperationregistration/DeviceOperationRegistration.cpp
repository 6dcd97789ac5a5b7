/*
 * Keeps the process-wide tables of device types, declared pairs and operation creators, and fills
 * the prototype lists from them. AddCreator records a pair and a creator and, when asked, puts an
 * object into the type's list; EnableOperation does that later for a pair already declared. The
 * lookups and the two Create calls read the same tables. A type has to be registered before an
 * object can reach its list. Operation objects are built with the table lock released, so the
 * writing calls take the lock more than once.
 */
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/Reenumeration.h"

namespace Core {

namespace {

// The list belongs to whoever registered the type and must outlive the tables. It may be null,
// which the writers test before they append. Rows are only appended, so a row index stays valid
// once found.
struct TypeRow {
    std::string name;
    OperationList* prototypes;
};

// One creator per operation name, shared by the types that declare it: the first one declared
// stays.
struct RetainedCreator {
    std::string operationName;
    Common::shared_ptr<DeviceOperationCreatorBase> creator;
};

// The process-wide tables. Names are kept whole, whatever their length; the tables grow as needed.
struct Tables {
    Common::Synchronization::SharedTableMutex
        mutex;  // shared by lookups, exclusive by registration
    std::vector<TypeRow> types;
    std::set<std::pair<std::string, std::string>> pairs;
    std::vector<RetainedCreator> creators;
    // The creator that built each prototype, so a device can build its own copy of the same class.
    std::map<Common::shared_ptr<DeviceOperation>, Common::shared_ptr<DeviceOperationCreatorBase>>
        prototypeCreators;
};

// A function-local static is built on the first call, under the language's own guard against two
// threads, so declarations made during static initialisation find the tables ready.
Tables& GetTables() {
    static Tables tables;
    return tables;
}

std::string NameOf(const Common::shared_ptr<DeviceOperation>& operation) {
    return operation ? operation->GetNameText() : std::string();
}

// The caller holds the mutex, shared or exclusive; taking it here again would block a caller that
// holds it exclusively.
int FindTypeLocked(const Tables& tables, const std::string& typeName) {
    for (std::size_t i = 0; i < tables.types.size(); ++i)
        if (tables.types[i].name == typeName) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the creators vector, where a later push_back may move the elements. It is
// good only under the lock, so callers copy the shared pointer before they release it.
const Common::shared_ptr<DeviceOperationCreatorBase>* FindCreatorLocked(
    const Tables& tables, const std::string& operationName) {
    for (const RetainedCreator& retained : tables.creators)
        if (retained.operationName == operationName) return &retained.creator;
    return nullptr;
}

bool ListHoldsName(const OperationList& list, const std::string& operationName) {
    for (const auto& operation : list)
        if (NameOf(operation) == operationName) return true;
    return false;
}

}  // namespace

int DeviceOperationRegistration::FindTypeName(const std::string& typeName) {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    return FindTypeLocked(tables, typeName);
}

void DeviceOperationRegistration::RegisterTypeName(const std::string& typeName,
                                                   OperationList* prototypes) {
    Tables& tables = GetTables();
    std::lock_guard<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    // The first binding wins: a second list offered for the same name is ignored. That lets
    // Declare call this for each of its rows.
    if (FindTypeLocked(tables, typeName) >= 0) return;
    tables.types.push_back(TypeRow{typeName, prototypes});
}

bool DeviceOperationRegistration::AddPair(const std::string& typeName,
                                          const std::string& operationName) {
    Tables& tables = GetTables();
    std::lock_guard<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    // Test and insertion are one step under the lock, so of two threads that declare the same pair
    // only one gets true and goes on to add a prototype.
    return tables.pairs.emplace(typeName, operationName).second;
}

namespace {

// A prototype for a class's list. A device may list it in place of an object of its own (a read
// that no pass runs, say), so it holds the default context as a device's objects do outside a
// run; it is set here, before any thread shares it.
Common::shared_ptr<DeviceOperation> NewRegistryPrototype(
    const DeviceOperationCreatorBase& creator) {
    Common::shared_ptr<DeviceOperation> prototype = creator.Create();
    if (prototype) prototype->SetReenumerateContext(DefaultReenumerateContext);
    return prototype;
}

}  // namespace

void DeviceOperationRegistration::AddCreator(const std::string& typeName,
                                             Common::shared_ptr<DeviceOperationCreatorBase> creator,
                                             bool prototype) {
    if (!creator) return;
    // Operation constructors only set fields; building them outside the lock keeps a constructor
    // that consults the registry from deadlocking.
    const std::string operationName = NameOf(creator->Create());
    // The object built above served for its name only. A pair declared before ends here, so a
    // repeated declaration cannot put a second object into the list.
    if (!AddPair(typeName, operationName)) return;
    Common::shared_ptr<DeviceOperation> instance =
        prototype ? NewRegistryPrototype(*creator) : Common::shared_ptr<DeviceOperation>();

    Tables& tables = GetTables();
    std::lock_guard<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    if (!FindCreatorLocked(tables, operationName))
        tables.creators.push_back(RetainedCreator{operationName, creator});
    if (!prototype) return;
    const int row = FindTypeLocked(tables, typeName);
    // The pair and the creator are recorded by now, so EnableOperation can still fill the list
    // once the type has been registered.
    if (row < 0 || !tables.types[row].prototypes) return;
    tables.types[row].prototypes->PushBack(instance);
    // Creators with one operation name may build different classes. If type A declares a name with
    // creator 1 and type B with creator 2, creator 1 is retained for the name, while B's prototype
    // is noted here with creator 2, which CreateLike then uses.
    tables.prototypeCreators[instance] = creator;
}

void DeviceOperationRegistration::EnableOperation(const std::string& typeName,
                                                  const std::string& operationName) {
    // Works in three steps: check and copy the creator under the lock, build the object without
    // it, then lock again and append. The copy keeps the creator alive in between.
    Common::shared_ptr<DeviceOperationCreatorBase> creator;
    {
        Tables& tables = GetTables();
        std::lock_guard<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
        if (!tables.pairs.count(std::make_pair(typeName, operationName))) return;
        const int row = FindTypeLocked(tables, typeName);
        if (row < 0 || !tables.types[row].prototypes) return;
        if (ListHoldsName(*tables.types[row].prototypes, operationName)) return;
        const auto* retained = FindCreatorLocked(tables, operationName);
        if (!retained) return;
        creator = *retained;
    }
    Common::shared_ptr<DeviceOperation> instance = NewRegistryPrototype(*creator);

    Tables& tables = GetTables();
    std::lock_guard<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    // No test for -1 or a null list is needed here: rows are not removed and their list pointer is
    // not changed, so what the first block found still holds.
    const int row = FindTypeLocked(tables, typeName);
    // Another thread may have enabled the same pair meanwhile.
    if (ListHoldsName(*tables.types[row].prototypes, operationName)) return;
    tables.types[row].prototypes->PushBack(instance);
    tables.prototypeCreators[instance] = creator;
}

bool DeviceOperationRegistration::IsDeclared(const std::string& typeName,
                                             const std::string& operationName) {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    return tables.pairs.count(std::make_pair(typeName, operationName)) != 0;
}

OperationList* DeviceOperationRegistration::FindPrototypeList(const std::string& typeName) {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    const int row = FindTypeLocked(tables, typeName);
    // The lock covers the search alone; the caller reads the list after it is released.
    return row < 0 ? nullptr : tables.types[row].prototypes;
}

Common::shared_ptr<DeviceOperationCreatorBase> DeviceOperationRegistration::FindCreator(
    const std::string& operationName) {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    const auto* retained = FindCreatorLocked(tables, operationName);
    return retained ? *retained : Common::shared_ptr<DeviceOperationCreatorBase>();
}

Common::shared_ptr<DeviceOperation> DeviceOperationRegistration::CreateOperation(
    const std::string& operationName) {
    Common::shared_ptr<DeviceOperationCreatorBase> creator = FindCreator(operationName);
    return creator ? creator->Create() : Common::shared_ptr<DeviceOperation>();
}

Common::shared_ptr<DeviceOperation> DeviceOperationRegistration::CreateLike(
    const Common::shared_ptr<DeviceOperation>& prototype) {
    if (!prototype) return Common::shared_ptr<DeviceOperation>();
    Common::shared_ptr<DeviceOperationCreatorBase> creator;
    {
        Tables& tables = GetTables();
        std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
        // An object put into a list through OperationRegistry::Register has no entry here, so it
        // falls back to the creator retained for its name.
        auto found = tables.prototypeCreators.find(prototype);
        if (found != tables.prototypeCreators.end()) {
            creator = found->second;
        } else if (const auto* retained = FindCreatorLocked(tables, NameOf(prototype))) {
            creator = *retained;
        }
    }
    // The new object comes as its creator built it: the default context is set on registry
    // prototypes, not here.
    return creator ? creator->Create() : Common::shared_ptr<DeviceOperation>();
}

std::size_t DeviceOperationRegistration::TypeCount() {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    return tables.types.size();
}

std::size_t DeviceOperationRegistration::PairCount() {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    return tables.pairs.size();
}

std::size_t DeviceOperationRegistration::CreatorCount() {
    Tables& tables = GetTables();
    std::shared_lock<Common::Synchronization::SharedTableMutex> lock(tables.mutex);
    // Counts operation names, not declarations: three types that declare one operation add one
    // creator.
    return tables.creators.size();
}

}  // namespace Core
