/*
 * Carries out the managed SED sub-commands against one shared ManagedSedState and the feature
 * flags of the drives. SetManagedSed picks a handler by sub-command; the handlers cut fixed
 * 32-byte fields out of the write and compare them with stored hashes. Enabling local mode stores
 * the master key hash that later password and key changes must match, and disabling drops it.
 * Handlers that act on drives check their conditions before they touch a flag. The status refresh
 * is separate and applies lock states set up beforehand.
 */
#include "sim/src/controller/ManagedSedWrites.h"

#include <algorithm>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"

namespace sim {

namespace {

constexpr std::size_t kSedField = 32;
constexpr std::size_t kSedMapBytes = 128;
constexpr std::uint8_t kSedModeEnabled = 0x01;
constexpr std::uint8_t kSedModeLocal = 0x02;
constexpr std::uint8_t kSedModeRemote = 0x04;
constexpr std::uint8_t kSedModePassword = 0x08;
constexpr std::uint8_t kSedPasswordSet = 0x01;
constexpr std::uint8_t kSedPasswordSuspended = 0x02;
constexpr std::uint32_t kSedWaitingOnPassword = 0x001;
constexpr std::uint32_t kSedLocked = 1u << 5;
constexpr std::uint32_t kSedFactory = 1u << 9;
constexpr std::uint32_t kSedOwned = 1u << 11;
constexpr std::uint32_t kSedForeign = 1u << 12;
constexpr std::uint32_t kSedNeedsReset = 1u << 16;
constexpr std::uint32_t kSedLockedOut = 1u << 17;
constexpr std::uint32_t kSedUnderRemote = 1u << 18;

// A 32-byte field of the write (zeros past its end).
std::vector<std::uint8_t> SedField(const std::vector<std::uint8_t>& data, std::size_t offset) {
    std::vector<std::uint8_t> field(kSedField, 0);
    for (std::size_t i = 0; i < kSedField && offset + i < data.size(); ++i)
        field[i] = data[offset + i];
    return field;
}

bool SedZero(const std::vector<std::uint8_t>& field) {
    return std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b == 0; });
}

// With no hash stored nothing matches, so a handler that asks for the master key is refused while
// none is set.
bool SedMatches(const std::optional<PasswordHash>& hash, const std::vector<std::uint8_t>& field) {
    return hash && hash->Matches(field.data(), kSedField);
}

// Hashes all 32 bytes, padding included, the same width that Matches is given; a different width
// on either side would break the comparison.
std::optional<PasswordHash> SedHashOf(const std::vector<std::uint8_t>& field) {
    return PasswordHash::Of(
        std::string_view(reinterpret_cast<const char*>(field.data()), kSedField), 0x5ED, kSedField);
}

std::string SedText(const std::vector<std::uint8_t>& field) {
    std::string text;
    for (std::uint8_t b : field) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

// The drives the write's map names; false when one names no drive.
bool SedMappedDrives(BmicCall& call, std::vector<Drive*>& drives) {
    const auto& data = call.exchange.dataOut;
    for (std::size_t byte = 0; byte < kSedMapBytes && byte < data.size(); ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!(data[byte] & (1u << bit))) continue;
            Drive* d = call.controller.DriveByIndex(static_cast<std::uint16_t>(byte * 8 + bit));
            if (d == nullptr) return false;
            drives.push_back(d);
        }
    return true;
}

// Drops every ownership and lock flag together with the blocks, leaving the drive marked as
// factory. The master key and the per-drive key maps are not touched.
void SedToFactory(Drive& d) {
    d.featureFlags = (d.featureFlags & ~(kSedOwned | kSedForeign | kSedNeedsReset | kSedLocked |
                                         kSedLockedOut | kSedUnderRemote)) |
                     kSedFactory;
    d.media.Clear();
}

void SedEnable(BmicCall& call, ManagedSedState& m) {
    const auto& data = call.exchange.dataOut;
    const std::vector<std::uint8_t> key = SedField(data, 32);
    // Checked before anything is stored. A zero key is refused because it means no key was given.
    if ((m.mode & kSedModeEnabled) || SedZero(key)) return call.exchange.InvalidField();
    const std::vector<std::uint8_t> password = SedField(data, 0);
    m.masterKey = SedHashOf(key);
    m.masterKeyIdentifier = SedText(SedField(data, 64));
    m.mode =
        static_cast<std::uint8_t>((m.mode & ~kSedModeRemote) | kSedModeEnabled | kSedModeLocal);
    // The password is optional: a zero field leaves the password hash and its flags as they were.
    if (!SedZero(password)) {
        m.controllerPassword = SedHashOf(password);
        m.passwordStatus |= kSedPasswordSet;
        m.mode |= kSedModePassword;
    }
}

