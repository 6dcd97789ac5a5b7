// The encryption manager node (listing, details page) and the encryption dashboard, on fixture
// controllers that offer or refuse the operations the links name, and on a simulated controller
// read by the library's real controller read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "ViewNodes.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/EncryptionManager.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;

// Later calls with the same name replace the earlier value, which the dashboard test relies on
// when it takes one controller through several states.
void Set(const Core::DevicePtr& device, const std::string& name, const std::string& value) {
    device->SetAttribute(name, Core::AttributeValue(value));
}

std::string Attribute(const KVTSAL::DashboardElement& element, const std::string& name) {
    for (const auto& pair : element.ElementAttributes)
        if (pair.first == name) return pair.second;
    return "<none>";
}

// The label of each row's first cell, in order.
std::vector<std::string> RowLabels(const KVTSAL::DashboardSection& section) {
    // A row without a first cell or element still adds an entry, "<empty>", so positions in the
    // result match positions in the section.
    std::vector<std::string> labels;
    for (const KVTSAL::DashboardRow& row : section.Rows)
        labels.push_back(row.Cells.Size() && row.Cells[0].Elements.Size()
                             ? Attribute(row.Cells[0].Elements[0], "DISPLAY_LABEL")
                             : "<empty>");
    return labels;
}

// The pointer refers to a row inside the given section and is valid only while that dashboard is
// neither changed nor destroyed. Null means that no row has the label, so callers check it before
// use.
const KVTSAL::DashboardRow* RowLabelled(const KVTSAL::DashboardSection& section,
                                        const std::string& label) {
    for (const KVTSAL::DashboardRow& row : section.Rows)
        if (row.Cells.Size() && row.Cells[0].Elements.Size() &&
            Attribute(row.Cells[0].Elements[0], "DISPLAY_LABEL") == label)
            return &row;
    return nullptr;
}

// A reference into the dashboard is returned, not a copy. Rows and elements taken through it must
// not be used once the dashboard variable has been assigned again.
const KVTSAL::DashboardSection& At(const Common::vector<KVTSAL::DashboardSection>& dashboard,
                                   std::size_t index) {
    return dashboard[index];
}

// The names keep the order of the dashboard, so comparing the result with a list checks which
// sections exist, how many there are and in what order.
std::vector<std::string> SectionNames(const Common::vector<KVTSAL::DashboardSection>& dashboard) {
    std::vector<std::string> names;
    for (const KVTSAL::DashboardSection& section : dashboard) names.push_back(section.SectionName);
    return names;
}

// A whole dashboard as text: sections, rows, cells and their elements with every attribute.
std::string Flatten(const Common::vector<KVTSAL::DashboardSection>& dashboard) {
    // Two dashboards give the same text when their sections, rows, cells, elements and attributes
    // agree in content and order. Each row and cell goes on its own line, so a failed comparison
    // points near the place that differs.
    std::string text;
    for (const KVTSAL::DashboardSection& section : dashboard) {
        text += section.SectionName + " " + section.SectionType + " " +
                std::to_string(section.ColumnCount) + " " + section.Message + "\n";
        for (const KVTSAL::DashboardRow& row : section.Rows) {
            text += " row " + row.RowBorderSize + "\n";
            for (const KVTSAL::DashboardCell& cell : row.Cells) {
                text += "  " + cell.CellType + ":";
                for (const KVTSAL::DashboardElement& e : cell.Elements) {
                    // An element is written as its two types followed by its attributes in braces,
                    // for example ACTION_LINK/type{ACTION_PARAM=value;}. An element without
                    // attributes still leaves its types and an empty pair of braces.
                    text += " " + e.ElementType + "/" + e.DisplayType + "{";
                    for (const auto& pair : e.ElementAttributes)
                        text += pair.first + "=" + pair.second + ";";
                    text += "}";
                }
                text += "\n";
            }
        }
    }
    return text;
}

