// The SPDM reads and writes over a simulated controller: the parameters each command carries, what
// the reads publish on the controller, the chain written whole or not at all, the import and the
// invalidation with their slot and file checks, and the filters' slot scans.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/spdm/SpdmOperations.h"
#include "CONFIGMOD/operations/src/spdm/SpdmSupport.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Filter.h"
#include "sim/src/Faults.h"

namespace {

using namespace Operations::Spdm;

// A controller without enclosures or drives. The SPDM state is not part of the configuration; the
// tests put it into the simulated controller after the start.
constexpr char kSpdmConfig[] = R"({"controllers": [{
  "id": "ctl", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0SPDM001", "firmware": "4.00",
  "pci": {"vendor": "0xC1A0", "device": "0x0501"}}]})";

// Byte i is seed + 13 * i, cut to eight bits: Blob(20, 0xA0) begins A0, AD, BA. As 13 is odd, the
// values repeat only after 256 bytes, so lost or shifted bytes show up in a comparison, and two
// seeds differ at every position.
std::vector<std::uint8_t> Blob(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return bytes;
}

// A file that cannot be opened gives an empty vector, the same as an empty file. A test that needs
// to know whether a file exists has to ask stat instead.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content; no bytes leave an empty file. The stream closes on return, so an
// operation started afterwards reads everything.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Starts each test with a controller that has SPDM slots in different states, a scratch directory
// and a log mark. Tests send requests through Run and read back the commands through Sent or the
// published attributes through Attr.
class SpdmOperations : public configtest::ControllerOnMachine {
protected:
    void SetUp() override {
        Start(kSpdmConfig, 32, 128);
        // The import's filter turns down a controller whose status is not OK before it looks at
        // the slots, so the status is set here for the filter tests.
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        for (const char* support :
             {ATTR_NAME_SPDM_GET_CONTROLLER_INFO_SUPPORTED, ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED,
              ATTR_NAME_SPDM_GET_CERT_CHAIN_SUPPORTED,
              ATTR_NAME_SPDM_GET_AUTHORITY_KEY_ID_SUPPORTED,
              ATTR_NAME_SPDM_SET_SECURITY_CERT_SUPPORTED,
              ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_SUPPORTED})
            SetSupport(support, true);
        // The first value of a slot is its status, the second its chain. Status 0 is valid, 1
        // available, 2 neither. Slot 3 holds a chain of the greatest length used, 32764 bytes, and
        // slot 4 is valid with no chain. Slots 1, 2, 6 and 7 keep the simulator's default, which
        // the slot read reports as available.
        OnController("ctl", [](sim::Controller& c) {
            c.spdm.emplace();
            c.spdm->authorityKeyId = Blob(20, 0xA0);
            c.spdm->slots[0] = {0, Blob(100, 1)};
            c.spdm->slots[3] = {0, Blob(32764, 7)};
            c.spdm->slots[4] = {0, {}};
            c.spdm->slots[5] = {2, {}};
        });
        // The process id in the name keeps test processes running side by side out of each other's
        // files.
        dir_ = ::testing::TempDir() + "spdm-" + std::to_string(::getpid());
        ::mkdir(dir_.c_str(), 0700);
        // Set last, so that commands sent while the controller was started and prepared do not
        // appear in Sent.
        mark_ = machine_->Log().Mark();
    }
    void TearDown() override {
        std::system(("rm -rf '" + dir_ + "'").c_str());
        configtest::ControllerOnMachine::TearDown();
    }
    // Skips the ten characters of ATTR_NAME_ and builds the value from the rest: ATTR_NAME_X
    // becomes ATTR_VALUE_X_TRUE or ATTR_VALUE_X_FALSE. The name must therefore begin with that
    // prefix.
    void SetSupport(const char* name, bool on) {
        controller_->SetAttributeFromString(
            name, "ATTR_VALUE_" + std::string(name + 10) + (on ? "_TRUE" : "_FALSE"));
    }
    // Sets the arguments on the operation and calls its visit directly, not through the
    // controller's PerformOperation. The tests create a new operation for each request, so no
    // argument is carried over from an earlier one.
    template <class Op>
    Core::OperationReturn Run(Op& op,
                              std::initializer_list<std::pair<const char*, std::string>> args) {
        for (const auto& [name, value] : args)
            op.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                            Core::AttributeValue(value));
        return op.visit(Controller());
    }
    // (parameter, write) of each EBh command since the mark.
    std::vector<std::pair<std::uint32_t, bool>> Sent() const {
        // Reads and writes are listed together in log order, so an expected list also fixes the
        // sequence of the commands.
        std::vector<std::pair<std::uint32_t, bool>> out;
        for (const sim::CommandRecord& r : machine_->Log().BmicSince(0xEB, mark_))
            out.emplace_back(r.bmicParameter, r.bmicWrite);
        return out;
    }
    std::string Attr(const std::string& name) { return controller_->GetAttributeString(name); }

    std::string dir_;
    std::uint64_t mark_ = 0;
};

