#include "sim/src/controller/EncryptionWrites.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMON/src/ByteOrder.h"

namespace sim {

namespace {

constexpr std::uint32_t kNobodyRole = 0xFFFFFFFFu;
constexpr std::size_t kPasswordField = 16;

// A field of a structure the write carries; zero when the data is too short.
std::uint32_t Field32(const std::vector<std::uint8_t>& data,
                      const StructureCatalogue::FieldPlace& place) {
    if (place.offset + 4 > data.size()) return 0;
    return Common::GetLe32({data.data(), data.size()}, place.offset);
}

const std::uint8_t* Field16Bytes(const std::vector<std::uint8_t>& data,
                                 const StructureCatalogue::FieldPlace& place) {
    static const std::uint8_t kZero[kPasswordField] = {};
    if (place.offset + kPasswordField > data.size()) return kZero;
    return data.data() + place.offset;
}

bool AllZero(const std::uint8_t* bytes) {
    return std::all_of(bytes, bytes + kPasswordField, [](std::uint8_t b) { return b == 0; });
}

// The login a write carries: true when the firmware accepts it.
bool LoginAccepted(const EncryptionState& s, std::uint32_t role, const std::uint8_t* password) {
    if (role == kNobodyRole) return AllZero(password) && !s.passwords[0];
    if (role > 1 || !s.passwords[role]) return false;
    return s.passwords[role]->Matches(password);
}

std::uint32_t& AttemptsOf(EncryptionState& s, std::uint32_t role) {
    return role == 0 ? s.cryptoAttemptsRemaining : s.userAttemptsRemaining;
}

void Verify(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const std::uint32_t role = Field32(data, CatalogueField<"ENCRYPTION_VERIFY_PASSWORD", "dwRole">());
    const std::uint8_t* password =
        Field16Bytes(data, CatalogueField<"ENCRYPTION_VERIFY_PASSWORD", "bPassword">());
    if (role > 1 || !s.passwords[role]) return call.exchange.InvalidField();
    std::uint32_t& attempts = AttemptsOf(s, role);
    if (attempts == 0) return call.exchange.InvalidField();  // locked out
    if (!s.passwords[role]->Matches(password)) {
        --attempts;
        return call.exchange.InvalidField();
    }
}

void Rekey(BmicCall& call, Controller& c) {
    using StructureCatalogue::CatalogueField;
    const auto& data = call.exchange.dataOut;
    const std::uint32_t type = Field32(data, CatalogueField<"ENCRYPTION_REKEY", "dwKeyType">());
    const std::uint32_t index = Field32(data, CatalogueField<"ENCRYPTION_REKEY", "dwIndex">());
    const std::uint32_t driveType = Field32(data, CatalogueField<"ENCRYPTION_REKEY", "dwDriveType">());
    if (type == 1) {
        ++c.encryption->controllerKeyGeneration;
        return;
    }
    if (driveType == 1) {
        // Physical drives hold no key state here; an unknown one is refused.
        const bool known = std::any_of(c.drives.begin(), c.drives.end(),
                                       [&](const auto& d) { return d->index == index; });
        return known && (type == 2 || type == 4 || type == 8 || type == 16)
                   ? void()
                   : call.exchange.InvalidField();
    }
    LogicalDrive* ld = index <= 0xFFFF ? FindLogical(c, static_cast<std::uint16_t>(index)) : nullptr;
    if (!ld) return call.exchange.InvalidField();
    switch (type) {
        case 2:
            ++ld->keyGeneration;
            return;
        case 4:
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

void SetMode(BmicCall& call, EncryptionState& s) {
    using StructureCatalogue::CatalogueField;
    if (s.selfTestFailed) return call.exchange.InvalidField();
    const std::uint32_t action =
        Field32(call.exchange.dataOut, CatalogueField<"ENCRYPTION_SET_MODE", "dwAction">());
    s.enabled = (action & 0x01) != 0;
    s.localKeyManagement = (action & 0x02) != 0;
}

void ReturnToFactory(Controller& c) {
    EncryptionState& s = *c.encryption;
    s.enabled = false;
    s.cryptoOfficerPasswordSet = s.userPasswordSet = false;
    s.passwords[0].reset();
    s.passwords[1].reset();
    s.bootPasswordSet = s.locked = s.bootPasswordSuspended = false;
    s.recoveryQuestion.clear();
    s.keyExchangeStep.reset();
    for (auto& [number, ld] : c.logicalDrives)
        ld.encryptionFlags = static_cast<std::uint8_t>(ld.encryptionFlags & ~0x01);
}

// The login fields of a write's structure, by sub-command; false: the write carries none.
bool LoginPlaces(std::uint32_t sub, const StructureCatalogue::FieldPlace*& role,
                 const StructureCatalogue::FieldPlace*& password) {
    using StructureCatalogue::CatalogueField;
    switch (sub) {
        case 0x10:
            role = &CatalogueField<"ENCRYPTION_REKEY", "dwRole">();
            password = &CatalogueField<"ENCRYPTION_REKEY", "bPassword">();
            return true;
        case 0x0A:
            role = &CatalogueField<"ENCRYPTION_IKEK", "dwRole">();
            password = &CatalogueField<"ENCRYPTION_IKEK", "bPassword">();
            return true;
        case 0x0D:
            role = &CatalogueField<"ENCRYPTION_SET_MODE", "dwRole">();
            password = &CatalogueField<"ENCRYPTION_SET_MODE", "bPassword">();
            return true;
        default:
            return false;
    }
}

}  // namespace

PasswordHash PasswordHash::Of(std::string_view password, std::uint64_t salt) {
    std::uint8_t field[kPasswordField] = {};
    std::memcpy(field, password.data(), std::min(password.size(), kPasswordField));
    // FNV-1a over the salt's bytes, then the field: enough to tell passwords apart in tests.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i) h = (h ^ ((salt >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    for (std::uint8_t b : field) h = (h ^ b) * 0x100000001b3ull;
    return PasswordHash{salt, h};
}

bool PasswordHash::Matches(const std::uint8_t* field16) const {
    return Of(std::string_view(reinterpret_cast<const char*>(field16), kPasswordField), salt).hash ==
           hash;
}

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
    if (!c.encryption) return call.exchange.InvalidOpcode();
    EncryptionState& s = *c.encryption;
    const StructureCatalogue::FieldPlace* rolePlace = nullptr;
    const StructureCatalogue::FieldPlace* passwordPlace = nullptr;
    if (LoginPlaces(call.parameter, rolePlace, passwordPlace) &&
        !LoginAccepted(s, Field32(call.exchange.dataOut, *rolePlace),
                       Field16Bytes(call.exchange.dataOut, *passwordPlace)))
        return call.exchange.InvalidField();
    switch (call.parameter) {
        case 0x14:
            return Verify(call, s);
        case 0x10:
            return Rekey(call, c);
        case 0x0A:
            s.keyExchangeStep = 0;
            return;
        case 0x0D:
            return SetMode(call, s);
        case 0x12:
            return ReturnToFactory(c);
        default:
            return call.exchange.InvalidField();
    }
}

}  // namespace sim