// A controller with a key manager (standalone false), its boot password set and not suspended, a
// persistent local key cache and a boot password that may be skipped: the three sections, the
// boot password set with key manager authentication and its links in order, and the utilities
// factory mode and rescan keys.
void ExpectKeyManagerBootPassword(const Common::vector<KVTSAL::DashboardSection>& d) {
    // An ASSERT that fails here ends this helper but not the test that called it. The later lines
    // depend on this one, since they reach the settings and utilities sections by index 0 and 2.
    ASSERT_EQ((std::vector<std::string>{"STR_SETTINGS", "STR_ENCRYPTION_LOGIN",
                                        "STR_ENCRYPTION_UTILITIES"}),
              SectionNames(d));
    const KVTSAL::DashboardRow* boot = RowLabelled(At(d, 0), "STR_ENCRYPTION_BOOT_PASSWORD");
    ASSERT_NE(nullptr, boot);
    // The row is read by position: cell 0 holds the label that found it, cell 1 the state and cell
    // 2 the links.
    ASSERT_EQ(3u, boot->Cells.Size());
    EXPECT_EQ("STR_SET_WITH_KEY_MANAGER_AUTHENTICATION",
              Attribute(boot->Cells[1].Elements[0], "DISPLAY_LABEL"));
    // The labels are collected from all elements of the cell, so an extra, missing or reordered
    // link fails the comparison.
    std::vector<std::string> links;
    for (const KVTSAL::DashboardElement& e : boot->Cells[2].Elements)
        links.push_back(Attribute(e, "DISPLAY_LABEL"));
    EXPECT_EQ((std::vector<std::string>{
                  "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD",
                  "OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD",
                  "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE",
                  "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP"}),
              links);
    EXPECT_EQ(2u, At(d, 2).Rows.Size()) << "factory mode and rescan keys";
    EXPECT_EQ(2, At(d, 2).ColumnCount);
}

class EncryptionManager : public browsertest::BrowserTest {
protected:
    // The device manager is part of the process-wide globals, so devices and selections made by a
    // test stay there. The tests that use it run their bodies through InFreshProcess.
    KVTSAL_PRIVATE::_SALDeviceManager& Manager() { return KVTSAL_PRIVATE::Globals().deviceManager; }
    // The call fills the list and also registers the node id, which is why a test can look up
    // "C:EM" right after it. The copy into a std::vector allows a direct comparison with the
    // expected ids.
    std::vector<std::string> Listed() {
        Common::vector<std::string> ids;
        KVTSAL::RegisterEncryptionManagerOfSingleController(ids);
        return std::vector<std::string>(ids.begin(), ids.end());
    }
};

TEST_F(EncryptionManager, TheNodeIsListedForOneSelectedControllerOutsideHBAMode) {
    InFreshProcess([this] {
        const Core::DevicePtr c =
            MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                     {{ATTR_NAME_ENCRYPTION_SUPPORTED, "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE"}});
        // The second controller has no encryption attribute. It serves both as the extra device in
        // a double selection and as the one that gets no node.
        const Core::DevicePtr d = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "D");
        Manager().AddDevice("C", c);
        Manager().AddDevice("D", d);
        // The selection is written straight into the globals, so the listing can be tried with any
        // set of ids, including the node's own.
        auto& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;

        selected = {"C"};
        EXPECT_EQ(std::vector<std::string>{"C:EM"}, Listed());
        // The node is no device of its own: its id leads to the same object as the controller, and
        // its registered master is the controller's id.
        EXPECT_EQ(c, Manager().FindDevice("C:EM"));
        EXPECT_EQ("C", Manager().GetRegisteredMasterId("C:EM"));
        // With the node itself selected, the listing must resolve it back to its controller.
        // Adding the suffix to the selected id would give "C:EM:EM".
        selected = {"C:EM"};
        EXPECT_EQ(std::vector<std::string>{"C:EM"}, Listed()) << "not doubled";
        selected = {"C", "D"};
        EXPECT_TRUE(Listed().empty());
        selected = {"D"};
        EXPECT_TRUE(Listed().empty()) << "no encryption support";

        // HBA mode hides the node unless the controller encrypts in HBA mode too.
        Set(c, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
        selected = {"C"};
        EXPECT_TRUE(Listed().empty());
        EXPECT_FALSE(KVTSAL::ShowsManagerNode(c, "encryption"));
        // The mode stays HBA and only this attribute is added, so the node's return is due to it.
        // The cache node stays hidden, and a kind that is neither cache nor encryption is shown
        // even in this mode.
        Set(c, ATTR_NAME_HBA_ENCRYPTION_SUPPORTED, "ATTR_VALUE_HBA_ENCRYPTION_SUPPORTED_TRUE");
        EXPECT_EQ(std::vector<std::string>{"C:EM"}, Listed());
        EXPECT_FALSE(KVTSAL::ShowsManagerNode(c, "cache"));
        EXPECT_TRUE(KVTSAL::ShowsManagerNode(c, "other"));
    });
}

