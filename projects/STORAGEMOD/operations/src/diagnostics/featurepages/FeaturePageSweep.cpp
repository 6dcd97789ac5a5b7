// The feature-page sweep: one Sense Feature Pages command, then every page decoder over a copy of
// its reply, in ascending page and sub-page order (the order of their structure nodes).
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"

namespace Operations {

void ReadDeviceDiagnosticInfo::DecodeFeaturePages(Schema::ArrayController& controller,
                                                  BMICDevice& transport, Node parent) {
    static_cast<void>(controller);
    GetSenseFeaturePages command;
    if (!command.Execute(transport)) return;
    // The decoders read a copy of the same form and size as the reply buffer.
    const FeaturePages pages(command.GetBuffer());

    using Decoder = void (ReadDeviceDiagnosticInfo::*)(const FeaturePages&, Node);
    static constexpr Decoder kSweepOrder[] = {
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage1Cache,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage1LUCache,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage1Cache3,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage2RAID,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage3Backup,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage4Background,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage4Erase,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage5Connectivity,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage6Drive,
        &ReadDeviceDiagnosticInfo::DecodeEncryptionFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeIOFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodePowerManagementFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeSoftwareRaidFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeDurvishFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeMiscFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeNVMeFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodePerformDeviceMgmtFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeOOBCommandFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeIdControllerFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeControllerParameterFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeOFAFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeBPDiscoveryProtocolFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeManufacturingDataFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeSecurityFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeSPDMFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeIdPhysDriveFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeOneControllerParamFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeOneControllerFuncFeaturePage,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage10PLDM,
        &ReadDeviceDiagnosticInfo::DecodeFeaturePage11ManagedSED,
    };
    for (const Decoder decoder : kSweepOrder) (this->*decoder)(pages, parent);
}

}  // namespace Operations
