// A controller's encryption state: what its encryption reads report (states, counters, the
// recovery question). Passwords and keys are not part of the configuration: only whether they are
// set.

#include <cstdint>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Reads the optional "encryption" object into the controller's encryption state. The plain fields
// come first, then the parts whose presence has a meaning of its own: the local key cache, the
// role table and the feature bits. Everything is collected in a local state that is copied to the
// controller at the end, so a failed load leaves the controller's state untouched. Without the
// object the method succeeds and changes nothing.
bool Compiler::ControllerEncryption(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "encryption")) return true;
    const std::string at = Reader::At(path, "encryption");
    // The Has check above must stay ahead of this line, as operator[] on a const json needs an
    // existing key.
    const json& e = j["encryption"];
    EncryptionState s;
    // Local key management is the default; the word is turned into a flag after the reads.
    std::string keys = "local";
    // The chain stops at the first failing read. Absent optional fields keep the defaults of a
    // newly constructed EncryptionState.
    if (!r_.Object(e, at,
                   {"enabled",
                    "keyManagement",
                    "cryptoOfficerPasswordSet",
                    "userPasswordSet",
                    "bootPasswordSet",
                    "locked",
                    "bootPasswordSuspended",
                    "bootUnlockAttempts",
                    "cryptoAttemptsRemaining",
                    "userAttemptsRemaining",
                    "cryptoLockoutSeconds",
                    "userLockoutSeconds",
                    "keyManagerRetrieval",
                    "keyManagerConnection",
                    "bootStatus",
                    "recoveryQuestion",
                    "features",
                    "skipControllerPasswordSupported",
                    "uefiKeyManagement",
                    "localKeyCache",
                    "roles",
                    "comment"}) ||
        !r_.Boolean(e, at, "enabled", s.enabled) ||
        !r_.Choice(e, at, "keyManagement", keys, {"local", "remote"}) ||
        !r_.Boolean(e, at, "cryptoOfficerPasswordSet", s.cryptoOfficerPasswordSet) ||
        !r_.Boolean(e, at, "userPasswordSet", s.userPasswordSet) ||
        !r_.Boolean(e, at, "bootPasswordSet", s.bootPasswordSet) ||
        !r_.Boolean(e, at, "locked", s.locked) ||
        !r_.Boolean(e, at, "bootPasswordSuspended", s.bootPasswordSuspended) ||
        !r_.Boolean(e, at, "skipControllerPasswordSupported", s.skipControllerPasswordSupported) ||
        !r_.Boolean(e, at, "uefiKeyManagement", s.uefiKeyManagement) ||
        !r_.Num(e, at, "bootUnlockAttempts", s.bootUnlockAttempts, false, 0, 15) ||
        !r_.Num(e, at, "cryptoAttemptsRemaining", s.cryptoAttemptsRemaining, false, 0,
                0xFFFFFFFF) ||
        !r_.Num(e, at, "userAttemptsRemaining", s.userAttemptsRemaining, false, 0, 0xFFFFFFFF) ||
        !r_.Num(e, at, "cryptoLockoutSeconds", s.cryptoLockoutSeconds, false, 0, 0xFFFFFFFF) ||
        !r_.Num(e, at, "userLockoutSeconds", s.userLockoutSeconds, false, 0, 0xFFFFFFFF) ||
        !r_.Num(e, at, "keyManagerRetrieval", s.keyManagerRetrieval, false, 0, 255) ||
        !r_.Num(e, at, "keyManagerConnection", s.keyManagerConnection, false, 0, 255) ||
        !r_.Num(e, at, "bootStatus", s.bootStatus, false, 0, 0xFFFFFFFF) ||
        !r_.Text(e, at, "recoveryQuestion", s.recoveryQuestion, false, 256)) {
        return false;
    }
    s.localKeyManagement = keys == "local";
    if (r_.Has(e, "localKeyCache")) {
        const std::string cacheAt = Reader::At(at, "localKeyCache");
        const json& cache = e["localKeyCache"];
        if (!r_.Object(cache, cacheAt, {"enabled", "persistent"}) ||
            !r_.Boolean(cache, cacheAt, "enabled", s.localKeyCacheEnabled) ||
            !r_.Boolean(cache, cacheAt, "persistent", s.localKeyCachePersistent))
            return false;
        // Support follows from the presence of the object, not from its contents: an empty one, or
        // one with "enabled" false, still marks the cache as supported.
        s.localKeyCacheSupported = true;
    }
    if (r_.Has(e, "roles")) {
        // The role table as the firmware comes with it (and restores on a role reset).
        const std::string rolesAt = Reader::At(at, "roles");
        const json* list = r_.Array(e, at, "roles");
        if (!list) return false;
        // An empty table is refused, so leaving out "roles" is the way to keep the default one.
        if (list->empty() || list->size() > 255)
            return r_.Fail(rolesAt, "expected an array of 1 to 255 roles");
        // The given list replaces any roles the new state starts with instead of adding to them.
        s.roles.clear();
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string roleAt = Reader::At(rolesAt, i);
            const json& entry = (*list)[i];
            EncryptionRole role;
            // All three members are required for each role, and one bad entry rejects the whole
            // configuration.
            if (!r_.Object(entry, roleAt, {"value", "name", "services"}) ||
                !r_.Num(entry, roleAt, "value", role.value, true, 0, 255) ||
                !r_.Text(entry, roleAt, "name", role.name, true, 15) ||
                !r_.Num(entry, roleAt, "services", role.services, true, 0, 0xFFFFFFFF))
                return false;
            s.roles.push_back(role);
        }
        // The copy is taken once the table is complete. It is the set a role reset goes back to,
        // so it must equal the initial roles.
        s.factoryRoles = s.roles;
    }
    if (r_.Has(e, "features")) {
        // The value is read into a local and assigned only when the key is present, so a state
        // without "features" stays distinct from one that sets it. The largest value accepted is
        // 24 bits wide.
        std::uint32_t features = 0;
        if (!r_.Num(e, at, "features", features, true, 0, 0xFFFFFF)) return false;
        s.features = features;
    }
    c.encryption = s;
    return true;
}

}  // namespace sim::config