// The top byte of the parameter is the sub-command, the next one the slot, and the low 16 bits
// stay zero: the chain of slot 3 is 0x02030000. Reads and writes number their sub-commands
// separately, so 01 is slot info as a read and invalidate as a write, and the flag has to be
// compared too. Six runs give exactly six commands, so no operation asks about the slot first.
TEST_F(SpdmOperations, EachCommandCarriesItsSubCommandAndSlot) {
    Operations::ReadSPDMControllerInfo info;
    Operations::ReadSPDMSlotInfo slot;
    Operations::ReadSPDMSlotCertificateChain chain;
    Operations::ReadSPDMAuthorityKeyID key;
    Operations::WriteSPDMImportSecurityCertificate import;
    Operations::WriteSPDMInvalidateSlot invalidate;
    const std::string file = dir_ + "/cert.bin";
    WriteFile(file, Blob(64, 3));
    ASSERT_TRUE(Run(info, {}).IsSuccess());
    ASSERT_TRUE(Run(slot, {{ATTR_NAME_SLOT, "5"}}).IsSuccess());
    ASSERT_TRUE(
        Run(chain, {{ATTR_NAME_SLOT, "3"}, {ATTR_NAME_FILE_NAME, dir_ + "/out.bin"}}).IsSuccess());
    ASSERT_TRUE(Run(key, {}).IsSuccess());
    ASSERT_TRUE(Run(import, {{ATTR_NAME_SLOT, "1"}, {ATTR_NAME_FILE_NAME, file}}).IsSuccess());
    ASSERT_TRUE(Run(invalidate, {{ATTR_NAME_SLOT, "7"}}).IsSuccess());
    const std::vector<std::pair<std::uint32_t, bool>> expected = {
        {0x00000000, false}, {0x01050000, false}, {0x02030000, false},
        {0x03000000, false}, {0x00010000, true},  {0x01070000, true}};
    EXPECT_EQ(expected, Sent());
}

