// The managed-SED pages over HTTP on the shipped machine managedsed.json (four Opal drives in
// factory state, CN0:1:5 secured by another controller): the enable form as drawn (the key typed
// twice, its identifier a plain text field), the controller's own drive choice reaching the take
// of ownership, and every secret a page is sent (refused, misspelt, confirmed, wrong or right)
// found in no reply.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"

namespace {

using kvt_test::NameValues;
using kvt_test::PageClient;

constexpr char kPagesMasterKey[] = "Page-Key2026x";
constexpr char kPagesAdapterPassword[] = "Adapter#Pw77";
// As the machine file gives them for CN0:1:5.
constexpr char kPagesForeignKey[] = "Old#Ctl-Key9";
constexpr char kPagesPsid[] = "PSID-CN0-1-5-E3";

class ManagedSedPagesOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("managedsed.json"); }
    std::uint32_t Flags(const std::string& bay) {
        std::uint32_t flags = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& d : hw.controllers[0]->drives)
                if (d->location == bay) flags = d->featureFlags;
        });
        return flags;
    }
};

constexpr std::uint32_t kPagesFactory = 1u << 9, kPagesOwned = 1u << 11;

// A value as a query carries it: punctuation escaped (the server's decoding table), other bytes
// as they are.
std::string QueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string PageIdOfReply(const std::string& reply) {
    const nlohmann::ordered_json page = kvt_test::ReplyPage(reply);
    return page.is_object() && page.contains("PageId") ? page["PageId"].get<std::string>() : "";
}

// The control of that name anywhere on the page (below a value's children too).
nlohmann::ordered_json FindControl(const nlohmann::ordered_json& controls,
                                   const std::string& name) {
    if (!controls.is_array()) return nullptr;
    for (const auto& control : controls) {
        if (control.value("Name", "") == name) return control;
        if (control.contains("ValuesAndChildren"))
            for (const auto& [value, children] : control["ValuesAndChildren"].items())
                if (nlohmann::ordered_json found = FindControl(children, name); !found.is_null())
                    return found;
    }
    return nullptr;
}

// Opens the operation's page on the device and submits it (its Execute, then the same pairs
// confirmed while the server asks to confirm); every reply goes into replies.
struct SedPages {
    PageClient& app;
    std::vector<std::string> replies;

    std::string Open(const std::string& operation, const std::string& device) {
        // As the page does after every result: the lists read again (the encryption manager
        // is a node of its controller's listing).
        const std::string controller = device.substr(0, device.find_first_of(",:", 3));
        app.List("TypeEncryptionManager", controller);
        app.List("TypeSolidStateDevice", controller);
        replies.push_back(app.Open(operation, device));
        return replies.back();
    }
    std::string Submit(const std::string& pageId, NameValues pairs, bool confirm) {
        std::string query = "/ExecuteOperation.json?PN0=PageId&PV0=" + pageId;
        pairs.insert(pairs.begin(), {"Button", "Execute"});
        NameValues escaped;
        for (const auto& [name, value] : pairs) escaped.emplace_back(name, QueryValue(value));
        replies.push_back(app.Get(query + kvt_test::QueryPairs(escaped, 1)).body);
        if (confirm && kvt_test::PageStatus(replies.back()) == "ConfirmNeeded") {
            escaped.emplace_back("Confirmed", "Yes");
            replies.push_back(app.Get(query + kvt_test::QueryPairs(escaped, 1)).body);
        }
        return replies.back();
    }
    std::string Run(const std::string& operation, const std::string& device,
                    const NameValues& pairs) {
        return Submit(PageIdOfReply(Open(operation, device)), pairs, true);
    }
};

