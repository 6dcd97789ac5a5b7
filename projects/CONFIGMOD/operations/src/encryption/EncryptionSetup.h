// The one-button encryption setup and its pieces, shared with the automatic setup type of the
// encryption-mode operation: the generated secrets and the in-place encoding of the drives that
// already hold data.
//
// Secrets come from Platform::Services::GetRandom and live only in the setup's locals (wiped on
// return): never returned, published, logged or stored.
//
// Thread-safety: runs on the caller's thread; the login store has its own lock.
#pragma once

#include <string>

#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class ArrayController;
}

namespace Operations {

// Printable ASCII (32-126) texts of 12, 32 and 14 characters; the password is drawn again until
// Encryption::IsValidPassword accepts it. Empty when the random source fails.
std::string MakeRandomPassword();
std::string MakeRandomRecoveryAnswer();
std::string MakeRandomKeyName();

// Crypto-officer password (and its login), recovery question (the one-button marker) and a
// generated answer, a generated local master key, mode word 3, firmware unlocked; stops at the
// first failure recorded in result.
void OneButtonEncryptionSetup(Encryption& engine, Core::OperationReturn& result);

// The encode-data choice is one of the two offered values.
bool IsEncodeDataChoice(const std::string& text);
// ENCODE_DATA_TRUE: a rekey keeping the data (key type 4) for each encodable drive whose
// bEncryptionFlags bit 0 is clear; anything else sends nothing. accepted counts the rekeys the
// controller took.
void EncodeLogicalDrivesInPlace(Schema::ArrayController& controller, const std::string& text,
                                Core::OperationReturn& result, int& accepted);

// The setup as one request: the encode choice is checked before anything is sent; a failure
// before any drive was accepted for encoding returns the controller to factory; nobody stays
// logged in.
void RunOneButtonSetup(Schema::ArrayController& controller, const std::string* encodeChoice,
                       Core::OperationReturn& result);

}  // namespace Operations