TEST_F(SpdmOperations, TheReadsPublishOnTheController) {
    // 0x27 sets bits 0, 1, 2 and 5, one for each of the four names expected. 0x18 sets bits 3 and
    // 4 together, a combination for which none of the three measurement names may appear; with
    // both clear, the NOT_SUPPORTED name is published.
    const struct {
        std::uint32_t flags;
        std::vector<const char*> present, absent;
    } cases[] = {
        {0x00,
         {"ATTR_NAME_SPDM_MEAS_CAPS_NOT_SUPPORTED",
          "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_NOT_SUPPORTED"},
         {"ATTR_NAME_SPDM_CACHE_CAPS", "ATTR_NAME_SPDM_CERT_CAPS", "ATTR_NAME_SPDM_CHALLENGE_CAPS",
          "ATTR_NAME_SPDM_MEAS_FRESH_CAPS", "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_NO_SIG",
          "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG",
          "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_SINGLE_KEY_SUPPORTED",
          "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_MULT_KEYS_SUPPORTED"}},
        {0x18,
         {},
         {"ATTR_NAME_SPDM_MEAS_CAPS_NOT_SUPPORTED",
          "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_NO_SIG",
          "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG"}},
        {0x27,
         {"ATTR_NAME_SPDM_CACHE_CAPS", "ATTR_NAME_SPDM_CERT_CAPS", "ATTR_NAME_SPDM_CHALLENGE_CAPS",
          "ATTR_NAME_SPDM_MEAS_FRESH_CAPS"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Starting again gives each case a controller without the attributes published by the case
        // before. The checks for absent names depend on that.
        Start(kSpdmConfig, 32, 128);
        SetSupport(ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED, true);
        OnController("ctl", [&](sim::Controller& ctl) {
            // The configuration brings no SPDM state, so it has to be created before its fields
            // are set.
            ctl.spdm.emplace();
            ctl.spdm->flags = c.flags;
            ctl.spdm->version = 0x10;
            // Bit 31 is set on purpose in the expected text: 0x80000001 must come out as
            // 2147483649, where a signed 32-bit conversion would give a negative number.
            ctl.spdm->hashAlgorithms = 0x80000001;
        });
        Operations::ReadSPDMControllerInfo info;
        ASSERT_TRUE(Run(info, {}).IsSuccess());
        EXPECT_EQ("16", Attr("ATTR_NAME_SPDM_VERSION"));
        EXPECT_EQ("2147483649", Attr("ATTR_VALUE_SPDM_HASH_ALGORITHM_BIT_MASK"));
        for (const char* name : c.present)
            EXPECT_EQ("ATTR_VALUE_" + std::string(name + 10) + "_TRUE", Attr(name)) << name;
        for (const char* name : c.absent) EXPECT_FALSE(controller_->HasAttribute(name)) << name;
    }

    // Continues on the controller of the last case, so the SPDM state already exists and needs no
    // new emplace.
    OnController("ctl", [](sim::Controller& ctl) {
        ctl.spdm->authorityKeyId = Blob(20, 0xA0);
        ctl.spdm->slots[5].status = 2;
    });
    Operations::ReadSPDMAuthorityKeyID key;
    ASSERT_TRUE(Run(key, {}).IsSuccess());
    const std::vector<std::uint8_t> id = Blob(20, 0xA0);
    EXPECT_EQ(simtest::HexOf(id.data(), id.size()), Attr(ATTR_NAME_SPDM_AUTHORITY_KEY_ID));
    // Two hex digits for each of the 20 bytes, with no separators.
    EXPECT_EQ(40u, Attr(ATTR_NAME_SPDM_AUTHORITY_KEY_ID).size());

    Operations::ReadSPDMSlotInfo slot;
    ASSERT_TRUE(Run(slot, {{ATTR_NAME_SLOT, "5"}}).IsSuccess());
    // Status 2 is neither valid nor available, so both attributes are published as FALSE. Slot 2
    // below was never touched and reports itself available.
    EXPECT_EQ("ATTR_VALUE_SPDM_SLOT_5_VALID_FALSE", Attr("ATTR_NAME_SPDM_SLOT_5_VALID"));
    EXPECT_EQ("ATTR_VALUE_SPDM_SLOT_5_AVAILABLE_FALSE", Attr("ATTR_NAME_SPDM_SLOT_5_AVAILABLE"));
    Operations::ReadSPDMSlotInfo other;
    ASSERT_TRUE(Run(other, {{ATTR_NAME_SLOT, "2"}}).IsSuccess());
    EXPECT_EQ("ATTR_VALUE_SPDM_SLOT_2_AVAILABLE_TRUE", Attr("ATTR_NAME_SPDM_SLOT_2_AVAILABLE"));
    Operations::ReadSPDMSlotInfo eight;
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, Run(eight, {{ATTR_NAME_SLOT, "264"}}).GetStatus())
        << "264 wraps to 8";
}

// Covers the longest chain, then three kinds of failing read. The output file may be touched only
// once the reply has proved usable.
TEST_F(SpdmOperations, TheChainIsWrittenWholeOrNotAtAll) {
    Operations::ReadSPDMSlotCertificateChain read;
    const std::string out = dir_ + "/chain.bin";
    ASSERT_TRUE(Run(read, {{ATTR_NAME_SLOT, "3"}, {ATTR_NAME_FILE_NAME, out}}).IsSuccess());
    EXPECT_EQ(Blob(32764, 7), FileBytes(out));

    // An empty chain, and a length past the chain field: failure, the file as it was.
    WriteFile(out, {'o', 'l', 'd'});
    // Slot 4 counts as valid but has no bytes, so the failure comes from the chain's length and
    // not from the slot's status.
    Operations::ReadSPDMSlotCertificateChain empty;
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Run(empty, {{ATTR_NAME_SLOT, "4"}, {ATTR_NAME_FILE_NAME, out}}).GetStatus());
    // Only the length in the reply is changed. Slot 3 still holds its good chain, so a failure
    // here can come from nothing but 40000 being more than the 32764 bytes a chain may have.
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("SPDM_GET_CERT_CHAIN", "dwLength", 40000);
    });
    Operations::ReadSPDMSlotCertificateChain tooLong;
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Run(tooLong, {{ATTR_NAME_SLOT, "3"}, {ATTR_NAME_FILE_NAME, out}}).GetStatus());
    // Checked after both failures: opening the output with truncation before the reply was judged
    // would have lost the old content.
    EXPECT_EQ((std::vector<std::uint8_t>{'o', 'l', 'd'}), FileBytes(out));
    const std::string fresh = dir_ + "/never.bin";
    Operations::ReadSPDMSlotCertificateChain none;
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Run(none, {{ATTR_NAME_SLOT, "4"}, {ATTR_NAME_FILE_NAME, fresh}}).GetStatus());
    struct stat info {};
    // Asks stat, because reading the file back would show no bytes whether it is absent or empty.
    EXPECT_NE(0, ::stat(fresh.c_str(), &info)) << "no file left";

    // A failed chain read: a plain failure.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xEB, 0x02030000));
    // The fault rejects exactly the chain read of slot 3, by sub-command and slot.
    Operations::ReadSPDMSlotCertificateChain refused;
    const Core::OperationReturn r =
        Run(refused, {{ATTR_NAME_SLOT, "3"}, {ATTR_NAME_FILE_NAME, out}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, r.GetStatus());
    // The result carries the failure status without the SCSI status of the rejected command.
    EXPECT_FALSE(r.HasAttribute("ATTR_NAME_SCSI_STATUS"));
}

