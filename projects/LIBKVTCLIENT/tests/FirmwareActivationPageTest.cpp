// The controller firmware page over HTTP on the flash fixture machine (one controller whose online
// firmware activation is switched on): what the page lists of what blocks an activation, its one
// close button, and that building it only reads.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/src/Faults.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using kvt_test::ApplicationFixture;

// Opens the firmware page of one simulated controller under different activation states and checks
// the findings it lists. Each test loads the fixture with a support value, then changes the
// simulated activation or injects a fault where needed, and only then runs the page client. The
// log mark taken just before the page opens separates its commands from those of the device
// listing. From that mark the tests read which activation requests were sent and check that
// nothing changed the machine's state.
constexpr char kFirmwarePage[] = "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE";

// Holds the steps the tests share: loading the edited fixture, opening the page, and turning the
// reply and the command log into values that are easy to compare.
class FirmwareActivationPage : public kvt_test::PageOverHttp {
protected:
    // The flash fixture with the activation support byte of its feature page set to support.
    void LoadFlashFixture(int support) {
        std::ifstream in(std::string(KVT_ROOT_DIR) +
                         "/projects/FLASHMOD/operations/tests/configs/flash.json");
        nlohmann::json config = nlohmann::json::parse(in);
        // The field is reached by position, not by name: reordering the controllers, feature pages
        // or fields in flash.json would put the value somewhere else without an error here.
        config["controllers"][0]["overrides"]["featurePages"][0]["fields"][0]["value"] = support;
        LoadText(config.dump());
    }
    // The library's own modules, every set of the launcher's application.
    static void StartLibrary() { KVTSAL::RegisterOperations("kvt", false, false, true); }
    // The firmware page of the one controller (the reply's RequestResult); mark is set just before
    // it is opened.
    nlohmann::ordered_json OpenFirmwarePage(ApplicationFixture& app, std::uint64_t& mark) {
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body;
        // The match refers into the listed string, which therefore has to be a named variable that
        // lives as long as the match is used.
        std::smatch id;
        // Takes the first quoted text that starts with AC: and captures it up to the closing
        // quote.
        EXPECT_TRUE(std::regex_search(listed, id, std::regex("\"(AC:[^\"]+)\""))) << listed;
        // Set after the listing, so that the commands of the enumeration are not counted as the
        // page's.
        mark = machine_->Log().Mark();
        const std::string page = app.Get(std::string("/GetOperationDetails.json?PN0=a&PV0=") +
                                         kFirmwarePage + "&PN1=b&PV1=" + id[1].str())
                                     .body;
        // Parsing without exceptions turns a malformed reply into a discarded value, which is not
        // an object and so fails the next check with the page's text shown. The ordered type keeps
        // the keys in the order they were written; plain json would sort them.
        const nlohmann::ordered_json reply = nlohmann::ordered_json::parse(page, nullptr, false);
        EXPECT_TRUE(reply.is_object() && reply.contains("RequestResult")) << page;
        // A bad reply gives a null value, which Returned turns into an empty list.
        return reply.is_object() && reply.contains("RequestResult") ? reply["RequestResult"]
                                                                    : nlohmann::ordered_json();
    }
    // ReturnAttributes in page order (the page writes them as one object).
    static std::vector<std::pair<std::string, std::string>> Returned(
        const nlohmann::ordered_json& page) {
        // The result is a vector of pairs and not a map, so the tests can compare the order as
        // well as the content.
        std::vector<std::pair<std::string, std::string>> pairs;
        if (!page.is_object() || !page.contains("ReturnAttributes")) return pairs;
        const nlohmann::ordered_json& list = page["ReturnAttributes"];
        // The object check in the condition makes the loop skip a list of another type. A value
        // that is not a string would throw in get.
        for (auto it = list.begin(); list.is_object() && it != list.end(); ++it)
            pairs.emplace_back(it.key(), it.value().get<std::string>());
        return pairs;
    }
    // The D4h requests (validate 1, status 3) since mark, in order.
    std::string ActivationRequests(std::uint64_t mark) const {
        // A validation followed by a status request gives "1 3", and no request gives an empty
        // string. The tests search it for the character 1 to see whether a validation was sent.
        std::string sent;
        for (const sim::CommandRecord& r : machine_->Log().BmicSince(0xD4, mark))
            sent += (sent.empty() ? "" : " ") + std::to_string(r.bmicParameter);
        return sent;
    }
};

