// Text dump of a drive instruction program. The image may come from anywhere (a failed transfer,
// a file), so every count, size and offset read from it is checked against the image's size.
#include <cstdio>
#include <optional>
#include <string>

#include "COMMANDMOD/core/src/pyrox/Pyrox.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"

using namespace PyroxLayout;

namespace {

constexpr const char* kTruncated = "<TRUNCATED>";
constexpr const char* kHexDigits = "0123456789ABCDEF";
// "\n" and a piece fill one formatted debug-log line.
constexpr std::size_t kLogPiece = Common::DebugLog::MaxPrintfLength - 1;

// The signed 32-bit value at `offset`, or nothing when it lies outside the image.
std::optional<std::int32_t> ReadInt32(const std::uint8_t* image, std::size_t size,
                                      std::uint64_t offset) {
    if (image == nullptr) return std::nullopt;
    const auto v = Common::ReadInteger({image, size}, offset, 4, std::endian::little);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
}

std::string Text(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string("N/A");
}

// The hex dump of `count` bytes at `offset`, or the truncation mark when they are not all there.
std::string Block(const std::uint8_t* image, std::size_t size, std::uint64_t offset,
                  std::uint64_t count) {
    if (image == nullptr || offset > size || size - offset < count)
        return std::string(kTruncated) + "\n";
    return Pyrox::FormatHexDump(image + offset, static_cast<std::size_t>(count));
}

}  // namespace

std::string Pyrox::FormatHexDump(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr || count == 0) return {};
    const std::size_t rows = count / 16 + (count % 16 != 0 ? 1 : 0);
    const std::size_t lastOffset = 16 * (rows - 1);
    int width = 1;
    while (width < 16 && (lastOffset >> (4 * width)) != 0) ++width;

    std::string out;
    out.reserve(64 + rows * (70 + static_cast<std::size_t>(width)));
    out += "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 | ";
    out.append(static_cast<std::size_t>(width), ' ');
    out += " | 0123456789ABCDEF\n";
    out += "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | ";
    out.append(static_cast<std::size_t>(width), '-');
    out += " | ----------------\n";

    char cell[8];
    for (std::size_t offset = 0; offset < count; offset += 16) {
        const std::size_t n = count - offset < 16 ? count - offset : 16;
        const std::uint8_t* row = bytes + offset;
        out.append(3 * (16 - n), ' ');
        for (std::size_t i = n; i-- > 0;) {
            std::snprintf(cell, sizeof cell, "%02X ", row[i]);
            out += cell;
        }
        out += "| ";
        for (int digit = width; digit-- > 0;) out += kHexDigits[(offset >> (4 * digit)) & 0xF];
        out += " | ";
        for (std::size_t i = 0; i < n; ++i)
            out += row[i] >= 0x20 && row[i] <= 0x7E ? static_cast<char>(row[i]) : '.';
        out.append(16 - n, ' ');
        out += '\n';
    }
    return out;
}

std::string Pyrox::DumpImage(const std::uint8_t* image, std::size_t size) {
    if (image == nullptr) size = 0;
    const bool hasHeader = ReadInt32(image, size, Header<"dwSignature">().offset) ==
                           static_cast<std::int32_t>(kSignature);
    // Without the header the image starts with the status block, and the request follows it.
    const std::uint64_t status = hasHeader ? StatusBlock().offset : 0;
    const std::uint64_t request = hasHeader ? RequestBlock().offset : StatusBlock().size;
    const std::uint64_t requestSize = RequestBlock().size;
    const std::int64_t room =
        static_cast<std::int64_t>(size) - static_cast<std::int64_t>(request + requestSize);

    // Assigned, not chosen by ?: with nullopt, which GCC 12 at -O3 takes for a read of an unset
    // value.
    std::optional<std::int32_t> headerRequestOffset;
    if (hasHeader) headerRequestOffset = ReadInt32(image, size, Header<"dwRequestOffset">().offset);
    const std::optional<std::int32_t> fixedRequestSize =
        ReadInt32(image, size, request + InRequest<"dwFixedSize">().offset);
    const std::optional<std::int32_t> instructionOffset =
        ReadInt32(image, size, request + InRequest<"dwInstructionOff">().offset);
    const std::optional<std::int32_t> count =
        ReadInt32(image, size, request + InRequest<"dwInstructionCount">().offset);
    const std::optional<std::int32_t> instructionSize =
        ReadInt32(image, size, request + InRequest<"dwInstructionSize">().offset);

    // As the controller tools count it: the instruction bytes twice.
    const std::int64_t total = std::int64_t{headerRequestOffset.value_or(0)} +
                               instructionOffset.value_or(0) +
                               2 * std::int64_t{count.value_or(0)} * instructionSize.value_or(0);

    std::string out;
    out += "Pyrox Header Request Offset: ";
    out += hasHeader ? Text(headerRequestOffset) + "\n" : std::string("N/A\n");
    out += "Pyrox Request Instruction Offset: " + Text(instructionOffset) + "\n";
    out += "Pyrox Request Instruction Count: " + Text(count) + "\n";
    out += "Pyrox Request Instruction Size: " + Text(instructionSize) + "\n";
    out += "Pyrox Total Size: " + std::to_string(total);
    out += "\nPyrox Header:\n";
    out += hasHeader ? Block(image, size, HeaderBlock().offset, HeaderBlock().size)
                     : std::string("N/A\n");
    out += "\nPyrox Status:\n" + Block(image, size, status, StatusBlock().size);
    out += "\nPyrox Request:\n" + Block(image, size, request, requestSize);

    if (room <= 0) return out;
    // room > 0 means the whole request, and with it the values above, is in the image.
    out += "\nPyrox Instructions:\n";
    const std::int64_t stride = instructionSize.value_or(0);
    const std::int64_t area = static_cast<std::int64_t>(request) + fixedRequestSize.value_or(0);
    std::int64_t left = room;
    for (std::int64_t i = 0; i < count.value_or(0); ++i) {
        const std::int64_t at = area + i * stride;
        // Records are 40 bytes; a stride below that or a record outside the image is as good as a
        // missing one.
        if (left < stride || stride < kInstructionSize || fixedRequestSize.value_or(0) < 0 ||
            at + kInstructionSize > static_cast<std::int64_t>(size)) {
            out += kTruncated;
            break;
        }
        const std::uint8_t kind = image[at];
        if (kind != kKindScsi && kind != kKindControl) continue;
        out += kind == kKindScsi ? "SCSI Instruction (" : "CTRL Instruction (";
        out += std::to_string(i + 1) + "/" + std::to_string(*count) + "):\n";
        out += FormatHexDump(image + at, kInstructionSize);
        left -= kInstructionSize;
    }
    return out;
}

void Pyrox::WriteDumpToDebugLog(const std::string& dump) {
    if (!Common::DebugLog::IsActive()) return;
    for (std::size_t at = 0; at < dump.size(); at += kLogPiece) {
        const std::string piece = dump.substr(at, kLogPiece);
        Common::DebugLog::Printf(Common::DebugLog::MaskAllButPacketDumps, "\n%s", piece.c_str());
    }
}