// Clears both modes and the secrets that belong to them. Drive flags and the per-drive key maps
// stay, so owned drives remain marked as owned.
void SedDisable(ManagedSedState& m) {
    m.mode = static_cast<std::uint8_t>(
        m.mode & ~(kSedModeEnabled | kSedModeLocal | kSedModeRemote | kSedModePassword));
    m.masterKey.reset();
    m.controllerPassword.reset();
    m.passwordStatus = static_cast<std::uint8_t>(m.passwordStatus & ~kSedPasswordSet);
    m.masterKeyIdentifier.clear();
}

void SedPassword(BmicCall& call, ManagedSedState& m) {
    const auto& data = call.exchange.dataOut;
    if (!(m.mode & kSedModeEnabled) || !SedMatches(m.masterKey, SedField(data, 32)))
        return call.exchange.InvalidField();
    const std::vector<std::uint8_t> password = SedField(data, 0);
    // A zero password is the request to delete it. Hash, status bit and mode bit change together
    // here and below, so they keep telling the same story.
    if (SedZero(password)) {
        m.controllerPassword.reset();
        m.passwordStatus = static_cast<std::uint8_t>(m.passwordStatus & ~kSedPasswordSet);
        m.mode = static_cast<std::uint8_t>(m.mode & ~kSedModePassword);
        return;
    }
    m.controllerPassword = SedHashOf(password);
    m.passwordStatus |= kSedPasswordSet;
    m.mode |= kSedModePassword;
}

void SedUnlock(BmicCall& call, ManagedSedState& m) {
    // Suspension is tested before the password, so even the right one is refused once attempts
    // have run out.
    if (!m.controllerPassword || (m.passwordStatus & kSedPasswordSuspended))
        return call.exchange.InvalidField();
    if (!SedMatches(m.controllerPassword, SedField(call.exchange.dataOut, 0))) {
        // The guard keeps the counter from wrapping below 0. With one attempt left, a miss brings
        // it to 0 and suspends the password in the same call.
        if (m.attemptsLeft > 0) --m.attemptsLeft;
        if (m.attemptsLeft == 0) m.passwordStatus |= kSedPasswordSuspended;
        return call.exchange.InvalidField();
    }
    m.status &= ~kSedWaitingOnPassword;
}

void SedMasterKey(BmicCall& call, ManagedSedState& m) {
    const auto& data = call.exchange.dataOut;
    const std::vector<std::uint8_t> newKey = SedField(data, 32);
    // The old key sits at offset 0 and the new one at 32. The mode is not tested here; having a
    // stored key to match is what lets the change through.
    if (!SedMatches(m.masterKey, SedField(data, 0)) || SedZero(newKey))
        return call.exchange.InvalidField();
    m.masterKey = SedHashOf(newKey);
    m.masterKeyIdentifier = SedText(SedField(data, 64));
}

// 08h, 06h, 0Ah: every mapped drive checked before any changes.
void SedMapped(BmicCall& call, ManagedSedState& m) {
    // Two passes over the drives: the first only checks, so one unfit drive refuses the whole
    // write with the others still unchanged.
    std::vector<Drive*> drives;
    if (!SedMappedDrives(call, drives)) return call.exchange.InvalidField();
    // The drive map fills bytes 0 to 127, so the foreign key follows at 128 and the reset key at
    // 160.
    const std::vector<std::uint8_t> foreignKey = SedField(call.exchange.dataOut, 128);
    const std::vector<std::uint8_t> resetKey = SedField(call.exchange.dataOut, 160);
    for (const Drive* d : drives) {
        bool ok = false;
        if (call.parameter == 0x08) ok = (d->featureFlags & kSedFactory) != 0;
        if (call.parameter == 0x06) ok = (d->featureFlags & kSedOwned) != 0;
        // An import needs both the foreign flag and a stored key hash for that drive; the one key
        // in the write must match for all mapped drives.
        if (call.parameter == 0x0A) {
            const auto key = m.foreignKeys.find(d->index);
            ok = (d->featureFlags & kSedForeign) && key != m.foreignKeys.end() &&
                 key->second.Matches(foreignKey.data(), kSedField);
        }
        if (!ok) return call.exchange.InvalidField();
    }
    for (Drive* d : drives) {
        if (call.parameter == 0x06) {
            SedToFactory(*d);
            continue;
        }
        // Reached by taking and by importing, which both end in an owned, unlocked drive. The
        // blocks are kept, unlike in a revert.
        d->featureFlags =
            (d->featureFlags & ~(kSedFactory | kSedForeign | kSedNeedsReset | kSedLocked)) |
            kSedOwned;
        if (call.parameter != 0x0A) continue;
        // Once the drive is owned its foreign key has no more use. A zero reset key removes an
        // older one instead of storing a hash of zeros.
        m.foreignKeys.erase(d->index);
        if (SedZero(resetKey))
            m.resetKeys.erase(d->index);
        else
            m.resetKeys[d->index] = *SedHashOf(resetKey);
    }
}

