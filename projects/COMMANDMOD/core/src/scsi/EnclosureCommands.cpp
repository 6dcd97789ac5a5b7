#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"

namespace {

namespace Cmd = Interface::SysMod::Command;

const std::string& Empty() {
    static const std::string empty;
    return empty;
}

// The ASCII digits and dots of `count` bytes.
std::string DottedVersion(const std::uint8_t* field, unsigned short count) {
    return Common::FormatDottedVersion(field, count);
}

// Appends text to a version slot: "(n) text", ", " between entries.
void Join(std::string& slot, int& counter, const std::string& text) {
    ++counter;
    if (counter > 1) slot += ", ";
    KVT_GCC12_BOGUS_RESTRICT(slot += "(" + std::to_string(counter) + ") " + text;)
}

// A diagnostic page's (or the version buffer's) header; bytes 2-3 count the bytes after it.
constexpr std::uint32_t kPageHeader = 4;
constexpr std::size_t kPageLengthAt = 2;

}  // namespace

ReadSEPConfigurationMode::ReadSEPConfigurationMode(std::uint8_t* buffer)
    : CdbCommand({0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x04, 0}, Cmd::kDirectionIn, buffer, 4) {}

ReadSEPZoning::ReadSEPZoning(std::uint8_t* buffer)
    : CdbCommand({0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x02, 0}, Cmd::kDirectionIn, buffer, 2) {}

WriteSEPConfigurationMode::WriteSEPConfigurationMode(std::uint8_t mode)
    : CdbCommand({0x27, 0, mode, 0, 0, 0, 0x10, 0, 0, 0}, Cmd::kDirectionOut, nullptr, 0) {}

WriteSEPZoning::WriteSEPZoning(std::uint8_t enable)
    : CdbCommand(
          {0x27, 0, static_cast<std::uint8_t>(enable != 0 ? 0x02 : 0x00), 0, 0, 0, 0x10, 0, 0, 0},
          Cmd::kDirectionOut, nullptr, 0) {}

ReadEnclosureConfigurationDiagnosticPage::ReadEnclosureConfigurationDiagnosticPage(
    std::uint8_t* buffer)
    : CdbCommand({0x1C, 0x01, 0x01, 0x04, 0x0C, 0}, Cmd::kDirectionIn, buffer, kPageSize) {}

std::uint32_t ReadEnclosureConfigurationDiagnosticPage::RequiredLength() const {
    return StatedPageLength(kPageHeader, kPageLengthAt, 2);
}

void ReadEnclosureConfigurationDiagnosticPage::Complete() {
    ReplyFieldToHostOrder(2, 2);
    ReplyFieldToHostOrder(4, 4);
}

std::string ReadEnclosureConfigurationDiagnosticPage::GetProductRevision() const {
    if (Buffer() == nullptr) return std::string();
    return DottedVersion(Buffer() + 44, 4);
}

ReadExpanderAsicRevision::ReadExpanderAsicRevision(std::uint8_t* buffer)
    : CdbCommand({0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0x18, 0}, Cmd::kDirectionIn, buffer, 24) {}

void ReadExpanderAsicRevision::Complete() {
    ReplyFieldToHostOrder(20, 4);
}

ReadSEPSubComponentNVRAM::ReadSEPSubComponentNVRAM(std::uint8_t bufferId, std::uint8_t* buffer,
                                                   std::uint32_t length)
    : CdbCommand({0x3C, 0x01, bufferId, 0, 0, 0, 0, 0, 0, 0}, Cmd::kDirectionIn, buffer, length) {
    if (length > 0xFFFFFF) MarkRefused();
    PutCdbField(6, 3, length);
}

// ---- ReadEnclosureSubcomponentVersions ----

ReadEnclosureSubcomponentVersions::ReadEnclosureSubcomponentVersions(std::uint8_t* buffer)
    : CdbCommand({0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0xA4, 0}, Cmd::kDirectionIn, buffer,
                 kBufferSize) {}

std::uint32_t ReadEnclosureSubcomponentVersions::RequiredLength() const {
    return StatedPageLength(kPageHeader, kPageLengthAt, 2);
}

