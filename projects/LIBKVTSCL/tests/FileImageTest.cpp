// The file image with its segment unpacking, and the shared routines of the command handlers.

#include "LIBKVTSCL/src/core/FileImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "LIBKVTSCL/src/core/SharedRoutines.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using namespace KVTSCL_PRIVATE;
using Bytes = std::vector<std::uint8_t>;

class FileImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvt-image-XXXXXX";
        folder_ = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // An image of `size` bytes whose header counts `count` segments and gives `total`; the
    // segments (start, length) fill the table's first entries; bytes from 100 on count up.
    static Bytes Image(std::size_t size, std::uint32_t total, std::uint32_t count,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& segments) {
        Bytes bytes(size, 0);
        for (std::size_t i = 100; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
        Common::PutLe32(bytes, 56, total);
        Common::PutLe32(bytes, 68, count);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            Common::PutLe32(bytes, 76 + 20 * i + 4, segments[i].first);
            Common::PutLe32(bytes, 76 + 20 * i + 8, segments[i].second);
        }
        return bytes;
    }

    std::string folder_;
};

TEST_F(FileImageTest, SegmentsUnpackInTableOrder) {
    const Bytes bytes = Image(200, 200, 2, {{150, 10}, {110, 20}});
    FileImage image(Write("fw.bin", bytes));
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.ByteCount(), 200u);
    EXPECT_EQ(image.Bytes()[200], 0);  // the content is followed by a zero byte
    EXPECT_TRUE(image.IsSegmented());
    ASSERT_TRUE(image.UnpackSegments());
    Bytes expected(bytes.begin() + 150, bytes.begin() + 160);
    expected.insert(expected.end(), bytes.begin() + 110, bytes.begin() + 130);
    EXPECT_EQ(Bytes(image.Bytes(), image.Bytes() + image.ByteCount()), expected);

    // Read in two steps, the segments go straight into place.
    FileImage read = FileImage::Open(Write("fw.bin", bytes));
    ASSERT_TRUE(read.ReadLayout());
    EXPECT_EQ(read.ImageSize(), 30u);
    ASSERT_TRUE(read.ReadImage());
    EXPECT_EQ(Bytes(read.Bytes(), read.Bytes() + read.ByteCount()), expected);
    EXPECT_EQ(read.Bytes()[30], 0);
}

// Open measures the file and reads nothing; ReadLayout the header; ReadImage the image once,
// the holes of a sparse file as zeros. A file whose size changed after it was measured gives no
// image.
TEST_F(FileImageTest, TheFileIsMeasuredBeforeItIsRead) {
    const std::string path = folder_ + "/sparse.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "head";
        out.seekp((8 << 20) - 4);
        out << "tail";
    }
    FileImage image = FileImage::Open(path);
    EXPECT_EQ(image.GetOpening(), FileImage::Opening::Opened);
    EXPECT_EQ(image.FileSize(), 8u << 20);
    EXPECT_EQ(image.Bytes(), nullptr);
    ASSERT_TRUE(image.ReadLayout());
    EXPECT_EQ(image.ImageSize(), 8u << 20);
    ASSERT_TRUE(image.ReadImage());
    const std::uint8_t* bytes = image.Bytes();
    EXPECT_EQ(std::string(bytes, bytes + 4), "head");
    EXPECT_EQ(std::string(bytes + (8 << 20) - 4, bytes + (8 << 20)), "tail");
    EXPECT_EQ(std::count(bytes + 4, bytes + (8 << 20) - 4, 0), (8 << 20) - 8);

    FileImage grown = FileImage::Open(path);
    ASSERT_TRUE(grown.ReadLayout());
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
    EXPECT_FALSE(grown.ReadImage());
    EXPECT_FALSE(grown.IsValid());

    EXPECT_EQ(FileImage::Open(folder_ + "/missing").GetOpening(), FileImage::Opening::OpenFailed);
    EXPECT_EQ(FileImage::Open(folder_).GetOpening(), FileImage::Opening::NotRegular);
    EXPECT_EQ(FileImage::Open(Write("empty", {})).GetOpening(), FileImage::Opening::Empty);
}

