/*
 * Answers SPDM queries from the controller's stored SPDM state, and changes the certificate chains
 * in its slots. Both entry points take a sub-command and a slot from the call's parameter and
 * refuse the opcode when the controller has no such state. Queries encode a catalogued structure
 * and pass it through the reply overrides. Writes import or clear a slot's chain, which later
 * queries then show.
 */
#include "sim/src/controller/SpdmCommands.h"

#include <algorithm>

#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/ReplyOverrides.h"
#include "sim/src/controller/StructureEncoder.h"

namespace sim {

namespace {

constexpr std::uint8_t kSpdmSlots = 8;
// The import's buffer: a 32-bit length, then the chain.
constexpr std::size_t kSpdmImportData = 4;

// The sub-command is the top byte of the parameter and the slot the byte below it: 0x02030000 is
// sub-command 2 on slot 3.
std::uint8_t SpdmSubCommand(const BmicCall& call) {
    return static_cast<std::uint8_t>(call.parameter >> 24);
}
std::uint8_t SpdmSlot(const BmicCall& call) {
    return static_cast<std::uint8_t>(call.parameter >> 16);
}

// Takes the bytes out of the encoder, so it must be the last step of an answer. Overrides go on
// afterwards and can therefore replace any encoded value.
void AnswerSpdm(BmicCall& call, Encoder& e) {
    call.exchange.dataIn = std::move(e.Bytes());
    ApplyFieldOverrides(call.controller.overrides, e.Name(), call.exchange.dataIn);
}

}  // namespace

void SenseSpdm(BmicCall& call) {
    if (!call.controller.spdm) return call.exchange.InvalidOpcode();
    const Controller::SpdmState& s = *call.controller.spdm;
    const std::uint8_t slot = SpdmSlot(call);
    switch (SpdmSubCommand(call)) {
        case 0x00: {
            Encoder e("SPDM_GET_CONTROLLER_INFO");
            e.Num("bEID", s.endpointId);
            e.Num("bSPDMVersion", s.version);
            e.Num("bCTExponent", s.ctExponent);
            e.Num("dwFlags", s.flags);
            e.Num("bMeasurementSpec", s.measurementSpec);
            e.Num("dwHashAlgoBitMask", s.hashAlgorithms);
            e.Num("dwBaseAsymAlgorithm", s.baseAsymAlgorithm);
            e.Num("dwBaseHashAlgorithm", s.baseHashAlgorithm);
            return AnswerSpdm(call, e);
        }
        case 0x01: {
            // The slot is checked only where it is used as an index; the controller info and
            // authority key queries ignore it.
            if (slot >= kSpdmSlots) return call.exchange.InvalidField();
            Encoder e("SPDM_GET_SLOT_INFO");
            e.Num("bSlotStatus", s.slots[slot].status);
            return AnswerSpdm(call, e);
        }
        case 0x02: {
            if (slot >= kSpdmSlots) return call.exchange.InvalidField();
            Encoder e("SPDM_GET_CERT_CHAIN");
            const std::vector<std::uint8_t>& chain = s.slots[slot].chain;
            // An empty slot is answered too, with length 0.
            e.Num("dwLength", chain.size());
            e.Raw("bCertificateChain", chain.data(), chain.size());
            return AnswerSpdm(call, e);
        }
        case 0x03: {
            Encoder e("SPDM_GET_AUTHORITY_KEY_ID");
            // Copies at most 20 bytes; a shorter identifier is passed with its own length.
            e.Raw("bIdent", s.authorityKeyId.data(),
                  std::min<std::size_t>(20, s.authorityKeyId.size()));
            return AnswerSpdm(call, e);
        }
        default:
            return call.exchange.InvalidField();
    }
}

void SetSpdm(BmicCall& call) {
    if (!call.controller.spdm) return call.exchange.InvalidOpcode();
    Controller::SpdmState& s = *call.controller.spdm;
    const std::uint8_t slot = SpdmSlot(call);
    // Slot 0 can be read but not written, so imports and invalidations take slots 1 to 7.
    if (slot == 0 || slot >= kSpdmSlots) return call.exchange.InvalidField();
    const std::vector<std::uint8_t>& data = call.exchange.dataOut;
    switch (SpdmSubCommand(call)) {
        case 0x00: {
            const std::uint32_t length = Common::GetLe32(data, 0);
            if (data.size() < kSpdmImportData || length == 0 ||
                length > data.size() - kSpdmImportData)
                return call.exchange.InvalidField();
            // Replaces the old chain whole and ignores bytes past the stated length: of 104 bytes
            // stating 60, bytes 4 to 63 are stored.
            s.slots[slot].chain.assign(data.begin() + kSpdmImportData,
                                       data.begin() + kSpdmImportData + length);
            s.slots[slot].status = 0;
            ++s.imports;
            return;
        }
        case 0x01:
            // Chain and status change together: a cleared slot has status 1, an imported one 0.
            // Clearing an empty slot succeeds and is counted as well.
            s.slots[slot].chain.clear();
            s.slots[slot].status = 1;
            ++s.invalidations;
            return;
        default:
            return call.exchange.InvalidField();
    }
}

}  // namespace sim