void ReadEnclosureSubcomponentVersions::Complete() {
    ReplyFieldToHostOrder(2, 2);
}

bool ReadEnclosureSubcomponentVersions::Parse() {
    const std::uint8_t* reply = Buffer();
    if (reply == nullptr) return true;
    // Twenty entries of 8 bytes from byte 4 end at byte 164, the buffer's size.
    for (int entry = 0; entry < 20; ++entry) {
        const std::uint8_t* e = reply + 4 + 8 * entry;
        if (e[0] != 0x10) break;
        const int index = e[2];
        const std::string text = DottedVersion(e + 4, 4);
        if (!text.empty() && index < kVersionCount) Join(versions_[index], counts_[index], text);
    }
    return true;
}

const std::string& ReadEnclosureSubcomponentVersions::GetVersion(int index) const {
    return index >= 0 && index < kVersionCount ? versions_[index] : Empty();
}

// ---- ReadEnclosureSubcomponentVersions2 ----

ReadEnclosureSubcomponentVersions2::ReadEnclosureSubcomponentVersions2(std::uint8_t* buffer)
    : CdbCommand({0x1C, 0x01, 0x07, 0x04, 0x08, 0}, Cmd::kDirectionIn, buffer, kBufferSize) {}

std::uint32_t ReadEnclosureSubcomponentVersions2::RequiredLength() const {
    return StatedPageLength(kPageHeader, kPageLengthAt, 2);
}

void ReadEnclosureSubcomponentVersions2::Complete() {
    ReplyFieldToHostOrder(2, 2);
    ReplyFieldToHostOrder(4, 4);
}

bool ReadEnclosureSubcomponentVersions2::Parse(const std::uint8_t* configurationPage) {
    const std::uint8_t* page = Buffer();
    if (page == nullptr || configurationPage == nullptr) return true;
    constexpr std::uint32_t kSize = kBufferSize;
    auto byteAt = [](const std::uint8_t* bytes, std::uint64_t at) -> std::uint8_t {
        return at < kSize ? bytes[at] : 0;
    };
    // Element types whose descriptors carry a version text 4 bytes into the descriptor.
    auto hasVersionText = [](int type) {
        switch (type) {
            case 3:
            case 4:
            case 5:
            case 6:
            case 10:
            case 12:
            case 16:
            case 18:
            case 19:
                return true;
            default:
                return false;
        }
    };
    constexpr std::uint64_t kTextOffset = 4;
    // A four-character group, when it lies inside the page.
    auto versionAt = [&](std::uint64_t at) -> std::string {
        if (at + 4 > kSize) return std::string();
        return DottedVersion(page + at, 4);
    };

    const std::uint64_t headers = 12u + configurationPage[11];
    std::uint64_t at = 8;
    for (int type = 0; type < kVersionCount && at < kSize; ++type) {
        const std::uint8_t elements = byteAt(configurationPage, headers + 4u * type + 1);
        const std::uint64_t overall = at;
        const std::uint8_t overallText = byteAt(page, overall + 3);
        at = overall + 4 + overallText;
        const std::uint64_t first = at;
        const std::uint64_t elementSize = elements > 0 ? 4u + byteAt(page, first + 3) : 0;
        at = first + elements * elementSize;

        if (!hasVersionText(type) || elements == 0) continue;
        if (overallText > 0) {
            const std::string text = versionAt(overall + kTextOffset);
            if (!text.empty()) Join(versions_[type], counts_[type], text);
        } else if (elementSize > 4) {
            for (std::uint64_t k = 0; k < elements; ++k) {
                const std::string text = versionAt(first + k * elementSize + kTextOffset);
                if (!text.empty()) Join(versions_[type], counts_[type], text);
            }
        }
    }
    if (versions_[6].empty())
        versions_[6] = versions_[12];
    else if (versions_[12].empty())
        versions_[12] = versions_[6];
    return true;
}

const std::string& ReadEnclosureSubcomponentVersions2::GetVersion(int index) const {
    return index >= 0 && index < kVersionCount ? versions_[index] : Empty();
}
