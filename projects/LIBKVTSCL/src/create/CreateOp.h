// CCreateOp: the command-line create of a logical drive on a controller (with the array it needs,
// made from the drives named) or on an array, and the settings that exist only once the drive does
// (bypass, caching, volatile keys), taking back what it made when a later step refuses. The handler
// builds one per command (BuildCreateOp), sets forced and runs it once on the first target; Perform
// always answers false: every write is performed, and printed, inside it. Perform: the drive type
// made a key; HBA mode refused; volatile keys refused without the feature; the array (the target,
// the array of the drives named, or a new one); the logical drive; a new array left without a drive
// deleted again; then the bypass mode, the stripe checks (RAID 5 over the safe full stripe deletes
// the drive again), caching and volatile keys. Every write goes through PerformChosenOperation,
// which moves the arguments into its run: none, password included, stays on an operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "COMMON/src/SecretText.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSCL_PRIVATE {

// A create parameter whose value the controller's capability checks (the RAID level, the parity
// groups, strip size, sectors and size, the parity initialization method, the SSD I/O bypass and
// array accelerator words), read once: what it is, and its text as typed ("default" when it was
// not given), which the capability check reads and the refusals quote.
struct CreateValue {
    enum class Kind : std::uint8_t {
        kDefault,  // "default" (or not given): the controller's default
        kQuery,    // "?": the options asked for
        kNumber,   // digits only
        kWord,     // any other word, empty too: max, min, maxmbr, 1+0, rapid, enable ...
    };
    static CreateValue Read(std::string typed);
    bool IsQuery() const { return kind == Kind::kQuery; }
    bool Is(std::string_view word) const { return text == word; }

    Kind kind = Kind::kDefault;
    std::string text = "default";
};

// A create parameter of words of its own (the plain-text volume, over-provisioning, the volatile
// encryption keys, the managed-SED encryption): not given (its text then the absent one: empty,
// "Unknown" for the SED encryption), "?" or a word.
struct CreateOption {
    enum class Kind : std::uint8_t { kAbsent, kQuery, kGiven };
    static CreateOption Read(std::string typed, std::string_view absent = {});
    bool Given() const { return kind != Kind::kAbsent; }
    bool IsQuery() const { return kind == Kind::kQuery; }
    bool Is(std::string_view word) const { return text == word; }

    Kind kind = Kind::kAbsent;
    std::string text;
};

// What a create command asked for, read once from its parameters (BuildCreateOp).
struct CreateRequest {
    // A "?" among the values of the drive's layout: the RAID level to the size.
    bool AsksLayoutOptions() const;

    CreateValue raid;
    CreateValue parityGroups;
    CreateValue stripSize;
    CreateValue sectors;
    // The size cut at its first "."; typedSize keeps it as typed when the cut changed it (empty
    // otherwise): refusals quote it.
    CreateValue size;
    std::string typedSize;
    CreateValue caching;
    CreateValue bypass;
    CreateValue parityInitialization;
    // The drive list normalised (ParseDriveListSyntax; empty when not given) and the alternates
    // of its ids.
    std::string drives;
    StringMap aliases;
    // The drive type word; the create rewrites it to its key before it reads it.
    std::string driveType;
    CreateOption plainTextVolume;
    CreateOption overprovisioning;
    CreateOption volatileKeys;
    CreateOption sedEncryption;
    std::string user;
    Common::SecretText password;
    std::string label;
    bool bootConnector = false;
};

}  // namespace KVTSCL_PRIVATE

class CCreateOp : public CPerformOp {
public:
    CCreateOp(KVTSCL_PRIVATE::CreateRequest request, const CLIPrinter& printer);
    CCreateOp(const CCreateOp&) = delete;
    CCreateOp& operator=(const CCreateOp&) = delete;

    bool Perform(Common::shared_ptr<Core::Device> device,
                 Common::shared_ptr<Core::DeviceOperation>& operation) override;

    // True when the create may go on, target then the array to use; false after printing why.
    bool ResolveArrayTarget(Common::shared_ptr<Core::Device>& target);
    // The new array made of the unassigned drives of drives on target's controller; empty (the
    // reason printed, or a question declined) when none was made.
    Common::shared_ptr<Core::Device> CreateArrayFromDrives(Common::shared_ptr<Core::Device> target,
                                                           Core::DeviceList drives);
    // Creates the logical drive on the array target; number gets the new drive's number. True
    // when it was made and no error has been printed in this command.
    bool CreateLogicalDrive(Common::shared_ptr<Core::Device>& target, std::string& number);

