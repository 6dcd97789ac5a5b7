// Sanitize: the erase and sanitize engine of one physical drive, built on the stack for one use
// under the drive's recursive device lock. Built, it reads the methods the drive offers, whether an
// unrestricted completion is possible, its lock state and times; then it starts one erase or
// sanitize or reads a running one's progress, through the controller's erase table
// (ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED; E5h, E4h) or directly (both capability switches on, a
// GALVISH or FENWARD controller). Erase code (16 bits): bits 0-2 state (1 queued, 2 erasing, 3
// completed, 4 failed, 5 aborted), 3-4 method (0 crypto scramble, 1 block erase, 2 overwrite, 3
// unknown), 5-7 pattern (0-3 patterns 1-4, 4 restricted, 5 unrestricted, 6 unmap), 8-14 percent, 15
// logical drive. A start that sends nothing answers FAILURE. Progress readers change no state
// unless asked to probe a failed sanitize.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {
class Device;
}
namespace Schema {
class PhysicalDrive;
}

namespace Operations {

class Sanitize : public Core::AttributePublisher {
public:
    // Binds the engine to the drive and reads its capability.
    explicit Sanitize(Schema::PhysicalDrive& drive);
    // The same for a handle that must hold a physical drive (anything else: no capability, every
    // start a failure, no progress).
    explicit Sanitize(const Common::shared_ptr<Core::Device>& drive);
    ~Sanitize() override;

    // The drive qualifies for sanitize by its model: "ZL " stripped from the start, blanks
    // trimmed, then one of the maker's drive models; or by its own vendor page.
    bool IsQualifiedDrive(const std::string& model) const;
    // Requests an erase or sanitize with that erase code; the outcome of the command sent lands
    // in result.
    void Start(Core::OperationReturn& result, std::uint16_t eraseCode);
    // Fills the outputs that apply (ATTR_NAME_STATUS, _ERASE_STATUS, _ERASE_PATTERN texts and the
    // percent); probeFailure sends the recovery probe of a failed direct sanitize.
    void ReadProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                      std::uint16_t& percent, bool probeFailure = false);
    // The controller-path reader on its own.
    void ReadEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                           std::uint16_t& percent);

    // Capability, read by the constructor.
    Common::shared_ptr<Core::Device> drive;
    Schema::PhysicalDrive* driveObject = nullptr;
    Common::shared_ptr<Core::Device> controller;
    std::uint16_t driveIndex = 0;
    bool controllerSanitize = false;
    bool directAccess = false;
    bool sanitizeSupported = false;
    bool cryptoScrambleSupported = false;
    bool blockEraseSupported = false;
    bool overwriteSupported = false;
    bool qualifiedDrive = false;
    bool unrestrictedSupported = false;
    bool freezeLockSupported = false;
    bool antifreezeLockSupported = false;
    bool antifreezeError = false;
    bool freezeError = false;
    std::int32_t lockState = 3;  // 0 none, 1 freeze, 2 antifreeze, 3 unknown
    std::uint16_t sanitizeTime = 0;
    std::uint16_t cryptoScrambleTime = 0;

    // The attribute text of an erase code's pattern; null for pattern code 7.
    static const char* PatternText(std::uint16_t eraseCode);
    // Whether an erase table carries its physical-drive codes (logical: its logical-drive codes):
    // dwFixedStructureLength reaches past the array's offset field (above 0, above 4).
    static bool HasEraseEntries(const std::uint8_t* bytes, std::uint64_t size, bool logical);
    // The byte place of entry `index` among an erase table's physical-drive codes (logical: the
    // logical-drive codes); none when the table carries no such codes, has no such entry, or
    // would put it outside the `size` bytes.
    static std::optional<std::uint64_t> EraseEntryPlace(const std::uint8_t* bytes,
                                                        std::uint64_t size, std::uint16_t index,
                                                        bool logical = false);
    // Zeroes the code arrays an erase table carries, leaving an absent one's bytes as read; false
    // (nothing more cleared) when one lies outside the `size` bytes.
    static bool ClearEraseEntries(std::uint8_t* bytes, std::uint64_t size);
    // p x 100 / 65536, rounded half up.
    static std::uint16_t DirectPercent(std::uint16_t progress);

private:
    void ReadSupport();
    void ReadControllerSupport();
    void ReadScsiSupport();
    void ReadAtaSupport();
    // Decodes a counting vendor page (60 bytes); overwrite / block erase only for those
    // interfaces.
    void DecodeVendorPage(const std::uint8_t* page, bool overwrite, bool blockErase);
    void StartControllerErase(Core::OperationReturn& result, std::uint16_t eraseCode);
    void StartDirect(Core::OperationReturn& result, std::uint16_t eraseCode);
    void SendScsiSanitize(Core::OperationReturn& result, int kind, bool unrestricted);
    void SendAtaSanitize(Core::OperationReturn& result, int kind, bool unrestricted);
    void ReadScsiProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                          std::uint16_t& percent, bool probeFailure);
    void ReadAtaProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                         std::uint16_t& percent, bool probeFailure);
    bool IsSata() const;
    bool IsSas() const;
};

}  // namespace Operations
