// A physical drive's kind as the command line names it: its drive type key
// (ATTR_VALUE_ARRAY_DRIVE_ + interface + _SSD/_HDD + _OPAL_SED/_ENTERPRISE_SED + _SMR_DM + _4K,
// the SED part only when asked for) and the key's word ("sas_hdd_opal_sed_4k"), and the
// drivetype= parameter.
//
// - GetDriveTypeKey(drive, withSed): the key from the drive's own attributes; never fails (a drive
//   without an interface gives "ATTR_VALUE_ARRAY_DRIVE__HDD", whose word is the key itself);
//   empty for an empty handle. GetDriveTypeWord: the key's command-line word.
// - HasNoDriveTypeWord(device): false only for a physical drive with an interface and a word of
//   two characters or more; callers leave a device with none out of drive lists.
// - IsSelfEncryptingDrive(device): its key with the SED part holds "_SED". GetSedKindKey: then
//   ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE when that is true, else ..._IS_OPAL when that is,
//   else empty.
// - ParseDriveType(facade, text, printError): "" and "?" stay; a word ("SaTa_HdD") becomes its key
//   (a text holding ATTR_VALUE_ARRAY_DRIVE is taken as a key); a word without a drive type
//   prints "Invalid drive type specified." (as a line, not an error, when printError) and becomes
//   "?", answering false.
// - ResolveDriveTypeOption(facade, controller, text, unassignedOnly, keepSedTypes): the drive
//   types of the controller's (unassigned) drives, SED types folded into their plain type unless
//   the controller manages SEDs or keepSedTypes: "?" prints them ("Available options are:" and
//   one word a line, or "There are no options currently available.") and answers false; a type
//   among them answers true; another is reported as not valid for the controller with the list
//   (code 1). With no drive at all any type but "?" is accepted.
//
// Thread-safety: the executor's thread.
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
bool ParseDriveType(const CMFacade& facade, std::string& driveType, bool printError);
bool ResolveDriveTypeOption(const CMFacade& facade, Common::shared_ptr<Core::Device> controller,
                            const std::string& driveType, bool unassignedOnly, bool keepSedTypes);

}  // namespace KVTSCL_PRIVATE