// Follows slot 1 through its cycle: available by default, valid after the import, available again
// after the invalidation. The chain has the greatest length accepted, 32764 bytes; one byte more
// is refused in RefusedSlotsAndFilesSendNothing.
TEST_F(SpdmOperations, AnImportedChainMakesItsSlotValid) {
    const std::string file = dir_ + "/cert.bin";
    WriteFile(file, Blob(32764, 9));
    Operations::WriteSPDMImportSecurityCertificate import;
    ASSERT_TRUE(Run(import, {{ATTR_NAME_SLOT, "1"}, {ATTR_NAME_FILE_NAME, file}}).IsSuccess());
    // Compares the chain inside the simulated controller, so bytes lost or changed on the way are
    // noticed even though the command succeeded.
    machine_->Inspect([](const sim::Hardware& hw) {
        EXPECT_EQ(Blob(32764, 9), hw.controllers[0]->spdm->slots[1].chain);
    });
    Operations::ReadSPDMSlotInfo slot;
    ASSERT_TRUE(Run(slot, {{ATTR_NAME_SLOT, "1"}}).IsSuccess());
    EXPECT_EQ("ATTR_VALUE_SPDM_SLOT_1_VALID_TRUE", Attr("ATTR_NAME_SPDM_SLOT_1_VALID"));

    Operations::WriteSPDMInvalidateSlot invalidate;
    ASSERT_TRUE(Run(invalidate, {{ATTR_NAME_SLOT, "1"}}).IsSuccess());
    // Asks the controller again, because the attributes published by the first slot read describe
    // the state before the invalidation.
    Operations::ReadSPDMSlotInfo again;
    ASSERT_TRUE(Run(again, {{ATTR_NAME_SLOT, "1"}}).IsSuccess());
    EXPECT_EQ("ATTR_VALUE_SPDM_SLOT_1_AVAILABLE_TRUE", Attr("ATTR_NAME_SPDM_SLOT_1_AVAILABLE"));
}