TEST_F(FirmwareActivationPage, WithoutActivationSupportThePageSaysSoAndOffersOnlyClose) {
    // Support value 0: the activation is not supported at all.
    LoadFlashFixture(0);
    RunPage(
        [&](kvt_test::PageClient& app) {
            std::uint64_t mark = 0;
            const nlohmann::ordered_json page = OpenFirmwarePage(app, mark);
            ASSERT_TRUE(page.is_object()) << page;
            EXPECT_EQ("DisplayValidateDetails", page["Status"]);
            const auto returned = Returned(page);
            ASSERT_FALSE(returned.empty()) << page.dump();
            // The finding comes last, after whatever pending firmware versions the page lists.
            EXPECT_EQ((std::pair<std::string, std::string>(
                          "STR_CONTROLLER_OFA_VALIDATE_RESULT_0",
                          "ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_SUPPORTED")),
                      returned.back());
            // Every entry before the finding has to be a pending version. Writing i + 1 < size
            // avoids subtracting from an unsigned size.
            for (std::size_t i = 0; i + 1 < returned.size(); ++i)
                EXPECT_EQ("ATTR_NAME_FIRMWARE_VERSION_PENDING", returned[i].first);
            // With no controls and a single dismissing button, the page offers nothing that could
            // start an activation.
            EXPECT_TRUE(page["Controls"].empty()) << page["Controls"];
            ASSERT_EQ(1u, page["Buttons"].size()) << page["Buttons"];
            EXPECT_EQ("STR_CLOSE", page["Buttons"][0]["Label"]);
            EXPECT_EQ("Dismiss", page["Buttons"][0]["Action"]);
            EXPECT_EQ("YES", page["Buttons"][0]["DefaultButton"]);
            ASSERT_EQ(2u, page["Notes"].size());
            EXPECT_EQ("STR_NOTE_OFA_VALIDATE_FIRMWARE", page["Notes"][0]["NoteContent"][0]);
            // The page flashes nothing: its second note names the console's words for it.
            EXPECT_EQ("STR_NOTE_FIRMWARE_FLASHED_AT_CONSOLE|3", page["Notes"][1]["NoteContent"][0]);
            // Neither a validation nor a status request is sent when there is no support.
            EXPECT_EQ("", ActivationRequests(mark));
            EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        },
        &StartLibrary);
}

TEST_F(FirmwareActivationPage, SupportedButNotEnabledRunsNoValidation) {
    // Support value 1: supported, but not enabled. The finding then names the driver that is not
    // loaded.
    LoadFlashFixture(1);
    RunPage(
        [&](kvt_test::PageClient& app) {
            std::uint64_t mark = 0;
            const nlohmann::ordered_json page = OpenFirmwarePage(app, mark);
            const auto returned = Returned(page);
            ASSERT_FALSE(returned.empty()) << page.dump();
            EXPECT_EQ("ATTR_VALUE_VALIDATE_FAILURE_REASON_DRIVER_NOT_LOADED",
                      returned.back().second);
            // Only the validation is ruled out here; a status request would be accepted.
            EXPECT_EQ(std::string::npos, ActivationRequests(mark).find('1'));
            EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        },
        &StartLibrary);
}