TEST(ShowsManagerNode, MixedModeAsksThePorts) {
    // ShowsManagerNode gets the device as an argument, so this test needs no selection, no device
    // manager and no fresh process.
    const Core::DevicePtr c =
        MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                 {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"},
                  {ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED,
                   "ATTR_VALUE_CONTROLLER_MANAGED_SED_SUPPORTED_TRUE"}});
    // No ports: both HBA answers are true.
    EXPECT_FALSE(KVTSAL::ShowsManagerNode(c, "cache"));
    EXPECT_FALSE(KVTSAL::ShowsManagerNode(c, "encryption"));
    // One port with RAID as both its current and its pending mode is enough to bring both nodes
    // back.
    const Core::DevicePtr port =
        AddNode(c, ATTR_VALUE_TYPE_PORT, "P",
                {{ATTR_NAME_PORT_MODE, "ATTR_VALUE_PORT_MODE_RAID"},
                 {ATTR_NAME_PENDING_PORT_MODE, "ATTR_VALUE_PENDING_PORT_MODE_RAID"}});
    EXPECT_TRUE(KVTSAL::ShowsManagerNode(c, "cache"));
    EXPECT_TRUE(KVTSAL::ShowsManagerNode(c, "encryption"));
    // The cache node has a second condition besides the port modes: with cache operations marked
    // as unsupported it disappears although the port has not changed.
    Set(c, ATTR_NAME_CACHE_OPERATIONS_SUPPORTED, "ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_FALSE");
    EXPECT_FALSE(KVTSAL::ShowsManagerNode(c, "cache"));
    // The current mode is still RAID and just the pending mode changes, so the encryption node
    // already follows the mode the port is going to have.
    Set(port, ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_HBA);
    EXPECT_FALSE(KVTSAL::ShowsManagerNode(c, "encryption")) << "every port becomes HBA";
}

