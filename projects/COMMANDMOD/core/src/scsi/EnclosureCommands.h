// SCSI commands for enclosure processors (SEPs) and expanders: the SEP's configuration mode and
// zoning (vendor CDBs 26h / 27h), the enclosure configuration and element descriptor diagnostic
// pages, the expander ASIC revision, subcomponent NVRAM and the subcomponent version texts.
//
// Constructors take the caller's buffer of the size each class names; the parse functions read
// only inside those sizes, whatever lengths and counts the pages state.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/scsi/CdbCommand.h"

// 26 00 00 00 00 00 11 00 04 00 into 4 bytes.
class ReadSEPConfigurationMode : public CdbCommand {
public:
    explicit ReadSEPConfigurationMode(std::uint8_t* buffer);
};

// 26 00 00 00 00 00 11 00 02 00 into 2 bytes.
class ReadSEPZoning : public CdbCommand {
public:
    explicit ReadSEPZoning(std::uint8_t* buffer);
};

// 27 00 mode 00 00 00 10 00 00 00, direction out without data.
class WriteSEPConfigurationMode : public CdbCommand {
public:
    explicit WriteSEPConfigurationMode(std::uint8_t mode);
};

// 27 00 Z 00 00 00 10 00 00 00 with Z = 02 when enable is non-zero, else 00; out without data.
class WriteSEPZoning : public CdbCommand {
public:
    explicit WriteSEPZoning(std::uint8_t enable);
};

// RECEIVE DIAGNOSTIC RESULTS of the configuration page: 1C 01 01 04 0C 00 into 1032 bytes; page
// length (byte 2) and generation code (byte 4) to host order.
class ReadEnclosureConfigurationDiagnosticPage : public CdbCommand {
public:
    static constexpr std::uint32_t kPageSize = 1032;
    explicit ReadEnclosureConfigurationDiagnosticPage(std::uint8_t* buffer);
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;
    // The primary subenclosure's product revision (page bytes 44-47), its ASCII digits and dots.
    std::string GetProductRevision() const;

protected:
    void Complete() override;
};

// READ BUFFER mode 1, buffer D0h: 3C 01 D0 00 00 00 00 00 18 00 into 24 bytes; 32-bit at 20 to host
// order.
class ReadExpanderAsicRevision : public CdbCommand {
public:
    explicit ReadExpanderAsicRevision(std::uint8_t* buffer);

protected:
    void Complete() override;
};

// READ BUFFER mode 1: 3C 01 id 00 00 00 L(3) 00 into length bytes; a length past 24 bits is
// refused.
class ReadSEPSubComponentNVRAM : public CdbCommand {
public:
    ReadSEPSubComponentNVRAM(std::uint8_t bufferId, std::uint8_t* buffer, std::uint32_t length);
};

// READ BUFFER mode 1, buffer D0h: 3C 01 D0 00 00 00 00 00 A4 00 into 164 bytes; 16-bit at byte 2 to
// host order. Parse fills seven version texts from up to twenty 8-byte entries.
class ReadEnclosureSubcomponentVersions : public CdbCommand {
public:
    static constexpr std::uint32_t kBufferSize = 164;
    static constexpr int kVersionCount = 7;

    explicit ReadEnclosureSubcomponentVersions(std::uint8_t* buffer);
    // The buffer's 4-byte header and the entry bytes it states.
    std::uint32_t RequiredLength() const override;
    // Fills the version texts from the reply; always true.
    bool Parse();
    // Version text `index` (empty out of range).
    const std::string& GetVersion(int index) const;

protected:
    void Complete() override;

private:
    std::string versions_[kVersionCount];
    int counts_[kVersionCount] = {};
};

// RECEIVE DIAGNOSTIC RESULTS of the element descriptor page: 1C 01 07 04 08 00 into 1032 bytes;
// page length and generation code to host order. Parse takes the buffer of a successful
// ReadEnclosureConfigurationDiagnosticPage and fills twenty-two version texts, one per element
// type.
class ReadEnclosureSubcomponentVersions2 : public CdbCommand {
public:
    static constexpr std::uint32_t kBufferSize = 1032;
    static constexpr int kVersionCount = 22;

    explicit ReadEnclosureSubcomponentVersions2(std::uint8_t* buffer);
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;
    // Fills the version texts; always true.
    bool Parse(const std::uint8_t* configurationPage);
    const std::string& GetVersion(int index) const;

protected:
    void Complete() override;

private:
    std::string versions_[kVersionCount];
    int counts_[kVersionCount] = {};
};
