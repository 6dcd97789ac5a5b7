/*
 * Checks an owning pointer whose copies duplicate the bytes, in two forms: one element, made by
 * default, and an array, made from a size in bytes. Copy, assignment and swap have to carry form
 * and size along with the data, because the form decides how the buffer is released.
 */
#include "COMMON/inc/CopyPtr.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// At 512 bytes, the 4096 used below is room for eight structures and 16 is less than one.
struct Structure512 {
    unsigned char bytes[512];
};

// True for a size of zero, so it proves nothing about the size; the tests check ByteSize for that.
bool AllBytesAre(const unsigned char* bytes, std::uint64_t size, unsigned char value) {
    return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

TEST(CopyPtrTest, OneElementIsZeroFilledAndCopiedDeeply) {
    Common::copy_ptr<Structure512> source;
    EXPECT_EQ(source.ByteSize(), 512u);
    EXPECT_FALSE(source.IsArray());
    EXPECT_EQ(source.Count(), 1u);
    EXPECT_TRUE(AllBytesAre(source.Bytes(), 512, 0));

    Common::copy_ptr<Structure512> copy(source);
    copy->bytes[7] = 0xAA;
    EXPECT_EQ(source->bytes[7], 0);
    EXPECT_NE(copy.Get(), source.Get());
}

TEST(CopyPtrTest, AssignmentTakesTheSourceForm) {
    Common::copy_ptr<Structure512> larger(4096);
    std::fill(larger.Bytes(), larger.Bytes() + 4096, 0x5A);
    Common::copy_ptr<Structure512> target;
    target = larger;
    EXPECT_TRUE(target.IsArray());
    EXPECT_EQ(target.ByteSize(), 4096u);
    EXPECT_TRUE(AllBytesAre(target.Bytes(), 4096, 0x5A));

    Common::copy_ptr<Structure512> element;
    element->bytes[0] = 1;
    target = element;  // the array is released as an array (ASan checks the pairing)
    EXPECT_FALSE(target.IsArray());
    EXPECT_EQ(target.ByteSize(), 512u);
    EXPECT_EQ(target->bytes[0], 1);

    Common::copy_ptr<unsigned char> bytes(3);
    bytes.Bytes()[1] = 9;
    // The address is kept to show that self-assignment leaves the buffer in place; releasing it
    // first would leave nothing to copy from.
    unsigned char* before = bytes.Get();
    bytes = bytes;
    EXPECT_EQ(bytes.Get(), before);
    EXPECT_EQ(bytes.ByteSize(), 3u);
    EXPECT_EQ(bytes.Bytes()[1], 9);
}

TEST(CopyPtrTest, SwapExchangesBuffersFormsAndSizes) {
    Common::copy_ptr<Structure512> element;
    element->bytes[3] = 7;
    Common::copy_ptr<Structure512> array(4096);
    array.Bytes()[4095] = 9;
    // Comparing addresses from before the swap shows that the buffers change owners and no bytes
    // are copied.
    const Structure512* elementData = element.Get();
    const Structure512* arrayData = array.Get();
    element.Swap(array);
    EXPECT_EQ(element.Get(), arrayData);
    EXPECT_TRUE(element.IsArray());
    EXPECT_EQ(element.ByteSize(), 4096u);
    EXPECT_EQ(element.Bytes()[4095], 9);
    EXPECT_EQ(array.Get(), elementData);
    EXPECT_FALSE(array.IsArray());
    EXPECT_EQ(array.ByteSize(), 512u);
    EXPECT_EQ(array->bytes[3], 7);
    // Each is released in the form it now has (ASan checks the pairing).
}

TEST(CopyPtrTest, ByteArraySmallerThanTheStructure) {
    // Copying this as a whole Structure512 would read 496 bytes past the buffer's end, so ByteSize
    // has to bound each access.
    Common::copy_ptr<Structure512> small(16);
    EXPECT_TRUE(AllBytesAre(small.Bytes(), 16, 0));
    Common::copy_ptr<Structure512> copy = small;  // copies only the 16 valid bytes
    EXPECT_EQ(copy.ByteSize(), 16u);
}

}  // namespace
