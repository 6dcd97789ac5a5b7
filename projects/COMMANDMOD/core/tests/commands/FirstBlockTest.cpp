#include "COMMANDMOD/core/src/bmic/LogicalDriveFirstBlock.h"

#include <gtest/gtest.h>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "CommandTestSupport.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

constexpr std::uint16_t kFirstBlockLd = 0x0102;

// A configuration whose dwSignature is stored as 78 56 34 12 and whose wBlockSize is blockSize.
Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> Config(std::uint16_t blockSize,
                                               std::uint32_t signature = 0x12345678) {
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config;
    Common::PutLe32({config.Bytes(), config.ByteSize()}, 0, signature);
    Common::PutLe16({config.Bytes(), config.ByteSize()}, 24, blockSize);
    return config;
}

Bytes Block(std::size_t size, std::uint8_t seed) {
    Bytes block(size);
    for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return block;
}

class FirstBlockTest : public cmdtest::CommandTest {
protected:
    ConcreteBMICDevice controller{cmdtest::Address("ctl"), 32, 128};
};

TEST_F(FirstBlockTest, StampWritesTheSignatureIntoAnEmptyField) {
    struct Row {
        const char* name;
        std::size_t size;
        bool flag;
        std::uint32_t blockCount;
    };
    const Row rows[] = {
        {"512-byte blocks", 512, false, 1},
        {"4096-byte blocks", 4096, false, 1},
        {"flag set: byte lengths", 512, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.bmic.clear();
        Bytes block = Block(row.size, 1);
        std::fill(block.begin() + 440, block.begin() + 444, 0);
        sys.Push(Answer::Data(block));
        if (row.size == 512)
            StampDiskSignature<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, row.flag,
                                                       Config(512));
        else
            StampDiskSignature<_READ_WRITE_BUFFER_4K>(controller, kFirstBlockLd, row.flag,
                                                      Config(4096));
        const auto calls = sys.Bmic();
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(0x20, calls[0].opcode);
        EXPECT_EQ(kDirectionIn, calls[0].direction);
        EXPECT_EQ(kFirstBlockLd, calls[0].unit);
        EXPECT_EQ(0u, calls[0].parameter);
        EXPECT_EQ(row.size, calls[0].length);
        EXPECT_EQ(row.blockCount, calls[0].blockCount);
        EXPECT_EQ(0x30, calls[1].opcode);
        EXPECT_EQ(kDirectionOut, calls[1].direction);
        EXPECT_EQ(kFirstBlockLd, calls[1].unit);
        EXPECT_EQ(row.size, calls[1].length);
        EXPECT_EQ(row.blockCount, calls[1].blockCount);
        Bytes expected = block;
        expected[440] = 0x12;
        expected[441] = 0x34;
        expected[442] = 0x56;
        expected[443] = 0x78;
        EXPECT_EQ(expected, calls[1].data);
    }
}

TEST_F(FirstBlockTest, NothingIsWrittenOverASignatureOrAfterAFailedRead) {
    struct Row {
        const char* name;
        Answer answer;
        std::size_t reads;
    };
    Bytes signed0 = Block(512, 3);
    signed0[440] = signed0[441] = signed0[442] = 0;
    signed0[443] = 0x01;
    const Row rows[] = {
        {"field already set", Answer::Data(signed0), 1},
        {"read rejected", Answer::Check(5, 0x24), 1},
        // No retries for the read, even for a unit attention.
        {"read answered with unit attention", Answer::Check(6, 0x29), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.bmic.clear();
        sys.script.clear();
        sys.Push(row.answer);
        StampDiskSignature<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, false, Config(512));
        EXPECT_EQ(row.reads, sys.Bmic().size());
        ClearFirstBlock<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd,
                                                Config(512));  // default answer: all zero, succeeds
        EXPECT_EQ(row.reads + 2, sys.Bmic().size());
    }
}

TEST_F(FirstBlockTest, AZeroSignatureLeavesTheFieldZero) {
    Bytes block = Block(512, 9);
    std::fill(block.begin() + 440, block.begin() + 444, 0);
    sys.Push(Answer::Data(block));
    StampDiskSignature<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, false, Config(512, 0));
    ASSERT_EQ(2u, sys.Bmic().size());
    EXPECT_EQ(block, sys.Bmic()[1].data);
}

TEST_F(FirstBlockTest, ClearZeroesTheWholeBlock) {
    for (std::size_t size : {std::size_t{512}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        sys.bmic.clear();
        sys.Push(Answer::Data(Block(size, 5)));
        if (size == 512)
            ClearFirstBlock<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, Config(512));
        else
            ClearFirstBlock<_READ_WRITE_BUFFER_4K>(controller, kFirstBlockLd, Config(4096));
        const auto calls = sys.Bmic();
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(1u, calls[0].blockCount);
        EXPECT_EQ(1u, calls[1].blockCount);
        EXPECT_EQ(Bytes(size, 0), calls[1].data);
    }
    // A block size past the buffer zeroes the buffer, no more.
    sys.bmic.clear();
    sys.Push(Answer::Data(Block(512, 5)));
    ClearFirstBlock<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, Config(4096));
    EXPECT_EQ(Bytes(512, 0), sys.Bmic().at(1).data);
}

TEST_F(FirstBlockTest, TheReadBypassesAStaleCachedBlock) {
    const std::string path = cmdtest::Address("ctl");
    EnableCacheFor(path);
    // An earlier ordinary read of block 0 left a copy in the cache ...
    Bytes stale = Block(512, 7);
    std::fill(stale.begin() + 440, stale.begin() + 444, 0);
    sys.Push(Answer::Data(stale));
    SenseLogicalDriveCommand<ReadLogicalDriveTrait<_READ_WRITE_BUFFER_512>> earlier(kFirstBlockLd,
                                                                                    1);
    ASSERT_TRUE(earlier.Execute(controller));
    ASSERT_TRUE(CommandCache::HasEntries(path));
    // ... and the drive's block has changed since.
    Bytes fresh = Block(512, 8);
    std::fill(fresh.begin() + 440, fresh.begin() + 444, 0);
    sys.Push(Answer::Data(fresh));
    StampDiskSignature<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, false, Config(512));
    const auto calls = sys.Bmic();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0x20, calls[1].opcode);
    Bytes expected = fresh;
    expected[440] = 0x12;
    expected[441] = 0x34;
    expected[442] = 0x56;
    expected[443] = 0x78;
    EXPECT_EQ(expected, calls[2].data);
}

TEST_F(FirstBlockTest, AWriteCarriesOneBlockEvenAfterALargerReadOnTheController) {
    // A 4096-byte drive read first makes the controller remember 4096 bytes for opcode 20h.
    sys.Push(Answer::Data(Block(4096, 1)));
    ClearFirstBlock<_READ_WRITE_BUFFER_4K>(controller, 7, Config(4096));
    sys.bmic.clear();
    Bytes block = Block(512, 2);
    std::fill(block.begin() + 440, block.begin() + 444, 0);
    sys.Push(Answer::Data(block));
    StampDiskSignature<_READ_WRITE_BUFFER_512>(controller, kFirstBlockLd, false, Config(512));
    const auto calls = sys.Bmic();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(512u, calls[1].length);
    EXPECT_EQ(0x12, calls[1].data.at(440));
}

}  // namespace