TEST_F(ManagedSedPagesOverHttp, EnableTakeImportRevertAndNoSecretInAnyReply) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(1u, controllers.size());
        // The controller's managed-SED pages open below its encryption manager, once listed.
        ASSERT_EQ((std::vector<std::string>{controllers[0] + ":EM"}),
                  app.List("TypeEncryptionManager", controllers[0]));
        const std::string controller = controllers[0] + ":EM";
        SedPages pages{app, {}};

        // The form: the key typed twice, the identifier a plain text field that starts at the
        // identifier proposed.
        const nlohmann::ordered_json form =
            kvt_test::ReplyPage(pages.Open("OPERATION_MANAGED_SED_ENABLE", controller));
        const nlohmann::ordered_json key =
            FindControl(form["Controls"], "ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY");
        const nlohmann::ordered_json identifier =
            FindControl(form["Controls"], "ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER");
        ASSERT_FALSE(key.is_null()) << form.dump();
        ASSERT_FALSE(identifier.is_null()) << form.dump();
        EXPECT_EQ("SetPin", key["OperationAttributes"].value("CONTROL_TYPE", ""));
        EXPECT_EQ("STR_ENTER_EXTRA_LABEL_PIN", key["OperationAttributes"].value("EXTRA_LABEL", ""));
        EXPECT_EQ("SetPinID", identifier["OperationAttributes"].value("CONTROL_TYPE", ""));
        EXPECT_FALSE(identifier["OperationAttributes"].contains("EXTRA_LABEL"));

        const NameValues local = {{"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE",
                                   "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL"}};
        const auto with = [&](NameValues more) {
            NameValues pairs = local;
            pairs.insert(pairs.end(), more.begin(), more.end());
            return pairs;
        };
        // Refused by the form's rules, misspelt, refused by the firmware's rule: nothing enabled.
        for (const NameValues& refused : {
                 with({{"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY",
                        std::string(kPagesMasterKey) + std::string(20, 'x')}}),
                 with({{"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY",
                        std::string(kPagesMasterKey) + "\xC3\xA4"}}),
                 with({{"ATTR_NAME_MANAGED_SED_NEW_MASTER_KY", kPagesMasterKey}}),
                 with({{"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", "PageKey2026xy"}}),
             }) {
            const std::string reply =
                pages.Run("OPERATION_MANAGED_SED_ENABLE", controller, refused);
            EXPECT_NE("ExecutedWithMessage", kvt_test::PageStatus(reply)) << reply;
        }
        // Asked to record the settings (the identifier, never the key or the password), then run.
        const std::string pageId =
            PageIdOfReply(pages.Open("OPERATION_MANAGED_SED_ENABLE", controller));
        const NameValues enable =
            with({{"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", kPagesMasterKey},
                  {"ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", "page-key-1"},
                  {"ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD", kPagesAdapterPassword}});
        const std::string asked = pages.Submit(pageId, enable, false);
        ASSERT_EQ("ConfirmNeeded", kvt_test::PageStatus(asked)) << asked;
        EXPECT_NE(std::string::npos, asked.find("STR_NOTE_SET_ENCRYPTION_KEY_RECORD_SED|"))
            << asked;
        EXPECT_NE(std::string::npos, asked.find("page-key-1")) << "the identifier is recorded";
        const std::string done = pages.Submit(pageId, enable, true);
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_NE(std::string::npos, done.find("STR_MANAGED_SED_ENABLE_SUCCESS")) << done;
        bool enabled = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            enabled = (hw.controllers[0]->managedSed.mode & 0x01) != 0;
        });
        EXPECT_TRUE(enabled);
        const std::string dashboard = app.Get("/GetEncryptionDashboard.json?PROP=Dashboard").body;
        EXPECT_NE(std::string::npos, dashboard.find("STR_SED_OFS|4")) << dashboard;

        // The controller's drive choice reaches the take of ownership: the one drive chosen.
        const nlohmann::ordered_json take =
            kvt_test::ReplyPage(pages.Open("OPERATION_MANAGED_SED_TAKE_OWNERSHIP", controller));
        const nlohmann::ordered_json offered = FindControl(take["Controls"], "ATTR_NAME_UNIQUE_ID");
        ASSERT_TRUE(offered.is_object());
        ASSERT_EQ(2u, offered["Values"].size()) << "the two drives holding no array";
        const std::string taken =
            pages.Submit(take.value("PageId", ""),
                         {{"ATTR_NAME_UNIQUE_ID", offered["Values"][0].get<std::string>()}}, true);
        EXPECT_NE(std::string::npos, taken.find("STR_MANAGED_SED_TAKE_OWNERSHIP_SUCCESS")) << taken;
        EXPECT_EQ(kPagesOwned, (Flags("CN0:1:3") | Flags("CN0:1:4")) & kPagesOwned);
        EXPECT_NE(Flags("CN0:1:3") & kPagesOwned, Flags("CN0:1:4") & kPagesOwned)
            << "one drive taken, the other left in factory state";

        // The foreign drive: a wrong key imports nothing, its own imports it.
        const nlohmann::ordered_json import = kvt_test::ReplyPage(
            pages.Open("OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE", controller));
        const nlohmann::ordered_json foreign =
            FindControl(import["Controls"], "ATTR_NAME_UNIQUE_ID");
        ASSERT_TRUE(foreign.is_object());
        ASSERT_EQ(1u, foreign["Values"].size());
        const std::string drive = foreign["Values"][0].get<std::string>();
        for (const char* typed : {"Old#Ctl-Key8", kPagesForeignKey})
            pages.Run("OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE", controller,
                      {{"ATTR_NAME_UNIQUE_ID", drive},
                       {"ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY", typed}});
        EXPECT_NE(std::string::npos,
                  pages.replies.back().find("STR_MANAGED_SED_IMPORT_FOREIGN_DRIVE_SUCCESS"))
            << pages.replies.back();
        EXPECT_EQ(kPagesOwned, Flags("CN0:1:5") & (kPagesOwned | kPagesFactory));

        // Its PSID: a wrong one reverts nothing, its own returns it to factory state.
        for (const char* typed : {"PSID-CN0-1-5-E4", kPagesPsid})
            pages.Run("OPERATION_MANAGED_SED_REVERT_WITH_PSID", drive,
                      {{"ATTR_NAME_MANAGED_SED_PSID", typed}});
        EXPECT_NE(std::string::npos,
                  pages.replies.back().find("STR_MANAGED_SED_REVERT_WITH_PSID_SUCCESS"))
            << pages.replies.back();
        EXPECT_EQ(kPagesFactory, Flags("CN0:1:5") & (kPagesOwned | kPagesFactory));

        for (const std::string& reply : pages.replies)
            for (const std::string& secret :
                 {std::string(kPagesMasterKey), std::string(kPagesAdapterPassword),
                  std::string(kPagesForeignKey), std::string("Old#Ctl-Key8"),
                  std::string(kPagesPsid), std::string("PSID-CN0-1-5-E4")})
                for (const std::string& spelling : {secret, Common::ToLower(secret)})
                    EXPECT_EQ(std::string::npos, reply.find(spelling))
                        << spelling << " in " << reply;
    });
}

}  // namespace