// A table that names bytes outside the image, or the same bytes twice, is not unpacked; read in
// two steps the file is refused whole (Layout) while the size it would unpack to is known. A
// file with no table inside it, or whose segments hold no byte, is its own image.
TEST_F(FileImageTest, ATableOutsideTheImageOrNamingBytesTwiceIsRefused) {
    using Layout = FileImage::Layout;
    struct Case {
        const char* what;
        Bytes bytes;
        Layout layout;
        std::uint64_t unpacksTo;
    };
    const Case cases[] = {
        {"a segment ends a byte past the total size", Image(200, 200, 2, {{150, 10}, {181, 20}}),
         Layout::SegmentsOutside, 30},
        {"start + length wraps in 32 bits", Image(200, 200, 1, {{0xFFFFFFF0u, 0x20}}),
         Layout::SegmentsOutside, 0x20},
        {"two segments share a byte", Image(200, 200, 2, {{150, 10}, {140, 11}}),
         Layout::SegmentsOverlap, 21},
        {"one segment named three times", Image(200, 200, 3, {{100, 50}, {100, 50}, {100, 50}}),
         Layout::SegmentsOverlap, 150},
        {"a segment ends past the bytes read", Image(200, 1000, 1, {{150, 100}}), Layout::Whole,
         200},
        {"60 bytes counting 0x0CCCCCCD segments", Image(60, 60, 0x0CCCCCCDu, {}), Layout::Whole,
         60},
        {"a table past the end", Image(200, 200, 7, {{150, 10}}), Layout::Whole, 200},
        {"no segments", Image(200, 200, 0, {}), Layout::Whole, 200},
        {"segments of no bytes", Image(200, 200, 2, {{150, 0}, {150, 0}}), Layout::Whole, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileImage image(Write("fw.bin", c.bytes));
        ASSERT_TRUE(image.IsValid());
        EXPECT_FALSE(image.UnpackSegments());
        EXPECT_EQ(Bytes(image.Bytes(), image.Bytes() + image.ByteCount()), c.bytes);
        FileImage read = FileImage::Open(Write("fw.bin", c.bytes));
        ASSERT_TRUE(read.ReadLayout());
        EXPECT_EQ(read.GetLayout(), c.layout);
        EXPECT_EQ(read.ImageSize(), c.unpacksTo);
        EXPECT_EQ(read.ReadImage(), c.layout == Layout::Whole);
        if (c.layout == Layout::Whole)
            EXPECT_EQ(Bytes(read.Bytes(), read.Bytes() + read.ByteCount()), c.bytes);
        else
            EXPECT_EQ(read.Bytes(), nullptr);
    }
    // Segments that touch without sharing a byte are the image.
    FileImage touching =
        FileImage::Open(Write("fw.bin", Image(200, 200, 2, {{150, 10}, {140, 10}})));
    ASSERT_TRUE(touching.ReadLayout());
    EXPECT_EQ(touching.GetLayout(), Layout::Segments);
    EXPECT_TRUE(touching.ReadImage());
    // Segmented means: longer than the header, @56 its length, the table inside.
    EXPECT_FALSE(FileImage(Write("a", Image(200, 199, 1, {}))).IsSegmented());
    EXPECT_FALSE(FileImage(Write("b", Image(200, 200, 7, {}))).IsSegmented());
    EXPECT_FALSE(FileImage(Write("c", Image(76, 76, 0, {}))).IsSegmented());
}

// The header words a segmented image keeps: read before unpacking, and never from beyond the
// bytes read (an image of 80 bytes has no word at 92); an image that is not segmented has none.
TEST_F(FileImageTest, TheHeaderWordsComeFromInsideTheImage) {
    Bytes bytes = Image(200, 200, 1, {{150, 10}});
    for (const std::size_t at : {40, 44, 48, 52, 92})
        Common::PutLe32(bytes, at, static_cast<std::uint32_t>(1000 + at));
    FileImage image(Write("fw.bin", bytes));
    ASSERT_TRUE(image.UnpackSegments());
    for (const std::size_t at : {40, 44, 48, 52, 92})
        EXPECT_EQ(image.HeaderWord(at), std::optional<std::uint32_t>(1000 + at)) << at;
    EXPECT_FALSE(image.HeaderWord(56).has_value());

    const FileImage shortImage(Write("short.bin", Image(80, 80, 0, {})));
    ASSERT_TRUE(shortImage.IsSegmented());
    EXPECT_TRUE(shortImage.HeaderWord(52).has_value());
    EXPECT_FALSE(shortImage.HeaderWord(92).has_value());
    EXPECT_FALSE(FileImage(Write("plain.bin", Image(200, 199, 1, {}))).HeaderWord(40).has_value());
}

TEST_F(FileImageTest, OnlyARegularFileWithBytesIsValid) {
    EXPECT_FALSE(FileImage(Write("empty", {})).IsValid());
    EXPECT_EQ(FileImage(Write("empty", {})).ByteCount(), 0u);
    EXPECT_FALSE(FileImage(folder_ + "/missing").IsValid());
    EXPECT_FALSE(FileImage(folder_).IsValid());
    EXPECT_FALSE(FileImage("").IsValid());
    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FileImage fromFifo(fifo);  // returns at once: nobody writes to it
    EXPECT_FALSE(fromFifo.IsValid());
    EXPECT_FALSE(fromFifo.UnpackSegments());
    EXPECT_TRUE(FileImage(Write("one", {7})).IsValid());
}

TEST(SharedRoutines, TextsAndTheCacheRatioQuestion) {
    std::string text = "banana";
    ReplaceAll(text, "a", "aa");  // the replacement holds the searched text: it still ends
    EXPECT_EQ(text, "baanaanaa");
    text = " a b  c ";
    ReplaceAll(text, " ", "");
    EXPECT_EQ(text, "abc");

    const std::vector<std::string> texts{"a", "b", "c"};
    EXPECT_EQ(JoinStrings(texts.begin(), texts.end(), ", "), "a, b, c");
    EXPECT_EQ(JoinStrings(texts.begin(), texts.begin(), ", "), "");
    EXPECT_EQ(SplitAtWhiteSpace(" a").Std(), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(SplitAtWhiteSpace("a\r\n b ").Std(), (std::vector<std::string>{"a", "b"}));

    struct Case {
        const char* ratio;  // nullptr: no ratio
        const char* maximum;
        bool above;
        const char* offer;
    };
    const Case cases[] = {
        {"ATTR_VALUE_CACHE_RATIO_25_75", "50", true, "50% read / 50% write"},
        {"ATTR_VALUE_CACHE_RATIO_50_50", "25", true, "75% read / 25% write"},
        {"ATTR_VALUE_CACHE_RATIO_90_10", "25", false, "75% read / 25% write"},
        {nullptr, "25", false, "75% read / 25% write"},
        {"ATTR_VALUE_CACHE_RATIO_25_75", nullptr, false, "0% read / 0% write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ratio ? c.ratio : "-") + " " + (c.maximum ? c.maximum : "-"));
        const Common::shared_ptr<Core::Device> controller = kvt_test::NewPlainDevice();
        if (c.ratio)
            controller->SetAttribute("ATTR_NAME_CACHE_RATIO", Core::AttributeValue(c.ratio));
        if (c.maximum)
            controller->SetAttribute("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT",
                                     Core::AttributeValue(c.maximum));
        EXPECT_EQ(IsCacheWriteRatioAboveMax(controller), c.above);
        const std::string prompt = BuildCacheRatioPrompt(controller);
        EXPECT_NE(prompt.find("adjusted to " + std::string(c.offer) + ". Continue? (y/n)"),
                  std::string::npos)
            << prompt;
    }
}

// An operation whose capability offers a certificate-slot argument of 1 to 7, or none.
class SlotOperation : public Core::DeviceOperation {
public:
    explicit SlotOperation(bool hasSlot) : DeviceOperation(ACTION_ABSOLUTE), hasSlot_(hasSlot) {}
    const char* GetName() const override { return "OPERATION_WRITE_SPDM_PLANTED"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device>) override {
        Common::shared_ptr<Core::Capability> root(new Core::Capability());
        Common::shared_ptr<Core::Capability> other(new Core::Capability());
        other->SetAttribute("ATTR_NAME_ATTRIBUTE_NAME", Core::AttributeValue("ATTR_NAME_RAID"));
        other->SetAttribute("ATTR_NAME_MAXIMUM_VALUE", Core::AttributeValue("99"));
        root->ReceiveCapability(other);
        if (hasSlot_) {
            Common::shared_ptr<Core::Capability> slot(new Core::Capability());
            slot->SetAttribute("ATTR_NAME_ATTRIBUTE_NAME", Core::AttributeValue("ATTR_NAME_SLOT"));
            slot->SetAttribute("ATTR_NAME_MINIMUM_VALUE", Core::AttributeValue("1"));
            slot->SetAttribute("ATTR_NAME_MAXIMUM_VALUE", Core::AttributeValue("7"));
            root->ReceiveCapability(slot);
        }
        return root;
    }

private:
    bool hasSlot_;
};

TEST(SharedRoutines, TheSlotArgumentsRangeComesFromTheCapability) {
    const Common::shared_ptr<Core::Device> controller = kvt_test::NewPlainDevice();
    std::uint32_t minimum = 100;
    std::uint32_t maximum = 200;
    GetSlotArgumentRange(Common::shared_ptr<Core::DeviceOperation>(new SlotOperation(false)),
                         controller, minimum, maximum);
    EXPECT_EQ(minimum, 100u);
    EXPECT_EQ(maximum, 200u);
    GetSlotArgumentRange(Common::shared_ptr<Core::DeviceOperation>(new SlotOperation(true)),
                         controller, minimum, maximum);
    EXPECT_EQ(minimum, 1u);
    EXPECT_EQ(maximum, 7u);
}

}  // namespace
