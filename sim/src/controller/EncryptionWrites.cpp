/*
 * Carries out the encryption write commands by changing the controller's EncryptionState and the
 * key flags of its logical and physical drives. SetEncryption is the entry: it first checks the
 * login carried by those sub-commands that have one, then hands the write to one handler chosen by
 * the sub-command. Handlers find their fields through the structure catalogue and report a refusal
 * with InvalidField on the exchange; returning without that call means the write was accepted.
 * Passwords, keys and the recovery answer are stored as PasswordHash values, so a later check
 * hashes the offered bytes over the same field length and compares. Failed checks of a password or
 * recovery answer share counters in the state, and a counter at zero blocks further tries.
 */
#include "sim/src/controller/EncryptionWrites.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMON/src/ByteOrder.h"

namespace sim {

namespace {

constexpr std::uint32_t kEncryptionNobody = 0xFFFFFFFFu;
constexpr std::size_t kEncryptionPasswordBytes = 16;

// A field of a structure the write carries; zero when the data is too short.
std::uint32_t EncryptionField32(const std::vector<std::uint8_t>& data,
                                const StructureCatalogue::FieldPlace& place) {
    // A missing field reads as 0, which is also a real value to the callers (role 0, action 0). A
    // handler that has to tell a short write from a zero must check the size itself, as
    // SetLocalKeyCache does.
    if (place.offset + 4 > data.size()) return 0;
    return Common::GetLe32({data.data(), data.size()}, place.offset);
}

// The result points at 16 readable bytes in either case: into the write's data, or at a static
// block of zeros when the data ends too early. The first kind is valid only while the data vector
// lives unchanged.
const std::uint8_t* EncryptionPasswordField(const std::vector<std::uint8_t>& data,
                                            const StructureCatalogue::FieldPlace& place) {
    static const std::uint8_t kZero[kEncryptionPasswordBytes] = {};
    if (place.offset + kEncryptionPasswordBytes > data.size()) return kZero;
    return data.data() + place.offset;
}

bool IsZeroPassword(const std::uint8_t* bytes) {
    return std::all_of(bytes, bytes + kEncryptionPasswordBytes,
                       [](std::uint8_t b) { return b == 0; });
}

// The login a write carries: true when the firmware accepts it.
bool EncryptionLoginAccepted(const EncryptionState& s, std::uint32_t role,
                             const std::uint8_t* password) {
    // Before a crypto-officer password exists there is no login to give: nobody (or the crypto
    // officer) with zeros.
    if (role == kEncryptionNobody || (role == 0 && !s.passwords[0]))
        return IsZeroPassword(password) && !s.passwords[0];
    // The range test has to come before the index, since passwords is used for roles 0 and 1 only.
    // A miss here costs no attempt: the state is const, and the counters move in 14h, 16h and 1Ah.
    if (role > 1 || !s.passwords[role]) return false;
    return s.passwords[role]->Matches(password);
}

// Returns a reference so that the caller can lower the counter in place. Any role but 0 gets the
// user's counter, so the caller checks the range first.
std::uint32_t& EncryptionAttemptsOf(EncryptionState& s, std::uint32_t role) {
    return role == 0 ? s.cryptoAttemptsRemaining : s.userAttemptsRemaining;
}

// 14h: checks a role's password without changing anything else. With 3 attempts left, three misses
// bring the counter to 0, and from then on even the right password is refused.
void VerifyEncryptionPassword(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const std::uint32_t role =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_VERIFY_PASSWORD", "dwRole">());
    const std::uint8_t* password =
        EncryptionPasswordField(data, CatalogueField<"ENCRYPTION_VERIFY_PASSWORD", "bPassword">());
    if (role > 1 || !s.passwords[role]) return call.exchange.InvalidField();
    std::uint32_t& attempts = EncryptionAttemptsOf(s, role);
    // Tested before the comparison, so a locked role learns nothing from its try and the unsigned
    // counter cannot wrap below zero.
    if (attempts == 0) return call.exchange.InvalidField();  // locked out
    if (!s.passwords[role]->Matches(password)) {
        --attempts;
        return call.exchange.InvalidField();
    }
}

// 10h: the key types are the single values 1, 2, 4, 8 and 16, compared whole, so a combination
// such as 3 is refused. Type 1 concerns the controller's own key and ignores index and drive type;
// the others need a drive that exists.
void EncryptionRekey(BmicCall& call, Controller& c) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const std::uint32_t type =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_REKEY", "dwKeyType">());
    const std::uint32_t index =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_REKEY", "dwIndex">());
    const std::uint32_t driveType =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_REKEY", "dwDriveType">());
    if (type == 1) {
        ++c.encryption->controllerKeyGeneration;
        return;
    }
    if (driveType == 1) {
        // Physical drives hold no key state here; an unknown one is refused.
        const bool known = std::any_of(c.drives.begin(), c.drives.end(),
                                       [&](const auto& d) { return d->index == index; });
        // Both arms are void expressions: void() does nothing and accepts the write, InvalidField
        // refuses it.
        return known && (type == 2 || type == 4 || type == 8 || type == 16)
                   ? void()
                   : call.exchange.InvalidField();
    }
    // The bound protects the narrowing cast: without it index 0x10001 would be cut to 1 and rekey
    // logical drive 1 instead of being refused.
    LogicalDrive* ld =
        index <= 0xFFFF ? FindLogical(c, static_cast<std::uint16_t>(index)) : nullptr;
    if (!ld) return call.exchange.InvalidField();
    switch (type) {
        case 2:
            // A new key for the volume shows only as a higher generation; its data and its
            // encrypted flag stay as they are.
            ++ld->keyGeneration;
            return;
        case 4:
            // Bit 0 marks the volume as encrypted. Type 4 sets it and keeps the data, whereas type
            // 8 below also clears the data and counts a new key.
            ld->encryptionFlags |= 0x01;
            return;
        case 8:
            ld->encryptionFlags |= 0x01;
            ld->data.Clear();
            ++ld->keyGeneration;
            return;
        case 16:
            ld->encryptionFlags = static_cast<std::uint8_t>(ld->encryptionFlags & ~0x01);
            return;
        default:
            return call.exchange.InvalidField();
    }
}

// 0Dh: the action word replaces all three settings at once, so a clear bit turns its setting off.
// Action 5 (binary 101) enables encryption, leaves local key management and allows mixed volumes.
// After a failed self-test the mode cannot be changed.
void SetEncryptionMode(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    if (s.selfTestFailed) return call.exchange.InvalidField();
    const std::uint32_t action = EncryptionField32(
        call.exchange.dataOut, CatalogueField<"ENCRYPTION_SET_MODE", "dwAction">());
    s.enabled = (action & 0x01) != 0;
    s.localKeyManagement = (action & 0x02) != 0;
    s.mixedVolumes = (action & 0x04) != 0;
}

// 12h: while encrypted volumes exist the local master key must be given (bKEK), else the
// command is refused; then every setting returns to factory.
void EncryptionReturnToFactory(BmicCall& call, Controller& c) {
    EncryptionState& s = *c.encryption;
    bool encryptedVolumes = false;
    // One encrypted volume is enough to make the key necessary. This has to be found out before
    // the flags are cleared at the end of the function.
    for (const auto& [number, ld] : c.logicalDrives)
        encryptedVolumes = encryptedVolumes || (ld.encryptionFlags & 0x01) != 0;
    const auto& kek = StructureCatalogue::CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "bKEK">();
    const bool kekGiven = call.exchange.dataOut.size() >= kek.offset + kek.size;
    // Null stands for a write too short to hold the whole field; both checks below test it before
    // Matches reads through it.
    const std::uint8_t* given = kekGiven ? call.exchange.dataOut.data() + kek.offset : nullptr;
    // The key of the mode in force: the local key (32 bytes) or the remote key's name (64).
    if (encryptedVolumes && s.localKeyManagement && s.localKey &&
        (!given || !s.localKey->Matches(given, 32)))
        return call.exchange.InvalidField();
    if (encryptedVolumes && !s.localKeyManagement && s.remoteKey &&
        (!given || !s.remoteKey->Matches(given, 64)))
        return call.exchange.InvalidField();
    // Nothing is changed above this point, so a refused write leaves keys, passwords and volumes
    // as they were. When the mode in force has no key stored, no key is asked for.
    s.enabled = false;
    s.mixedVolumes = false;
    s.localKey.reset();
    s.remoteKey.reset();
    s.pendingRemoteKey.reset();
    s.serverName.clear();
    s.cryptoOfficerPasswordSet = s.userPasswordSet = false;
    s.passwords[0].reset();
    s.passwords[1].reset();
    s.bootPasswordSet = s.locked = s.bootPasswordSuspended = false;
    s.bootPassword.reset();
    s.firmwareLocked = false;
    s.recoveryQuestion.clear();
    s.recoveryAnswer.reset();
    s.keyExchangeStep.reset();
    // Only the encrypted bit is cleared; the volume's data and its other flag bits are kept.
    for (auto& [number, ld] : c.logicalDrives)
        ld.encryptionFlags = static_cast<std::uint8_t>(ld.encryptionFlags & ~0x01);
}

// A text field of the write up to its first zero byte.
std::string EncryptionFieldText(const std::vector<std::uint8_t>& data,
                                const StructureCatalogue::FieldPlace& place) {
    std::string text;
    // Two limits apply, the end of the field and the end of the data. A field filled to its last
    // byte has no closing zero and is taken whole; a field wholly behind the data gives an empty
    // string.
    for (std::size_t i = 0; i < place.size && place.offset + i < data.size(); ++i) {
        const std::uint8_t b = data[place.offset + i];
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

// The login fields of a write's structure, by sub-command; false: the write carries none.
bool EncryptionLoginPlaces(std::uint32_t sub, const StructureCatalogue::FieldPlace*& role,
                           const StructureCatalogue::FieldPlace*& password) {
    using StructureCatalogue::CatalogueField;
// The names are template arguments and must be literals, which is why this is a macro and not a
// function. It expands to three statements ending in a return, so it serves as a whole case body
// and no case falls into the next.
#define KVT_SIM_LOGIN(structure, roleField, passwordField)  \
    role = &CatalogueField<structure, roleField>();         \
    password = &CatalogueField<structure, passwordField>(); \
    return true
    switch (sub) {
        case 0x10:
            KVT_SIM_LOGIN("ENCRYPTION_REKEY", "dwRole", "bPassword");
        case 0x0A:
            KVT_SIM_LOGIN("ENCRYPTION_IKEK", "dwRole", "bPassword");
        case 0x0C:
            KVT_SIM_LOGIN("ENCRYPTION_PASSWORD", "dwMyRole", "bMyPassword");
        case 0x0D:
            KVT_SIM_LOGIN("ENCRYPTION_SET_MODE", "dwRole", "bPassword");
        case 0x0E:
            KVT_SIM_LOGIN("ENCRYPTION_LOCAL_KEK_CACHE", "dwRole", "bPassword");
        case 0x11:
            KVT_SIM_LOGIN("ENCRYPTION_LOCK_FIRMWARE", "dwRole", "bPassword");
        case 0x13:
            KVT_SIM_LOGIN("ENCRYPTION_LOCAL_KEK", "dwRole", "bPassword");
        case 0x15:
            KVT_SIM_LOGIN("ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "dwRole", "bPassword");
        case 0x17:
            KVT_SIM_LOGIN("ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "dwRole", "bPassword");
        // Setting, clearing, suspending and resuming the boot password share one structure, and so
        // one pair of login fields.
        case 0x19:
        case 0x1B:
        case 0x1C:
        case 0x1D:
            KVT_SIM_LOGIN("ENCRYPTION_BOOT_PASSWORD", "dwRole", "bPassword");
        case 0x20:
            KVT_SIM_LOGIN("ENCRYPTION_ROLE_SERVICES", "dwRole", "bPassword");
        case 0x21:
            KVT_SIM_LOGIN("ENCRYPTION_ROLE_SERVICES_RESET", "dwRole", "bPassword");
        case 0x22:
            KVT_SIM_LOGIN("ENCRYPTION_DRIVE_FEATURES", "dwRole", "bPassword");
        // 14h, 16h and 1Ah end up here because checking a password or answer is their own task,
        // and 12h because it asks for the key instead. Unknown sub-commands do too and are refused
        // by the switch in SetEncryption. The two pointers are left unset.
        default:
            return false;
    }
#undef KVT_SIM_LOGIN
}

// 0Ch: a role's new password (kept as its hash).
void ChangeEncryptionPassword(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const std::uint32_t role =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_PASSWORD", "dwRoleToChange">());
    const std::string password =
        EncryptionFieldText(data, CatalogueField<"ENCRYPTION_PASSWORD", "bNewPassword">());
    // SetPassword takes an empty password as an order to remove the role's password, so an empty
    // one is refused before it gets there.
    if (role > 1 || password.empty()) return call.exchange.InvalidField();
    s.SetPassword(role, password);
}

// 15h: the recovery question, and the answer as its hash.
void SetRecovery(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const auto& answer = CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bAnswer">();
    // Checked before the question is stored, so a short write cannot leave a new question beside
    // the old answer.
    if (answer.offset + answer.size > data.size()) return call.exchange.InvalidField();
    s.recoveryQuestion = EncryptionFieldText(
        data, CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bQuestion">());
    // The answer is hashed over its whole field, trailing zeros included. CheckRecovery hashes the
    // field of its own structure, so the two fields must have the same size for a right answer to
    // match.
    s.recoveryAnswer = PasswordHash::Of(
        std::string_view(reinterpret_cast<const char*>(data.data() + answer.offset), answer.size),
        0xA75, answer.size);
}

// 16h: the recovery answer checked; a match sets the new crypto-officer password. A miss uses
// up one of the crypto officer's attempts; without attempts left nothing is checked.
void CheckRecovery(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const auto& answer = CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", "bAnswer">();
    // With no answer on record, or too little data, the write is refused without costing an
    // attempt.
    if (!s.recoveryAnswer || answer.offset + answer.size > data.size())
        return call.exchange.InvalidField();
    if (s.cryptoAttemptsRemaining == 0) return call.exchange.InvalidField();  // locked out
    if (!s.recoveryAnswer->Matches(data.data() + answer.offset, answer.size)) {
        // This is the counter 14h uses for role 0, so misses add up across both commands: with 3
        // left, two wrong passwords and one wrong answer lock both ways.
        --s.cryptoAttemptsRemaining;
        return call.exchange.InvalidField();
    }
    const std::string password = EncryptionFieldText(
        data, CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", "bNewPassword">());
    // The new password is looked at only after the answer matched; an empty one is refused and the
    // old password stays.
    if (password.empty()) return call.exchange.InvalidField();
    s.SetPassword(0, password);
}

// 19h: the boot password, kept as the hash of its 32-byte field.
void SetBootPassword(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const auto& field = CatalogueField<"ENCRYPTION_BOOT_PASSWORD", "bBootPassword">();
    constexpr std::size_t kBootPasswordBytes = 32;
    // The size test comes first, so the iterators are formed only when the 32 bytes are there. A
    // field of zeros counts as no password and is refused; 1Bh is the command that removes one.
    if (field.offset + kBootPasswordBytes > data.size() ||
        std::all_of(data.begin() + static_cast<std::ptrdiff_t>(field.offset),
                    data.begin() + static_cast<std::ptrdiff_t>(field.offset + kBootPasswordBytes),
                    [](std::uint8_t b) { return b == 0; }))
        return call.exchange.InvalidField();
    s.bootPassword =
        PasswordHash::Of(std::string_view(reinterpret_cast<const char*>(data.data() + field.offset),
                                          kBootPasswordBytes),
                         0xB007, kBootPasswordBytes);
    s.bootPasswordSet = true;
}

// 11h: dwAction 0 locks the firmware, 1 unlocks it.
void LockEncryptionFirmware(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const std::uint32_t action = EncryptionField32(
        call.exchange.dataOut, CatalogueField<"ENCRYPTION_LOCK_FIRMWARE", "dwAction">());
    if (action > 1) return call.exchange.InvalidField();
    s.firmwareLocked = action == 0;
}

// 20h: one role's services.
void ChangeEncryptionRoleServices(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const std::uint32_t role =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_ROLE_SERVICES", "dwRoleToModify">());
    // Roles are found by their value and not by their position in the list. The new capability
    // word replaces the old one whole, and 21h brings the factory list back.
    for (EncryptionRole& entry : s.roles) {
        if (entry.value != role) continue;
        entry.services =
            EncryptionField32(data, CatalogueField<"ENCRYPTION_ROLE_SERVICES", "dwNewCaps">());
        return;
    }
    call.exchange.InvalidField();
}

// 0Eh: the local key cache's control word, retry count and interval, within the limits 01h
// reports; persistence only where it is offered.
void SetLocalKeyCache(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    if (!s.localKeyCacheSupported) return call.exchange.InvalidField();
    const std::uint32_t control =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "dwControl">());
    const auto& attemptsField = CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "wRetryAttempts">();
    const auto& intervalField = CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "wRetryInterval">();
    // One test covers both 16-bit reads as long as the interval field lies behind the attempts
    // field in the structure.
    if (intervalField.offset + 2 > data.size()) return call.exchange.InvalidField();
    const std::uint16_t attempts =
        Common::GetLe16({data.data(), data.size()}, attemptsField.offset);
    const std::uint16_t interval =
        Common::GetLe16({data.data(), data.size()}, intervalField.offset);
    // Bits 0 and 1 are the only control bits known. A count or interval of 0 passes whatever the
    // minimum is: with limits 5 to 20, the values 0, 5 and 20 are taken, 3 and 21 refused. All
    // tests precede the first store, so a refusal changes nothing.
    if ((control & ~0x03u) != 0 || ((control & 0x02) && !s.localKeyCachePersistenceSupported) ||
        attempts > s.cacheMaxRetryAttempts ||
        (attempts != 0 && attempts < s.cacheMinRetryAttempts) ||
        interval > s.cacheMaxRetryInterval || (interval != 0 && interval < s.cacheMinRetryInterval))
        return call.exchange.InvalidField();
    s.localKeyCacheEnabled = (control & 0x01) != 0;
    s.localKeyCachePersistent = (control & 0x02) != 0;
    s.cacheRetryAttempts = attempts;
    s.cacheRetryInterval = interval;
}

constexpr std::uint8_t kKeyWait = 0x02;  // bEncryptionFlags: the volume waits for its key

// 17h: the foreign local key by name releases the volumes that wait for it; a name no waiting
// volume knows is refused.
void ImportForeignKey(BmicCall& call, Controller& c) {
    const auto& field =
        StructureCatalogue::CatalogueField<"ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "bKeyName">();
    const auto& data = call.exchange.dataOut;
    if (field.offset + field.size > data.size()) return call.exchange.InvalidField();
    bool released = false;
    // The loop does not stop at the first match, because several volumes may wait for the same key
    // and one import releases them all.
    for (auto& [number, ld] : c.logicalDrives) {
        if ((ld.encryptionFlags & kKeyWait) == 0 || !ld.foreignKeyName ||
            !ld.foreignKeyName->Matches(data.data() + field.offset, field.size))
            continue;
        // The flag and the name are cleared together: RescanEncryptionKeys skips any volume that
        // still has a foreign name.
        ld.encryptionFlags = static_cast<std::uint8_t>(ld.encryptionFlags & ~kKeyWait);
        ld.foreignKeyName.reset();
        released = true;
    }
    if (!released) call.exchange.InvalidField();
}

// 18h: the key manager hands over every key a volume waits for.
void RescanEncryptionKeys(Controller& c) {
    for (auto& [number, ld] : c.logicalDrives) {
        if (ld.foreignKeyName) continue;  // a foreign key is not the key manager's
        ld.encryptionFlags = static_cast<std::uint8_t>(ld.encryptionFlags & ~kKeyWait);
    }
}

// 1Ah: the boot password (its first 32 bytes) checked against the salted hash 19h keeps; each
// miss spends an attempt, none left refuses every try. A match unlocks the volumes.
void UnlockWithBootPassword(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const auto& field = CatalogueField<"ENCRYPTION_UNLOCK_VOLUMES", "bBootPassword">();
    constexpr std::size_t kBootPasswordBytes = 32;
    // None of these refusals spends an attempt, and the test for zero keeps the unsigned counter
    // from wrapping in the miss branch below.
    if (field.offset + kBootPasswordBytes > data.size() || !s.bootPassword ||
        s.bootUnlockAttempts == 0)
        return call.exchange.InvalidField();
    // The length must be the 32 bytes that 19h hashed, since each byte of the field, zeros
    // included, goes into the hash.
    if (!s.bootPassword->Matches(data.data() + field.offset, kBootPasswordBytes)) {
        --s.bootUnlockAttempts;
        return call.exchange.InvalidField();
    }
    s.locked = false;
}

// 22h: a logical drive's volatile keys (feature 0: option 0 off, 1 on; feature 1: option 0 back
// up, 1 restore, 2 remove the backup, 3 back up and turn on), or a physical drive's volatile flag
// (drive type 1, feature 0). Actions complete at once, so no action stays under way.
void SetDriveFeatures(BmicCall& call, Controller& c) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const auto& featureField = CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "wFeature">();
    const auto& optionField = CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "wOption">();
    if (optionField.offset + 2 > data.size()) return call.exchange.InvalidField();
    const std::uint16_t feature = Common::GetLe16({data.data(), data.size()}, featureField.offset);
    const std::uint16_t option = Common::GetLe16({data.data(), data.size()}, optionField.offset);
    const std::uint32_t number =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "dwDriveNumber">());
    const std::uint32_t driveType =
        EncryptionField32(data, CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "dwDriveType">());
    constexpr std::uint16_t kVolatileDrive = 0x08;
    if (driveType == 1) {
        auto drive = std::find_if(c.drives.begin(), c.drives.end(),
                                  [&](const auto& d) { return d->index == number; });
        if (drive == c.drives.end() || feature != 0 || option > 1)
            return call.exchange.InvalidField();
        Drive& d = **drive;
        // Only the volatile bit changes; the drive's other flags are carried over.
        d.driveEncryptionFlags =
            static_cast<std::uint16_t>(option ? (d.driveEncryptionFlags | kVolatileDrive)
                                              : (d.driveEncryptionFlags & ~kVolatileDrive));
        return;
    }
    // A drive type other than 0 or 1 gives no drive and is refused below, as is a number that does
    // not fit 16 bits, which the cast would otherwise turn into another drive's number.
    LogicalDrive* ld = driveType == 0 && number <= 0xFFFF
                           ? FindLogical(c, static_cast<std::uint16_t>(number))
                           : nullptr;
    if (!ld || (ld->encryptionFlags & 0x01) == 0) return call.exchange.InvalidField();
    constexpr std::uint8_t kVolatile = 0x01, kBackedUp = 0x02;
    // Works on a copy that is stored at the end, so a refused option leaves the volume's flags
    // alone. The mask keeps the volatile and backup bits and drops the rest on each accepted
    // write.
    std::uint8_t flags = static_cast<std::uint8_t>(ld->additionalEncryptionFlags & 0x03);
    if (feature == 0 && option <= 1) {
        flags = static_cast<std::uint8_t>(option ? (flags | kVolatile) : (flags & ~kVolatile));
    } else if (feature == 1 && option == 0) {
        flags |= kBackedUp;
    } else if (feature == 1 && option == 1) {
        // A restore needs a backup to take the keys from. It ends the volume's wait for its key
        // and keeps the backup bit, so it can be repeated.
        if ((flags & kBackedUp) == 0) return call.exchange.InvalidField();
        ld->encryptionFlags = static_cast<std::uint8_t>(ld->encryptionFlags & ~kKeyWait);
    } else if (feature == 1 && option == 2) {
        flags = static_cast<std::uint8_t>(flags & ~kBackedUp);
    } else if (feature == 1 && option == 3) {
        // Starting from 0 this gives 3. Option 2 then leaves 1 (volatile, no backup), after which
        // option 1 is refused.
        flags |= kVolatile | kBackedUp;
    } else {
        return call.exchange.InvalidField();
    }
    ld->additionalEncryptionFlags = flags;
}

}  // namespace

// Text shorter than the field is padded with zeros and longer text is cut. So "abc" gives the same
// hash as a raw field holding "abc" and zeros, which lets a password stored as text match the
// fixed-size field of a login. The same text over 16 and over 32 bytes hashes differently.
PasswordHash PasswordHash::Of(std::string_view text, std::uint64_t salt, std::size_t field) {
    std::vector<std::uint8_t> bytes(field, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), field));
    // FNV-1a over the salt's bytes, then the field: enough to tell passwords apart in tests.
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The salt goes in low byte first by shifting, so the result does not depend on the machine's
    // byte order: 0xA75 feeds 0x75, 0x0A and six zeros. The product wraps modulo 2^64, as the hash
    // intends.
    for (int i = 0; i < 8; ++i) h = (h ^ ((salt >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return PasswordHash{salt, h};
}

// Hashes the offered bytes with the salt kept beside the stored hash, so callers need not know the
// salt. They must pass the field length used when the hash was made, and that many bytes must be
// readable.
bool PasswordHash::Matches(const std::uint8_t* bytes, std::size_t field) const {
    return Of(std::string_view(reinterpret_cast<const char*>(bytes), field), salt, field).hash ==
           hash;
}

// Keeps the role's "set" flag and its stored hash in step, so passwords should be changed through
// here. An empty password removes the role's password, and a role above 1 is ignored without an
// error.
void EncryptionState::SetPassword(std::uint32_t role, std::string_view password,
                                  std::uint64_t salt) {
    if (role > 1) return;
    bool& set = role == 0 ? cryptoOfficerPasswordSet : userPasswordSet;
    set = !password.empty();
    if (password.empty())
        passwords[role].reset();
    else
        passwords[role] = PasswordHash::Of(password, salt);
}

void SetEncryption(BmicCall& call) {
    Controller& c = call.controller;
    // Without encryption state the command itself does not exist, hence the invalid opcode; every
    // other refusal here is an invalid field.
    if (!c.encryption) return call.exchange.InvalidOpcode();
    EncryptionState& s = *c.encryption;
    const StructureCatalogue::FieldPlace* rolePlace = nullptr;
    const StructureCatalogue::FieldPlace* passwordPlace = nullptr;
    // The login is judged before any handler runs, so a refused one changes nothing. The places
    // are dereferenced only after EncryptionLoginPlaces returned true and set them both.
    if (EncryptionLoginPlaces(call.parameter, rolePlace, passwordPlace) &&
        !EncryptionLoginAccepted(s, EncryptionField32(call.exchange.dataOut, *rolePlace),
                                 EncryptionPasswordField(call.exchange.dataOut, *passwordPlace)))
        return call.exchange.InvalidField();
    switch (call.parameter) {
        case 0x14:
            return VerifyEncryptionPassword(call, s);
        case 0x10:
            return EncryptionRekey(call, c);
        case 0x0A:
            // 0Ah records the new remote key as pending and starts the exchange from its first
            // step and read. The key in remoteKey, which 12h compares, is not touched here.
            s.pendingRemoteKey = PasswordHash::Of(
                EncryptionFieldText(
                    call.exchange.dataOut,
                    StructureCatalogue::CatalogueField<"ENCRYPTION_IKEK", "bIKEK">()),
                0x1CE, 64);
            s.keyExchangeStep = 0;
            s.keyExchangeReads = 0;
            return;
        case 0x0D:
            return SetEncryptionMode(call, s);
        case 0x12:
            return EncryptionReturnToFactory(call, c);
        case 0x13:
            // Hashed over 32 bytes because 12h compares the first 32 bytes of its key field with
            // this. Giving a local key also switches the controller to local key management.
            s.localKey = PasswordHash::Of(
                EncryptionFieldText(
                    call.exchange.dataOut,
                    StructureCatalogue::CatalogueField<"ENCRYPTION_LOCAL_KEK", "bLocalKEK">()),
                0x6B65, 32);
            s.localKeyManagement = true;
            return;
        case 0x0C:
            return ChangeEncryptionPassword(call, s);
        case 0x0E:
            return SetLocalKeyCache(call, s);
        case 0x15:
            return SetRecovery(call, s);
        case 0x16:
            return CheckRecovery(call, s);
        case 0x19:
            return SetBootPassword(call, s);
        case 0x1B:
            // The flag, the suspension and the hash go together; with the hash gone, 1Ah refuses
            // every try until 19h sets a new password.
            s.bootPasswordSet = s.bootPasswordSuspended = false;
            s.bootPassword.reset();
            return;
        case 0x1C:
        case 0x1D:
            if (!s.bootPasswordSet) return call.exchange.InvalidField();
            // 1Ch suspends the boot password and 1Dh puts it back in force; the password itself
            // stays stored.
            s.bootPasswordSuspended = call.parameter == 0x1C;
            return;
        case 0x1A:
            return UnlockWithBootPassword(call, s);
        case 0x20:
            return ChangeEncryptionRoleServices(call, s);
        case 0x21:
            // Restores every role at once, by copying, so the factory list remains for the next
            // reset.
            s.roles = s.factoryRoles;
            return;
        case 0x11:
            return LockEncryptionFirmware(call, s);
        case 0x0B:
            s.serverName = EncryptionFieldText(
                call.exchange.dataOut,
                StructureCatalogue::CatalogueField<"ENCRYPTION_SERVER_NAME", "bServerName">());
            return;
        case 0x17:
            return ImportForeignKey(call, c);
        case 0x18:
            return RescanEncryptionKeys(c);
        case 0x22:
            return SetDriveFeatures(call, c);
        default:
            return call.exchange.InvalidField();
    }
}

}  // namespace sim
