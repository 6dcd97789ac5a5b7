// ManagedSEDEncryption: the engine through which the managed self-encrypting-drive operations talk
// to a controller. It builds the managed-SED writes (BMIC E8h, sub-command in the parameter) as
// zero-filled blocks, texts as raw bytes without terminator, numbers little-endian, and sends each
// through ExecuteAndReport with the caller's result (nothing sent on a failed result).
// Every text goes into a 32-byte field; a longer one is ARGUMENT_INVALID for its parameter and
// nothing is sent (a cut key would set another secret than the one typed). A drive map is 128
// bytes, one bit per device number; a number past 1023 is refused likewise (SetDriveBit false).
// Keys, passwords and PSIDs travel only in the command's buffer, wiped after the send; none is
// logged, cached or kept. Thread-safety: an engine belongs to one thread for one call;
// GenerateRandomPassword uses the process-wide random source.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class ArrayController;
}

class ManagedSEDEncryption : public Core::AttributePublisher {
public:
    static constexpr std::size_t kFieldBytes = 32;
    static constexpr std::size_t kDriveMapBytes = 128;
    static constexpr std::size_t kSecureVolumeMapBytes = 8;
    static constexpr std::size_t kSuggestedKeyLength = 31;
    using DriveMap = std::array<std::uint8_t, kDriveMapBytes>;
    using SecureVolumeMap = std::array<std::uint8_t, kSecureVolumeMapBytes>;

    explicit ManagedSEDEncryption(Schema::ArrayController& controller);
    // The device as an array controller; another class (or none) gives an engine that sends
    // nothing and records ATTR_VALUE_STATUS_FAILURE.
    explicit ManagedSEDEncryption(Common::shared_ptr<Core::Device> device);
    ~ManagedSEDEncryption() override;

    // 01h: password at 0 (when not empty), key at 32, identifier at 64.
    void Enable(const std::string& key, const std::string& identifier, const std::string& password,
                Core::OperationReturn& result);
    // 10h: 512 zero bytes.
    void EnableRemoteKeyManagement(Core::OperationReturn& result);
    // 04h: 64 zero bytes.
    void Disable(Core::OperationReturn& result);
    // 02h: the new password at 0, the key at 32.
    void ChangeControllerPassword(const std::string& key, const std::string& password,
                                  Core::OperationReturn& result);
    // 02h: a zero password field, the key at 32.
    void DeleteControllerPassword(const std::string& key, Core::OperationReturn& result);
    // 05h: the password at 0.
    void UnlockAdapter(const std::string& password, Core::OperationReturn& result);
    // 03h: the current key at 0, the new key at 32, the identifier at 64.
    void SetMasterKeyAndIdentifier(const std::string& key, const std::string& newKey,
                                   const std::string& identifier, Core::OperationReturn& result);
    // 08h and 06h: the map.
    void TakeOwnership(const DriveMap& map, Core::OperationReturn& result);
    void RevertDrives(const DriveMap& map, Core::OperationReturn& result);
    // 07h: the device number (32-bit) at 0, the PSID at 4. A field refused (ILLEGAL REQUEST, an
    // invalid field) is the PSID not taken: ATTR_VALUE_OPERATION_FAILURE_REASON_PSID_NOT_ACCEPTED.
    void RevertDriveWithPSID(std::uint32_t deviceNumber, const std::string& psid,
                             Core::OperationReturn& result);
    // 0Ah: the map, the foreign key at 128, the reset key at 160 (texts up to 32 bytes). A field
    // refused is the key not taken: ATTR_VALUE_OPERATION_FAILURE_REASON_FOREIGN_KEY_NOT_ACCEPTED.
    void ImportForeignDrives(const DriveMap& map, const std::string& key,
                             const std::string& resetKey, Core::OperationReturn& result);
    // 0Ah with both keys given as 64 hexadecimal digits (the reset key may be empty).
    void ImportForeignDrivesHex(const DriveMap& map, const std::string& key,
                                const std::string& resetKey, Core::OperationReturn& result);
    // No command exists for securing volumes: sends nothing.
    void SecureVolume(const SecureVolumeMap& map, Core::OperationReturn& result);

    // 8 to 32 bytes with an upper-case letter, a lower-case letter, a digit, a character that is
    // neither letter nor digit, and no blank.
    static bool IsValidPassword(const std::string& text);
    // A fresh 31-character text that passes IsValidPassword and holds none of " & ' < >; empty
    // (the reason in the debug log) when the random source fails or gives no usable text.
    std::string GenerateRandomPassword() const;
    // The port WWN, the product id and (while still short) the host serial number, trimmed, at
    // most 31 characters.
    std::string DefaultMasterKeyIdentifier() const;
    // Sets the drive's bit; false (map unchanged) for a device number with no bit.
    static bool SetDriveBit(DriveMap& map, std::uint16_t deviceNumber);

    // Records ATTR_VALUE_STATUS_ARGUMENT_INVALID for name when text does not fit a field.
    static bool FitsField(const std::string& text, const char* name, Core::OperationReturn& result);

private:
    Schema::ArrayController* controller_ = nullptr;
};