void SedRevertWithPsid(BmicCall& call, ManagedSedState& m) {
    const auto& data = call.exchange.dataOut;
    if (data.size() < 4) return call.exchange.InvalidField();
    const std::uint32_t index = Common::GetLe32({data.data(), data.size()}, 0);
    // The index is 32 bits wide in the write; without the range test 0x10005 would be cut to 5 and
    // select another drive.
    Drive* d =
        index > 0xFFFF ? nullptr : call.controller.DriveByIndex(static_cast<std::uint16_t>(index));
    // A missing drive and a drive without a PSID both end up at end(), so one test refuses them.
    // The drive's flags are not asked about: a matching PSID is enough, whatever state the drive
    // is in.
    const auto psid = d ? m.psids.find(d->index) : m.psids.end();
    if (d == nullptr || psid == m.psids.end() ||
        !psid->second.Matches(SedField(data, 4).data(), kSedField))
        return call.exchange.InvalidField();
    SedToFactory(*d);
}

}  // namespace

// Gives no hash for empty text, which the checks treat as a secret not set. The width is that of
// the write's fields, so text shorter than 32 characters can match a zero-padded field.
std::optional<PasswordHash> ManagedSedState::Secret(std::string_view text, std::uint64_t salt) {
    if (text.empty()) return std::nullopt;
    return PasswordHash::Of(text, salt, kSedField);
}

void SetManagedSed(BmicCall& call) {
    ManagedSedState& m = call.controller.managedSed;
    switch (call.parameter) {
        case 0x01:
            return SedEnable(call, m);
        // Remote mode stores no master key here; it is refused while either mode is on, so 04h has
        // to come first.
        case 0x10:
            if (m.mode & kSedModeEnabled) return call.exchange.InvalidField();
            m.mode = static_cast<std::uint8_t>((m.mode & ~kSedModeLocal) | kSedModeEnabled |
                                               kSedModeRemote);
            return;
        case 0x04:
            if (!(m.mode & kSedModeEnabled)) return call.exchange.InvalidField();
            return SedDisable(m);
        case 0x02:
            return SedPassword(call, m);
        case 0x05:
            return SedUnlock(call, m);
        case 0x03:
            return SedMasterKey(call, m);
        case 0x06:
        case 0x08:
        case 0x0A:
            return SedMapped(call, m);
        case 0x07:
            return SedRevertWithPsid(call, m);
        default:
            return call.exchange.InvalidField();
    }
}

void RefreshSedSecurityStatus(BmicCall& call) {
    ManagedSedState& m = call.controller.managedSed;
    const std::uint16_t target = call.DriveIndex();
    ++m.refreshes;
    // Entries are applied and kept, so a later refresh sets the same states again. A target of
    // 0xFFFF takes every entry, and drives without an entry keep their lock flag.
    for (const auto& [index, locked] : m.lockAfterRefresh) {
        if (target != 0xFFFF && target != index) continue;
        if (Drive* d = call.controller.DriveByIndex(index))
            d->featureFlags =
                locked ? (d->featureFlags | kSedLocked) : (d->featureFlags & ~kSedLocked);
    }
    // The reply is 32 zero bytes whatever the refresh changed.
    call.exchange.dataIn.assign(kSedField, 0);
}

}  // namespace sim