TEST_F(FirmwareActivationPage, AnEnabledActivationListsTheValidationsReasonsInOrder) {
    // The value 7 sets the three lowest bits, where the test before set only the first, and with
    // it the page goes on to validate.
    LoadFlashFixture(7);
    // Changed after the fixture is loaded, since loading sets up the machine, and before the page
    // asks the controller.
    machine_->Modify([](sim::Hardware& hw) {
        sim::Controller::Activation& a = hw.controllers[0]->activation;
        a.validateCode = 1;
        // 0x05 has bits 0 and 2 set and gives the first two findings; 0x20 in the second byte
        // gives the third. The names below are numbered 0, 1, 2 through both bytes, by position in
        // the list and not by bit.
        a.validateReasons1 = 0x05;  // not enabled, unsupported logical configuration
        a.validateReasons2 = 0x20;  // invalid header
    });
    RunPage(
        [&](kvt_test::PageClient& app) {
            std::uint64_t mark = 0;
            const nlohmann::ordered_json page = OpenFirmwarePage(app, mark);
            std::vector<std::pair<std::string, std::string>> findings;
            // Pending versions are left out, so the comparison covers the findings alone.
            for (const auto& pair : Returned(page))
                if (pair.first != "ATTR_NAME_FIRMWARE_VERSION_PENDING") findings.push_back(pair);
            const std::vector<std::pair<std::string, std::string>> expected = {
                {"STR_CONTROLLER_OFA_VALIDATE_RESULT_0",
                 "ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_ENABLED"},
                {"STR_CONTROLLER_OFA_VALIDATE_RESULT_1",
                 "ATTR_VALUE_VALIDATE_FAILURE_REASON_UNSUPPORTED_LOGICAL_CONFIG"},
                {"STR_CONTROLLER_OFA_VALIDATE_RESULT_2",
                 "ATTR_VALUE_VALIDATE_FAILURE_REASON_INVALID_HEADER"},
            };
            EXPECT_EQ(expected, findings) << page.dump();
            EXPECT_EQ("DisplayValidateDetails", page["Status"]);
            // The reasons must come from a validation that was really sent. The next check shows
            // that the simulator does not count that request as a change of state.
            EXPECT_NE(std::string::npos, ActivationRequests(mark).find('1'));
            EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        },
        &StartLibrary);
}

// What stops a validation is a finding too: an activation under way is not asked about, and a
// validation the controller refuses is reported, never shown as an activation that could run.
TEST_F(FirmwareActivationPage, ARunningActivationOrARefusedValidationIsAFinding) {
    struct Row {
        const char* name;
        bool running;
        const char* finding;  // null: any one reason
    };
    for (const Row& row : {Row{"running", true, "ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE"},
                           Row{"refused", false, nullptr}}) {
        SCOPED_TRACE(row.name);
        // Loaded anew for each row, so that the second does not start with the first one's running
        // activation.
        LoadFlashFixture(7);
        // The running row changes the controller's state. The other leaves the state alone and has
        // the simulator reject D4h requests with parameter 1, so the validation is refused but a
        // status request is not.
        if (row.running)
            machine_->Modify([](sim::Hardware& hw) {
                hw.controllers[0]->activation.code = 0x01;  // flushing
            });
        else
            machine_->Inject(sim::Fault::Reject().OnBmic(0xD4, 1));
        RunPage(
            [&](kvt_test::PageClient& app) {
                std::uint64_t mark = 0;
                const nlohmann::ordered_json page = OpenFirmwarePage(app, mark);
                std::vector<std::pair<std::string, std::string>> findings;
                for (const auto& pair : Returned(page))
                    if (pair.first != "ATTR_NAME_FIRMWARE_VERSION_PENDING")
                        findings.push_back(pair);
                // Exactly one finding: what stops the validation is listed alone, without reasons
                // from a validation that gave no result.
                ASSERT_EQ(1u, findings.size()) << page.dump();
                EXPECT_EQ("STR_CONTROLLER_OFA_VALIDATE_RESULT_0", findings[0].first);
                if (row.finding) {
                    EXPECT_EQ(row.finding, findings[0].second);
                } else {
                    // A result of 0 from rfind with start 0 means the text begins with the prefix.
                    // The exact reason for a refusal is left open.
                    EXPECT_EQ(0u, findings[0].second.rfind("ATTR_VALUE_", 0)) << findings[0].second;
                }
                // Only the running case must send no validation; the refused case depends on one
                // being sent.
                if (row.running) {
                    EXPECT_EQ(std::string::npos, ActivationRequests(mark).find('1'));
                }
                EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
            },
            &StartLibrary);
    }
}

}  // namespace