TEST_F(SpdmOperations, RefusedSlotsAndFilesSendNothing) {
    const std::string big = dir_ + "/big.bin", empty = dir_ + "/empty.bin", fifo = dir_ + "/fifo";
    // One byte past the greatest length.
    WriteFile(big, Blob(32765, 1));
    WriteFile(empty, {});
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The operation has to turn the path down without waiting on it, or the test would hang.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    WriteFile(dir_ + "/ok.bin", Blob(10, 1));
    // 257 and -255 both become 1 when cut to one byte, and slot 1 is a usable slot, so the range
    // must be checked on the full number. The slot cases of the import use a good file, leaving
    // the slot as the sole reason. A wrong slot or path is an invalid argument and names it; a
    // file of unusable size is a plain failure that names none.
    const struct {
        const char* name;
        bool import;
        const char* slot;
        std::string file;
        const char* status;
        const char* argument;
    } cases[] = {
        {"import slot 0", true, "0", dir_ + "/ok.bin", ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SLOT},
        {"import slot 257", true, "257", dir_ + "/ok.bin", ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SLOT},
        {"invalidate slot 8", false, "8", "", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SLOT},
        {"invalidate slot -255", false, "-255", "", ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SLOT},
        {"import 32765 bytes", true, "1", big, ATTR_VALUE_STATUS_FAILURE, ""},
        {"import an empty file", true, "1", empty, ATTR_VALUE_STATUS_FAILURE, ""},
        {"import a FIFO", true, "1", fifo, ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_FILE_NAME},
        {"import no file", true, "1", dir_ + "/none", ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_FILE_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::OperationReturn r;
        if (c.import) {
            Operations::WriteSPDMImportSecurityCertificate import;
            r = Run(import, {{ATTR_NAME_SLOT, c.slot}, {ATTR_NAME_FILE_NAME, c.file}});
        } else {
            Operations::WriteSPDMInvalidateSlot invalidate;
            r = Run(invalidate, {{ATTR_NAME_SLOT, c.slot}});
        }
        EXPECT_EQ(c.status, r.GetStatus());
        EXPECT_EQ(c.argument, r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    // Checked once for all cases against the mark from SetUp: refusals have to happen before any
    // command goes out, for the reads as well as the writes.
    EXPECT_TRUE(Sent().empty());
}

// With the slots from SetUp, slot 1 is free for an import and slot 3 can be invalidated, so both
// start out available. The steps then change the slots, the support flag and the status in turn.
TEST_F(SpdmOperations, FiltersScanTheSlots) {
    Operations::WriteSPDMImportSecurityCertificate import;
    Operations::WriteSPDMInvalidateSlot invalidate;
    Operations::ReadSPDMSlotCertificateChain chain;
    EXPECT_EQ("available", configtest::Reason(import.pFilterImpl()->Apply(controller_)));
    EXPECT_EQ("available", configtest::Reason(invalidate.pFilterImpl()->Apply(controller_)));

    // Only slot 0 available: nothing to import into; slot 0 valid only: nothing to invalidate.
    OnController("ctl", [](sim::Controller& c) {
        // Slot 0 does not count as a place to import into, and no slot is valid any more, so the
        // chain read has nothing to offer either.
        for (auto& s : c.spdm->slots) s.status = 2;
        c.spdm->slots[0].status = 1;
    });
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(import.pFilterImpl()->Apply(controller_)));
    // The capability agrees with the filter: an import that does not apply has an empty page.
    EXPECT_EQ(0u, import.GetCapability(controller_)->ChildCount());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(chain.pFilterImpl()->Apply(controller_)));
    OnController("ctl", [](sim::Controller& c) { c.spdm->slots[0].status = 0; });
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(invalidate.pFilterImpl()->Apply(controller_)));

    // The slots alone would still give NOT_APPLICABLE, so the changed reason shows that support is
    // judged before the slots.
    SetSupport(ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_SUPPORTED, false);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
              configtest::Reason(invalidate.pFilterImpl()->Apply(controller_)));
    // In the same way, a failed controller status outranks the slot scan for the import, whose
    // support flag is still on.
    controller_->SetAttributeFromString(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED");
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
              configtest::Reason(import.pFilterImpl()->Apply(controller_)));
}

// Slot 0 available and no status for slot 1: the scan ends there with the flag slot 0 set, so
// the import stays offered, and its page still asks for a slot (none listed) before the file.
TEST_F(SpdmOperations, AScanEndingOnASlotWithoutStatusStillOffersTheSlotFirst) {
    // The same slots for which the import was not applicable in FiltersScanTheSlots. The one
    // difference is the rejected slot info of slot 1, so the changed answer comes from the scan
    // ending early.
    OnController("ctl", [](sim::Controller& c) {
        for (auto& s : c.spdm->slots) s.status = 2;
        c.spdm->slots[0].status = 1;
    });
    machine_->Inject(sim::Fault::Reject().OnBmic(0xEB, 0x01010000));  // slot info, slot 1
    Operations::WriteSPDMImportSecurityCertificate import;
    EXPECT_EQ("available", configtest::Reason(import.pFilterImpl()->Apply(controller_)));
    const Common::shared_ptr<Core::Capability> root = import.GetCapability(controller_);
    // Writes each entry of the page as its attribute name, a slash and its number of children, in
    // page order. The expected text thus fixes the slot before the file, the slot with 0 choices
    // and the file with 1 child.
    std::string classes;
    for (auto it = root->ChildrenBegin(); it != root->ChildrenEnd(); ++it)
        classes += (classes.empty() ? "" : " ") +
                   (*it)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) + "/" +
                   std::to_string((*it)->ChildCount());
    EXPECT_EQ(std::string(ATTR_NAME_SLOT) + "/0 " + ATTR_NAME_FILE_NAME + "/1", classes);
}

}  // namespace