    KVTSCL_PRIVATE::CreateRequest request;
    CLIPrinter printer;
    CMFacade facade;
    bool forced = false;

private:
    // The phases of CreateLogicalDrive; those answering bool answer true when the create stops
    // (a query answered, or the error printed). The plain-text volume word, its argument added to
    // items; the SSD I/O bypass and array accelerator words; the over-provisioning word, its
    // argument added to arguments; the managed-SED encryption choice, added to arguments; and the
    // report of a create the controller refused.
    bool CheckPlainTextVolume(const Common::shared_ptr<Core::Device>& controller,
                              const Common::shared_ptr<Core::Device>& target,
                              KVTSCL_PRIVATE::AttributePairs& items);
    bool AnswerBypassAndCaching(const Common::shared_ptr<Core::Device>& target,
                                const std::string& bypassWord);
    bool CheckOverprovisioning(const Common::shared_ptr<Core::Device>& target,
                               const Common::shared_ptr<Core::Device>& controller,
                               const Common::shared_ptr<Core::DeviceOperation>& operation,
                               KVTSCL_PRIVATE::AttributePairs& arguments);
    bool ChooseSedEncryption(const Common::shared_ptr<Core::Device>& target,
                             const Common::shared_ptr<Core::Capability>& capability,
                             KVTSCL_PRIVATE::AttributePairs& arguments);
    void ReportCreateFailure(const Common::shared_ptr<Core::Device>& controller,
                             const Core::OperationReturn& outcome);

    // What the steps after the logical drive work on.
    struct Settings {
        Common::shared_ptr<Core::Device> array;
        Common::shared_ptr<Core::Device> controller;
        // The device the command targeted.
        Common::shared_ptr<Core::Device> device;
        Common::shared_ptr<Core::Device> logicalDrive;
        bool stop = false;
        bool accelerationSet = false;
        // An operation a step after the logical drive performed failed.
        bool stepFailed = false;
    };
    void ApplyAcceleration(Settings& run);
    void CheckStripeSize(Settings& run);
    void ApplyCaching(Settings& run);
    void ApplyVolatileKeys(Settings& run);
    // The new logical drive deleted again. The controller settings a write of this command
    // changed are not put back, for they cannot be: the deletion of the controller's last logical
    // drive sets them to their defaults (as its creation did), and the controller keeps its
    // cache sizes within its limits (a cache write that moved them did so to stay inside them; a
    // write of the former sizes would be moved the same way). What stays changed is the answer
    // (a failure result naming the defaults, or else the cache sizes when they are not those the
    // command found, as KVTCOMMON::WhatAWriteDid says them); a success when nothing stays
    // changed. SayWhatStays prints it.
    Core::OperationReturn TakeBackLogicalDrive(Settings& run);
    void SayWhatStays(const Core::OperationReturn& stays) const;
    // A step after the logical drive failed: the drive numbered number goes again, with the array
    // this command made for it, and what is left is said.
    void TakeBackAfterFailedStep(Settings& run, const std::string& number);
    void DeleteArrayMadeHere(const Common::shared_ptr<Core::Device>& array);

    // The array ResolveArrayTarget made in this command (empty when it made none).
    Common::shared_ptr<Core::Device> arrayMadeHere_;
    // The controller's read and write cache sizes (KiB) before the command wrote anything.
    std::string readCacheBefore_;
    std::string writeCacheBefore_;
};

namespace KVTSCL_PRIVATE {

// The create object of a create command's parameters (taken from parameters) on target's
// controller: the defaults of absent parameters, "stripesize" before "stripsize" (a value other
// than "default" prints the deprecation warning and leaves a "stripsize" in parameters),
// "arrayaccelerator" before "caching", the bypass word of the controller's maker before the
// other, the size cut at its first "." (typedSize keeping it as typed), the drives through
// ParseDriveListSyntax with range marks.
// Empty when the drive list has a syntax error (the parser printed it).
std::unique_ptr<CCreateOp> BuildCreateOp(ParameterList& parameters,
                                         const Common::shared_ptr<Core::Device>& target,
                                         bool bootConnector, const CLIPrinter& printer);

}  // namespace KVTSCL_PRIVATE