TEST(EncryptionManagerDetails, LoginStateAndOperation) {
    const Core::DevicePtr c = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
    // A negative index gives an empty page. The values 0 and 3 used below both build it.
    EXPECT_TRUE(KVTSAL::BuildEncryptionManagerDetails(c, -1).Empty());
    KVTSAL::DetailsPage page = KVTSAL::BuildEncryptionManagerDetails(c, 0);
    ASSERT_EQ(1u, page.Size());
    // The rows are compared as a whole, so their order is part of the check. The later checks
    // depend on it, because they read the login state at index 1 and the encryption status at
    // index 2.
    const KVTSAL::DetailsRows notSet{{"LABEL", "STR_ENCRYPTION_MANAGER"},
                                     {"LOGGED_IN", "STR_ENCRYPTION_NOT_SET"},
                                     {"ENCRYPTION_STATUS", ""},
                                     {"ICON", "ICON_ENCRYPTION_MANAGER"},
                                     {"DEVICE_TYPE", "TypeEncryptionManager"}};
    EXPECT_EQ(notSet, page[0].second);

    Set(c, ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
        "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE");
    Set(c, ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
    // An offered login operation adds a sixth row at index 5. Without an offer the row is left out
    // and not shown empty, as the five rows above show.
    OfferNamedOperation(c, "OPERATION_WRITE_SET_ENCRYPTION_LOGIN");
    page = KVTSAL::BuildEncryptionManagerDetails(c, 3);
    ASSERT_EQ(6u, page[0].second.Size());
    EXPECT_EQ("STR_ENCRYPTION_NOT_LOGGED_IN", page[0].second[1].second);
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, page[0].second[2].second);
    EXPECT_EQ("LOGIN_OPERATION", page[0].second[5].first);
    EXPECT_EQ("OPERATION_WRITE_SET_ENCRYPTION_LOGIN", page[0].second[5].second);

    // Logged in: the logout operation, which this controller does not offer.
    Set(c, ATTR_NAME_ENCRYPTION_LOGIN_STATUS, ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER);
    page = KVTSAL::BuildEncryptionManagerDetails(c, 0);
    // The login operation is still offered, yet the count drops from six to five: once a user is
    // logged in, the page no longer looks at the login operation.
    ASSERT_EQ(5u, page[0].second.Size());
    EXPECT_EQ("STR_ENCRYPTION_LOGGED_IN_AS_USER", page[0].second[1].second);
}

