// Operations::RereadState: what the reads of one controller keep for its next reread, typed and
// owned here (device objects hold none): per drive its last read's decoding
// (ReadPhysicalDriveInfo), PHY discovery (DiscoverPhy) and merge (DiscoverPhysicalDrive); per
// controller the array discovery's logical-drive decodings and held arrays (DiscoverArray). A
// record serves again only while its inputs and every answer it was made from, asked again, are
// the same (a decoding also while its unit's CommandCache::UnitChangeCount is); each reuse goes
// through Common::Reuse (the verify mode's fresh build and comparison). One state per controller
// and per drive object, made at the first lookup, gone with the object (ForgetWithEachDevice).
// Thread-safety: the lookups take the registry's lock; a state is used under its device's tree
// mutex, as the device it describes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Core {
class AttributeSource;
class Device;
}  // namespace Core

namespace Operations {

// The readers' own records, each defined beside its reader.
struct DecodedDrive;
struct FoundPhys;
struct FoundDrive;
struct KeptDiscovery;

struct DriveRereadState {
    std::shared_ptr<const DecodedDrive> decoded;
    std::shared_ptr<const FoundPhys> phys;
    std::shared_ptr<const FoundDrive> found;
};

class RereadState {
public:
    // The state of controller (the drive's owning controller or adapter for the drives' records).
    static RereadState& Of(const Core::Device& controller);

    // The records of a drive.
    static DriveRereadState& Drive(const Core::Device& drive);
    // The array discovery's record.
    std::shared_ptr<const KeptDiscovery> arrays;
};

}  // namespace Operations
