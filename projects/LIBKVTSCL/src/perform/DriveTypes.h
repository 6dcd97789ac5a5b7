// A physical drive's kind as the command line names it: its drive type key (ATTR_VALUE_ARRAY_DRIVE_
// + interface + _SSD/_HDD + the SED part when asked + _SMR_DM + _4K), the key's word
// ("sas_hdd_opal_sed_4k") and the drivetype= parameter. GetDriveTypeKey never fails (no interface
// gives "ATTR_VALUE_ARRAY_DRIVE__HDD"). Callers leave drives with HasNoDriveTypeWord out of drive
// lists.
// ParseDriveType: "" and "?" stay, a word becomes its key; an unknown word prints "Invalid drive
// type specified." and becomes "?", false. ResolveDriveTypeOption: the types of the controller's
// (unassigned) drives, SED types folded unless it manages SEDs or keepSedTypes; "?" prints them and
// answers false; one of them is true; another is refused with the list (code 1); without drives
// every type but "?" passes. Thread-safety: the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

class CMFacade;

namespace KVTSCL_PRIVATE {

std::string GetDriveTypeKey(Common::shared_ptr<Core::Device> drive, bool withSedPart);
std::string GetDriveTypeWord(Common::shared_ptr<Core::Device> drive, bool withSedPart);
bool HasNoDriveTypeWord(Common::shared_ptr<Core::Device> device);
bool IsSelfEncryptingDrive(Common::shared_ptr<Core::Device> device);
std::string GetSedKindKey(Common::shared_ptr<Core::Device> device);
std::string AsDriveTypeKey(const std::string& text);
bool IsSolidStateTypeKey(const std::string& key);
bool ParseDriveType(const CMFacade& facade, std::string& driveType, bool printError);
bool ResolveDriveTypeOption(const CMFacade& facade, Common::shared_ptr<Core::Device> controller,
                            const std::string& driveType, bool unassignedOnly, bool keepSedTypes);

}  // namespace KVTSCL_PRIVATE