TEST_F(EncryptionManager, DashboardCases) {
    InFreshProcess([this] {
        // This has to come first, while nothing is selected. From here on a single controller
        // collects attributes step by step, so each case builds on the ones before it and cannot
        // be moved freely.
        EXPECT_TRUE(KVTSAL::GetEncryptionDashboard().Empty()) << "no master device";
        const Core::DevicePtr m = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "M");
        Manager().AddDevice("M", m);
        ASSERT_TRUE(Manager().SelectDevice("M"));

        // Nothing set up: the overview; a refused operation is an unavailable link.
        Common::vector<KVTSAL::DashboardSection> d = KVTSAL::GetEncryptionDashboard();
        ASSERT_EQ(1u, d.Size());
        EXPECT_EQ("STR_ENCRYPTION_OVERVIEW", At(d, 0).SectionName);
        EXPECT_EQ(3, At(d, 0).ColumnCount);
        ASSERT_EQ(2u, At(d, 0).Rows.Size());
        // This reference points into the current dashboard, so its checks are finished before the
        // variable is assigned again below.
        const KVTSAL::DashboardElement& refused = At(d, 0).Rows[1].Cells[0].Elements[0];
        EXPECT_EQ("UNAVAILABLE_LINK", refused.ElementType);
        EXPECT_EQ("OPERATION_WRITE_SET_ENCRYPTION_MODE", Attribute(refused, "DISPLAY_LABEL"));
        // The controller holds no record of why the operation is refused, so the link carries the
        // fallback text as its reason.
        EXPECT_EQ("STR_NO_UNAVAILABLE_REASON_AVAILABLE", Attribute(refused, "REASON"));
        OfferNamedOperation(m, "OPERATION_WRITE_SET_ENCRYPTION_MODE");
        // The dashboard is a result built at the time of the call. After each change to the
        // controller it has to be fetched again to show the new state.
        d = KVTSAL::GetEncryptionDashboard();
        const KVTSAL::DashboardElement& offered = At(d, 0).Rows[1].Cells[0].Elements[0];
        EXPECT_EQ("ACTION_LINK", offered.ElementType);
        EXPECT_EQ("OPERATION_WRITE_SET_ENCRYPTION_MODE", Attribute(offered, "ACTION_PARAM"));

        // Controller encryption, boot password set and not suspended, key cache persistent.
        Set(m, ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
            "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE");
        Set(m, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET,
            ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE);
        Set(m, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
            ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE);
        Set(m, ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT,
            ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE);
        Set(m, ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED,
            ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED_TRUE);
        // The factory-mode and boot-password links are checked by the shared helper, which the
        // simulator test also uses, so both sources are held to the same expectations.
        d = KVTSAL::GetEncryptionDashboard();
        ExpectKeyManagerBootPassword(d);

        // One-button mode: no key name, boot password, firmware lock rows, no login section;
        // a drive count that is not a number shows as 0 without a rekey link.
        Set(m, ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE);
        Set(m, ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
        Set(m, ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, "many");
        d = KVTSAL::GetEncryptionDashboard();
        EXPECT_EQ((std::vector<std::string>{"STR_SETTINGS", "STR_ENCRYPTION_UTILITIES"}),
                  SectionNames(d));
        // The list covers the whole section in order, so a row that should be hidden in this mode
        // would show up as an extra entry.
        EXPECT_EQ(
            (std::vector<std::string>{
                "STR_ENCRYPTION", ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED,
                ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT}),
            RowLabels(At(d, 0)));
        EXPECT_EQ("DESCRIPTION", At(d, 0).Rows[0].Cells[2].CellType);
        EXPECT_EQ("EMPTY", At(d, 0).Rows[1].Cells[2].Elements[0].ElementType);
        const KVTSAL::DashboardRow& count = At(d, 0).Rows[5];
        // The two cells are the label and the value. The text "many" cannot be read as a number,
        // so the value falls back to 0 and the third cell, where a link would be, is absent.
        ASSERT_EQ(2u, count.Cells.Size());
        EXPECT_EQ("0", Attribute(count.Cells[1].Elements[0], "DISPLAY_LABEL"));

        // Managed SED: two drives owned by the controller, none owner-free or foreign.
        Set(m, ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
            ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE);
        Set(m, ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
            "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE");
        // The drives are added as children of the controller, and the ownership count below is
        // derived from them: two marked as owned give the 2 in the first expected label.
        for (const char* name : {"P1", "P2"})
            AddNode(m, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, name,
                    {{ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED,
                      ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE}});
        d = KVTSAL::GetEncryptionDashboard();
        ASSERT_EQ(1u, d.Size());
        EXPECT_EQ("STR_SETTINGS", At(d, 0).SectionName);
        const std::size_t rows = At(d, 0).Rows.Size();
        ASSERT_EQ(8u, rows);
        // Each pair holds the expected label, made of a name and a count joined by a bar, and the
        // row's border size. Just the last ownership row has a border.
        const std::vector<std::pair<std::string, std::string>> ownership{
            {"STR_SED_CONTROLLER_OWNED|2", "0px"},
            {"STR_SED_OFS|0", "0px"},
            {"STR_SED_FOREIGN_OWNED|0", "1px"}};
        for (std::size_t i = 0; i < 3; ++i) {
            // The ownership rows close the section, so they are counted from its end: with 8 rows
            // the indices are 5, 6 and 7. The assertion on the row count keeps the subtraction in
            // range.
            const KVTSAL::DashboardRow& row = At(d, 0).Rows[rows - 3 + i];
            EXPECT_EQ(ownership[i].second, row.RowBorderSize);
            EXPECT_EQ("OK", Attribute(row.Cells[1].Elements[0], "STATUS_LEVEL"));
            EXPECT_EQ(ownership[i].first, Attribute(row.Cells[2].Elements[0], "DISPLAY_LABEL"));
        }
        // In this state the link sits in the fourth cell of row 1, and the refusal carries a
        // reason specific to managed SED, not the fallback text of the first case.
        const KVTSAL::DashboardElement& mode = At(d, 0).Rows[1].Cells[3].Elements[0];
        EXPECT_EQ("UNAVAILABLE_LINK", mode.ElementType);
        EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_CHANGE_MODE_NOT_SUPPORTED",
                  Attribute(mode, "REASON"));
    });
}

