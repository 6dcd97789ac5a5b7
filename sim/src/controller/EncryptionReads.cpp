#include "sim/src/controller/EncryptionReads.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "sim/src/controller/StructureEncoder.h"

namespace sim {

namespace {

// The two roles the firmware keeps passwords for: crypto officer and user.
constexpr std::uint32_t kRoles = 2;
// The features an encryption-capable firmware lists (dwFeatures bits 0-23).
constexpr std::uint8_t kFeatureCount = 24;
// ENCRYPTION_IKEK_STATUS: not applicable, or obtained from the key manager.
constexpr std::uint8_t kIkekNotApplicable = 0;
constexpr std::uint8_t kIkekObtained = 3;
// The role attributes list at most ten roles of 15-byte names.
constexpr std::size_t kMaxRoles = 10;
constexpr std::size_t kRoleNameBytes = 15;

// A role's name into its byte-array field, zero-padded.
void RoleName(Encoder& e, const char* field, std::string_view name) {
    e.Raw(field, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

}  // namespace

std::uint32_t LocalKeyCacheControl(const EncryptionState& s) {
    return (s.localKeyCacheEnabled ? 0x01u : 0u) | (s.localKeyCachePersistent ? 0x02u : 0u);
}

std::uint32_t EncryptionStatusBits(const Controller& c) {
    if (!c.encryption) return 0;
    const EncryptionState& s = *c.encryption;
    std::uint32_t bits = 0;
    if (s.enabled) bits |= 0x00000001;
    if (s.selfTestFailed) bits |= 0x00000008;
    if (s.localKeyManagement) bits |= 0x00000004;  // standalone mode
    if (s.localKeyCacheSupported && s.localKeyCacheEnabled) bits |= 0x00000400;
    if (s.cryptoOfficerPasswordSet) bits |= 0x00000800;
    if (s.userPasswordSet) bits |= 0x00001000;
    if (s.firmwareLocked) bits |= 0x00004000;
    if (!s.recoveryQuestion.empty()) bits |= 0x00010000;  // recovery parameters set
    if (s.localKey || (s.enabled && s.localKeyManagement)) bits |= 0x00020000;  // local key set
    if (s.mixedVolumes) bits |= 0x00080000;
    if (s.bootPasswordSet) bits |= 0x02000000;  // a boot-time controller password is set
    if (s.localKeyCacheSupported && s.localKeyCachePersistent)
        bits |= 0x10000000;  // the boot password may be skipped
    if (s.remoteKey || (s.enabled && !s.localKeyManagement)) bits |= 0x08000000;  // remote key
    return bits;
}

std::uint8_t EncryptionPageFlags(const Controller& c) {
    if (!c.encryption) return 0;
    return static_cast<std::uint8_t>(
        0x01 | (c.encryption->skipControllerPasswordSupported ? 0x20 : 0) |
        (c.encryption->features ? 0x40 : 0x00) | (c.encryption->uefiKeyManagement ? 0x80 : 0x00));
}

std::uint8_t EncryptionIdentifyFlags(const Controller& c) {
    if (!c.encryption) return 0;
    // The same flags as page 7/1, one bit higher; no breakout bit.
    return static_cast<std::uint8_t>(0x01 |
                                     (c.encryption->skipControllerPasswordSupported ? 0x40 : 0));
}

void SenseEncryption(BmicCall& call) {
    const Controller& c = call.controller;
    if (!c.encryption) return call.exchange.InvalidOpcode();
    const EncryptionState& s = *c.encryption;
    switch (call.parameter) {
        case 3: {
            Encoder e("ENCRYPTION_PASSWORD_RECOVERY");
            const std::string& q = s.recoveryQuestion;
            e.Raw("bQuestion", reinterpret_cast<const std::uint8_t*>(q.data()), q.size());
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 1: {
            Encoder e("ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES");
            if (!s.localKeyCacheSupported) {
                call.exchange.dataIn = std::move(e.Bytes());
                return;
            }
            // Supported; the retry count and interval where settable; persistence where offered.
            e.Num("dwSupportedBits", 0x01u | (s.cacheRetryAttemptsSettable ? 0x02u : 0u) |
                                         (s.cacheRetryIntervalSettable ? 0x04u : 0u) |
                                         (s.localKeyCachePersistenceSupported ? 0x08u : 0u));
            if (s.cacheRetryAttemptsSettable) {
                e.Num("wMinRetryAttempts", s.cacheMinRetryAttempts);
                e.Num("wMaxRetryAttempts", s.cacheMaxRetryAttempts);
                e.Num("wCurrentRetryAttempts", s.cacheRetryAttempts);
            }
            if (s.cacheRetryIntervalSettable) {
                e.Num("wMinRetryInterval", s.cacheMinRetryInterval);
                e.Num("wMaxRetryInterval", s.cacheMaxRetryInterval);
                e.Num("wCurrentRetryInterval", s.cacheRetryInterval);
            }
            e.Num("dwFlags", LocalKeyCacheControl(s));
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 6: {
            Encoder e("ENCRYPTION_BOOT_PASSWORD_STATUS");
            e.Num("wStatus", (s.bootPasswordSet ? 0x01u : 0u) | (s.locked ? 0x02u : 0u) |
                                 (s.bootPasswordSuspended ? 0x04u : 0u) |
                                 (std::uint32_t{s.bootUnlockAttempts & 0x0Fu} << 12));
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 9: {
            Encoder e("ENCRYPTION_PASSWORD_STATUS");
            e.Num("dwNumberOfRoles", kRoles);
            e.Num("dwCryptoAttemptsRemaining", s.cryptoAttemptsRemaining);
            e.Num("dwCryptoLockoutSecondsRemaining", s.cryptoLockoutSeconds);
            e.Num("dwUserAttemptsRemaining", s.userAttemptsRemaining);
            e.Num("dwUserLockoutSecondsRemaining", s.userLockoutSeconds);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 10: {
            Encoder e("ENCRYPTION_KEY_MANAGER_STATUS");
            e.Num("bRetreivalStatus", s.keyManagerRetrieval);
            e.Num("bConnectionStatus", s.keyManagerConnection);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 8: {
            Encoder e("ENCRYPTION_BOOT_STATUS");
            e.Num("dwCompleteStatus", 1);  // the boot has completed
            e.Num("dwBootStatus", s.bootStatus);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 7: {
            Encoder e("ENCRYPTION_IKEK_STATUS");
            if (s.keyExchangeStep && !s.keyExchangeScript.empty()) {
                // A key exchange under way: the script's next status, the last one repeated.
                EncryptionState& live = *call.controller.encryption;
                const std::size_t step =
                    std::min(*live.keyExchangeStep, live.keyExchangeScript.size() - 1);
                const auto& status = live.keyExchangeScript[step];
                e.Num("bIkek", status[0]);
                e.Num("bIkekReset", status[1]);
                e.Num("bControllerKey", status[2]);
                live.keyExchangeStep = step + 1;
                ++live.keyExchangeReads;
                // Obtained: the controller now holds the remote key it was given.
                if ((status[0] == kIkekObtained || status[1] == kIkekObtained) &&
                    live.pendingRemoteKey) {
                    live.remoteKey = live.pendingRemoteKey;
                    live.pendingRemoteKey.reset();
                }
                call.exchange.dataIn = std::move(e.Bytes());
                return;
            }
            const std::uint8_t status =
                s.enabled && !s.localKeyManagement ? kIkekObtained : kIkekNotApplicable;
            e.Num("bIkek", status);
            e.Num("bIkekReset", kIkekNotApplicable);
            e.Num("bControllerKey", status);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 2: {
            Encoder e("ENCRYPTION_ROLE_ATTRIBUTES");
            const std::size_t count = std::min<std::size_t>(s.roles.size(), kMaxRoles);
            e.Num("dwNumberOfROles", static_cast<std::uint32_t>(s.roles.size()));
            for (std::size_t i = 0; i < count; ++i) {
                const EncryptionRole& role = s.roles[i];
                const std::string n = std::to_string(i);
                e.Num(("bRoleValue" + n).c_str(), role.value);
                RoleName(e, ("bRoleType" + n).c_str(),
                         std::string_view(role.name).substr(0, kRoleNameBytes));
                e.Num(("dwSupportedDetailField" + n).c_str(), role.services);
            }
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 13: {
            if (!s.features) return call.exchange.InvalidField();
            Encoder e("ENCRYPTION_AVAILABLE_FEATURES");
            e.Num("bNumberOfFeatures", kFeatureCount);
            e.Num("dwFeatures", *s.features);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        default:
            return call.exchange.InvalidField();
    }
}

}  // namespace sim