// One simulated controller with controller encryption (a key manager, the crypto officer and
// boot passwords set, the boot password not suspended, a persistent local key cache, a skippable
// boot password), discovered and read by the library's real controller read.
class EncryptionManagerOnSimulator : public EncryptionManager {
protected:
    // The base setup runs first and the controller name is added to the tree after it. The key
    // "ctl1" is the id that LoadMachine gives the controller, so the two have to stay the same.
    void SetUp() override {
        EncryptionManager::SetUp();
        browsertest::Tree().controllerNames["ctl1"] = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001";
    }
    void LoadMachine() override {
        // This state must agree with the attribute lists in the test below: what is turned on
        // here, such as the persistent key cache, appears there as true, and remote key management
        // appears as a remote key set with standalone mode off.
        LoadConfig(R"({"controllers": [
  {"id": "ctl1", "protocol": "ciss", "slot": 3, "model": "ZK RA-420", "serial": "ZKT0CRYPT01",
   "firmware": "2.10", "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000",
           "subdevice": "0x0100"},
   "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}],
   "encryption": {"enabled": true, "keyManagement": "remote", "cryptoOfficerPasswordSet": true,
                  "bootPasswordSet": true, "skipControllerPasswordSupported": true,
                  "localKeyCache": {"enabled": true, "persistent": true}}}]})");
    }
};

// The first 10 characters, "ATTR_NAME_", are cut off and replaced, so ATTR_NAME_ENCRYPTION_ENABLED
// becomes ATTR_VALUE_ENCRYPTION_ENABLED_TRUE. The name must start with that prefix; substr throws
// if it is shorter than 10 characters.
std::string TrueOf(const std::string& name) {
    return "ATTR_VALUE_" + name.substr(10) + "_TRUE";
}
// The same replacement with the opposite ending, for attributes whose value names follow the name
// in this way.
std::string FalseOf(const std::string& name) {
    return "ATTR_VALUE_" + name.substr(10) + "_FALSE";
}

TEST_F(EncryptionManagerOnSimulator, TheReadControllerShowsWhatAFixtureOfItsStateShows) {
    InFreshProcess([this] {
        Start();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        // The assertion also protects the index 0 used in the next lines. The id is given out
        // during discovery, so the expected node id is built from it and not written as a fixed
        // text.
        ASSERT_EQ(1u, controllers.Size());
        ASSERT_TRUE(Manager().SelectDevice(controllers[0]));
        EXPECT_EQ(std::vector<std::string>{controllers[0] + ":EM"}, Listed());
        // The dashboard follows the selected device, so it is stored here, before the selection
        // moves to the fixture controller.
        const Common::vector<KVTSAL::DashboardSection> read = KVTSAL::GetEncryptionDashboard();
        ExpectKeyManagerBootPassword(read);

        // A fixture controller with the attributes that state stands for shows the same.
        const Core::DevicePtr fixture = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "F");
        // These attributes are on in the simulated state. The two loops together name the state in
        // full, so a new attribute that the dashboard shows may have to be added to one of them.
        for (const char* name :
             {ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET, ATTR_NAME_ENCRYPTION_ENABLED,
              ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET,
              ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED,
              ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT,
              ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED})
            Set(fixture, name, TrueOf(name));
        // The false values are set explicitly and not left out, because an absent attribute need
        // not be shown in the same way as one that is false.
        for (const char* name :
             {ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
              ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
              ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD, ATTR_NAME_ENCRYPTION_FW_LOCKED,
              ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
              ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD,
              ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET, ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET})
            Set(fixture, name, FalseOf(name));
        Manager().AddDevice("F", fixture);
        ASSERT_TRUE(Manager().SelectDevice("F"));
        // The whole text is compared, not selected rows, so any difference between the values the
        // real read produces and those set by hand shows up, including the wording of links and
        // refusal reasons.
        EXPECT_EQ(Flatten(KVTSAL::GetEncryptionDashboard()), Flatten(read));
    });
}

}  // namespace
