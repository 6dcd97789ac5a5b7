// The printer's layouts and the error report, the wrapping, the tokenizer and the vocabulary.

#include "LIBKVTSCL/src/base/Printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/SecretNames.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"

namespace {

using namespace KVTSCL_PRIVATE;

// The printer's error state as the command run leaves it before a command.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        g_cliErrorCode = 0;
        g_cliExitRequested = false;
        g_cliExitOnErrorSetting = false;
    }
    std::string Output() { return out_.GetString(); }

    Common::OutputStreamToBuffer out_;
    CLIPrinter printer_{&out_, true};
};

// A device that refuses one operation with a reason.
class RefusingDevice : public kvt_test::PlainDevice {
public:
    RefusingDevice(std::string operation, std::string reason)
        : operation_(std::move(operation)), reason_(std::move(reason)) {}
    bool HasUnavailableOperation(const std::string& name) override { return name == operation_; }
    Common::shared_ptr<Core::AttributeSource> GetUnavailableOperation(
        const std::string& name) override {
        if (name != operation_) return {};
        Common::shared_ptr<Core::AttributeSource> record(new Core::AttributeSource());
        record->SetAttribute("ATTR_NAME_UNAVAILABLE_REASON", Core::AttributeValue(reason_));
        return record;
    }

private:
    std::string operation_;
    std::string reason_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(PrinterTest, AnErrorIsFramedByEmptyLinesAndSetsTheCode) {
    printer_.PrintError("abc", "", 1);
    EXPECT_EQ(Output(), "\nError: abc\n\n");
    EXPECT_EQ(g_cliErrorCode, 1);
    EXPECT_FALSE(g_cliExitRequested);

    out_.Clear();
    g_cliExitOnErrorSetting = true;
    printer_.PrintError("abc", "see the log", 3);
    EXPECT_EQ(Output(), "\nError: abc\nsee the log\n");
    EXPECT_EQ(g_cliErrorCode, 3);
    EXPECT_TRUE(g_cliExitRequested);

    // Disabled: nothing printed, the code still recorded.
    out_.Clear();
    CLIPrinter quiet(&out_, false);
    quiet.PrintError("abc", "", 5);
    quiet.PrintLine("x");
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(g_cliErrorCode, 5);
}

TEST_F(PrinterTest, ALongErrorWrapsAt79BehindSevenBlanks) {
    std::string message;
    for (int i = 0; message.size() < 200; ++i) message += "word" + std::to_string(i) + " ";
    message.pop_back();
    printer_.PrintError(message, "", 1);
    const std::vector<std::string> lines = Lines(Output());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "");
    EXPECT_EQ(lines.back(), "");
    std::string words;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(lines[i].size(), 79u);
        EXPECT_EQ(lines[i].compare(0, 7, i == 1 ? "Error: " : "       "), 0);
        EXPECT_NE(lines[i][7], ' ');
        words += (i == 1 ? "" : " ") + lines[i].substr(7);
    }
    EXPECT_EQ(words, message);  // every word whole, in order
}

TEST_F(PrinterTest, UnavailableOperationsGiveTheirReasons) {
    const auto report = [&](bool reasons, Common::shared_ptr<Core::Device> device,
                            const std::string& operation) {
        out_.Clear();
        if (reasons)
            printer_.PrintOperationUnavailableReasons(device, operation);
        else
            printer_.PrintOperationUnavailable(device, operation);
        std::string joined;  // the message without its layout
        for (const std::string& line : Lines(Output())) {
            if (line.empty()) continue;
            joined += (joined.empty() ? "" : "|") + line.substr(7);
        }
        return joined;
    };
    const std::string sed = "OPERATION_WRITE_SED_TAKE_OWNERSHIP";
    Common::shared_ptr<Core::Device> notApplicable(
        new RefusingDevice(sed, "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"));
    EXPECT_EQ(report(true, notApplicable, sed),
              "This operation is not supported with the current configuration. Use the "
              "|\"show\" command on devices to show additional details about the|configuration."
              "|Reasons: |  - There are no applicable devices available|  - The operation does "
              "not apply to one or more supplied devices|  - SED encryption is not enabled on "
              "the current controller");
    EXPECT_EQ(g_cliErrorCode, 1);
    // The plain report, or another operation, gives the reason's text.
    const std::string reason = "|Reason: Not Applicable";
    EXPECT_NE(report(false, notApplicable, sed).find(reason), std::string::npos);
    Common::shared_ptr<Core::Device> other(new RefusingDevice(
        "OPERATION_WRITE_DELETE_ARRAY", "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"));
    EXPECT_NE(report(true, other, "OPERATION_WRITE_DELETE_ARRAY").find(reason), std::string::npos);
    // A reason the catalogue lacks reads as its key; no record, no reason.
    Common::shared_ptr<Core::Device> unknown(new RefusingDevice("OP", "ATTR_VALUE_PLANTED"));
    EXPECT_NE(report(false, unknown, "OP").find("|Reason: ATTR_VALUE_PLANTED"), std::string::npos);
    const Common::shared_ptr<Core::Device> plain = kvt_test::NewPlainDevice();
    const std::string wrappedBare = report(true, plain, sed);
    EXPECT_EQ(wrappedBare.find("Reason"), std::string::npos);
    EXPECT_EQ(report(false, plain, sed), wrappedBare);
    EXPECT_EQ(GetUnavailableReason(plain, sed), "");
    EXPECT_EQ(GetUnavailableReason(unknown, "OP"), "ATTR_VALUE_PLANTED");
}

TEST_F(PrinterTest, PaddingAndItemLines) {
    printer_.Print("abcdefghij", 40);
    EXPECT_EQ(Output(), "abcdefghij" + std::string(30, ' '));
    out_.Clear();
    printer_.Print("abcdefghij", 4);
    printer_.PrintLine("");
    printer_.PrintLine("ab", 4);  // the line feed counts, the padding follows it
    EXPECT_EQ(Output(), "abcdefghij\nab\n ");

    out_.Clear();
    printer_.PrintIndentedLines("a*-*b", "   <", ">\n");
    printer_.PrintIndentedLines("a*-*a*-*", "", "\n");  // the last separator is implied
    printer_.PrintIndentedLines("", "never", "\n");
    EXPECT_EQ(Output(), "   <a>\n   <b>\na\na\n");
}

TEST(TextWrap, LineEndsBlanksAndLongWords) {
    struct Case {
        const char* what;
        std::string text;
        std::string prefix;
        int width;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", "abc def", "Error: ", 79, "Error: abc def"},
        {"a word moves to the next line", "aaa bbb ccc", "> ", 8, "> aaa\n  bbb\n  ccc"},
        {"a word longer than a line is cut", "abcdefghijk", "> ", 5, "> abc\n  def\n  ghi\n  jk"},
        {"the first word one too long for the first line", "abcd", "> ", 5, "> abc\n  d"},
        {"line feeds", "ab\ncd\n", "> ", 79, "> ab\n  cd\n  "},
        {"empty prefix: blanks at a line start go", "abcd  ef", "", 4, "abcd\nef"},
        {"empty prefix: a line after a line feed starts empty", "ab\ncd", "", 4, "ab\n\ncd"},
        {"no width", "aaa bbb", "> ", 0, "> aaa bbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrapText(c.text, c.prefix, c.width), c.expected);
    }
    EXPECT_EQ(WordAt("one two three", 5), "two");
    EXPECT_EQ(WordAt("one two", 3), "one");
    EXPECT_EQ(WordAt("x", 7), "x");
}

TEST(Vocabulary, LinesNormaliseOnce) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"CTRL SLOT=1 PD ALL SHOW", "controller slot=1 physicaldrive all show"},
        {"ctrl slot=1 ld all show", "controller slot=1 logicaldrive all show"},
        {"ctrl slot=0 create type=ld drives=all",
         "controller slot=0 create type=logicaldrive drives=all"},
        {"ctrl slot=0 create type=\"ld\" drives=all",
         "controller slot=0 create type=logicaldrive drives=all"},
        {"ctrl slot=1 create type=ld drives=1I:1:1",
         "controller slot=1 create type=logicaldrive drives=1i:1:1"},
        {"ldl=MyLabel", "logicaldrivelabel=MyLabel"},
        {"logicaldrivelabel=pd", "logicaldrivelabel=pd"},
        {"ld 1 modify ldl=\"My  Label\"", "logicaldrive 1 modify logicaldrivelabel=\"My  Label\""},
        {"array ad", "array AD"},
        {"ARRAY b show", "array B show"},
        {"array all show", "array all show"},
        {"x", "exit"},
        {"eoe", "exitonerror"},
        // The word after a device keyword is expanded like any other.
        {"ctrl slot=3 pd as show status", "controller slot=3 physicaldrive allspares show status"},
        {"ctrl slot=3 pd au show", "controller slot=3 physicaldrive allunassigned show"},
        {"ctrl slot=3 pd ad show", "controller slot=3 physicaldrive alldata show"},
        {"ctrl slot=3 ld x show", "controller slot=3 logicaldrive exit show"},
        {"ss=64 ctrl", "stripsize=64 controller"},
        {" \t ctrl\t\tall   show ", "controller all show"},
        {"   ", ""},
        // Secrets and other case-keeping values keep what was typed, short forms included.
        {"ctrl slot=1 login password=x", "controller slot=1 login password=x"},
        {"ctrl slot=1 login password=Secret", "controller slot=1 login password=Secret"},
        {"mk=ad", "masterkey=ad"},
        {"setmasterkey nmk=\"pd\"", "setmasterkey newmasterkey=\"pd\""},
        {"ctrl slot=1 rm=x", "controller slot=1 raidmode=exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ExpandAbbreviations(c.line), c.expected);
    }
}

TEST(Vocabulary, SecretValuesAreMaskedAsTyped) {
    struct Case {
        const char* line;
        const char* masked;
    };
    const Case cases[] = {
        {"ctrl slot=1 login user=crypto password=Abc!",
         "ctrl slot=1 login user=crypto password=********"},
        {"ctrl  slot=1 setmasterkey MK=\"a b\"\tnmk=x",
         "ctrl  slot=1 setmasterkey MK=********\tnmk=********"},
        {"pd 1i:1:1 modify psid=X1 answer=\"blue",
         "pd 1i:1:1 modify psid=******** answer=********"},
        {"curpassword=a spassword=b ctrlpassword=c",
         "curpassword=******** spassword=******** ctrlpassword=********"},
        {"password= ldl=Secret question=Q file=k", "password= ldl=Secret question=Q file=k"},
        // Joined by a colon, misspelt, or with the value as the next word.
        {"ctrl slot=3 password:Rel6Colon-Zz show", "ctrl slot=3 password:******** show"},
        {"MASTERKEY:Sed!Key masterkeyidentifier=sedkey01",
         "MASTERKEY:******** masterkeyidentifier=sedkey01"},
        {"pasword=Abc passwrd=Def psd=Ghi foreignmasterky=Jkl anwser=Mno",
         "pasword=******** passwrd=******** psd=******** foreignmasterky=******** "
         "anwser=********"},
        {"mypwd=a old-key=b user_pass=c", "mypwd=******** old-key=******** user_pass=********"},
        {"login password Abc forced", "login password ******** forced"},
        {"PASSWORD;Abc passwordDef psid-XY12", "PASSWORD;******** password******** psid-********"},
        {"login password= Abc user=crypto", "login password= ******** user=crypto"},
        {"login password = Abc user=crypto", "login password = ******** user=crypto"},
        {"login masterkey : Abc", "login masterkey : ********"},
        // A value quoted with "'" is one value however many blanks it holds.
        {"login password='Rel6 Colon-Zz' user=crypto", "login password=******** user=crypto"},
        {"login password 'Rel6 Colon Zz", "login password ********"},
        {"login password='a'b user=c", "login password=******** user=c"},
        // Words of the engine's own stay: drive lists, identifiers, settings.
        {"ctrl slot=3 pd cn0:1:3 sedtakeownership drives=cn0:1:3,cn0:1:4",
         "ctrl slot=3 pd cn0:1:3 sedtakeownership drives=cn0:1:3,cn0:1:4"},
        {"modify masterkeyidentifier=id1 keymanagerauthentication=on size=max",
         "modify masterkeyidentifier=id1 keymanagerauthentication=on size=max"},
        // A word in the place of a secret, on a line that takes one (by its verb, by a log-in or
        // a setting that asks for one, by a secret named), is masked whole when the engine
        // cannot read it, whatever it holds: an unknown name, "=", ":", quotes. A secret's name
        // mistyped there shows, joined to its value by "=" or ":"; a word of the engine's that
        // takes no value there has its value masked.
        {"ctrl slot=3 login user=crypto VALUE", "ctrl slot=3 login user=crypto ********"},
        {"CTRL SLOT=3 LOGIN USER=crypto pw=Abc forced",
         "CTRL SLOT=3 LOGIN USER=crypto ******** forced"},
        {"ctrl slot=3 login Pw-With=Equals9 user=crypto", "ctrl slot=3 login ******** user=crypto"},
        {"login pasword=Abc Pass=Word:9 mypwd=a \"Q w=e\" user=crypto",
         "login pasword=******** ******** ******** ******** user=crypto"},
        {"ctrl slot=3 login user=crypto password:Rel6Colon-Zz",
         "ctrl slot=3 login user=crypto password:********"},
        {"ctrl slot=3 login user=crypto ,password=Abc masterkeyA1=x",
         "ctrl slot=3 login user=crypto ,password=******** ********"},
        {"ctrl slot=3 login user=crypto ld=Abc pd=Def masterkeyidentifier=id1",
         "ctrl slot=3 login user=crypto ld=******** pd=******** masterkeyidentifier=id1"},
        {"login PASSWORD;Abc passwordDef psid-XY12", "login ******** ******** ********"},
        {"ctrl slot=3 pd cn0:1:5 srtowp ZX0123AB", "ctrl slot=3 pd cn0:1:5 srtowp ********"},
        {"ctrl slot=3 sedimport drives=all Old#Key", "ctrl slot=3 sedimport drives=all ********"},
        {"ctrl slot=3 array A encode user=crypto Abc",
         "ctrl slot=3 array A encode user=crypto ********"},
        {"ctrl slot=3 modify unlockvolumes Abc", "ctrl slot=3 modify unlockvolumes ********"},
        {"ctrl slot=3 modify masterkey=a Abc", "ctrl slot=3 modify masterkey=******** ********"},
        // Whatever joins a secret's name to the word before it; a value runs to the engine's
        // blank, past what only reads as one; a role's value of more than letters may hold one,
        // past the marks that end it.
        {"modify encryption=on,masterkey=Abc question=a|answer=Def",
         "modify encryption=on,masterkey=******** question=a|answer=********"},
        {"login user=crypto\xC2\xA0password=Ab\xC2\xA0"
         "cd forced",
         "login user=crypto\xC2\xA0password=******** forced"},
        {"login user=crypto\npassword=Abc", "login user=crypto\npassword=********"},
        {"login user=crypto;password=Abc", "login user=crypto;password=********"},
        {"login user=crypto;Abc", "login user=crypto;********"},
        {"login user=crypto, password=Abc", "login user=crypto, password=********"},
        {"login user=cryptoAbc1", "login user=********"},
        {"login user=crypto\xE3\x80\x80"
         "Abc",
         "login user=crypto\xE3\x80\x80********"},
        // A name in other letters; a secret's name inside a quoted value.
        {"modify encryption=on,\xEF\xBD\x90\xEF\xBD\x81ss=Abc",
         "modify encryption=on,\xEF\xBD\x90\xEF\xBD\x81ss=********"},
        {"ctrl slot=3 ld 1 modify ldl=\"my password=Abc\" forced",
         "ctrl slot=3 ld 1 modify ldl=\"my password=********\" forced"},
        // A verb typed nearly right, or joined to its secret.
        {"ctrl slot=3 logon user=crypto Abc", "ctrl slot=3 logon user=crypto ********"},
        {"ctrl slot=3 pd 1i:1:1 srtowp,Abc", "ctrl slot=3 pd 1i:1:1 srtowp,********"},
        {"ctrl slot=3 login user=boss", "ctrl slot=3 login user=boss"},
        {"ctrl slot=3 ld 1 modify logicaldrivelabel=a,b;c",
         "ctrl slot=3 ld 1 modify logicaldrivelabel=a,b;c"},
        // Elsewhere an unknown word stays, to be named in its syntax error; so does the target.
        {"ctrl slot=3 modify rebuildpriority=high Abc",
         "ctrl slot=3 modify rebuildpriority=high Abc"},
        {"ctrl slot=3 array A show Abc", "ctrl slot=3 array A show Abc"},
        {"help show Abc", "help show Abc"},
        // A help line asking about a verb that takes a secret: the words after it as on its line.
        {"help login Abc", "help login ********"},
        {"help\tctrl slot=3 login user=crypto Abc", "help\tctrl slot=3 login user=crypto ********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MaskSecretValues(c.line), c.masked);
    }
    // The values themselves, for the guard on what the line prints.
    EXPECT_EQ((std::vector<std::string>{"Rel6Colon-Zz", "passwrd", "Abc"}),
              SecretValues("login password:Rel6Colon-Zz user=crypto passwrd Abc"));
    // A word masked whole reaches an error a part at a time too.
    EXPECT_EQ((std::vector<std::string>{"Pw-With", "Equals9", "Pw-With=Equals9"}),
              SecretValues("ctrl slot=3 login Pw-With=Equals9 user=crypto"));
    EXPECT_EQ((std::vector<std::string>{"Rel6", "Colon-Zz", "Rel6 Colon-Zz"}),
              SecretValues("login password='Rel6 Colon-Zz' user=crypto"));
}

// An error quoting a word of the line masks what of it lies in a secret of the line, and leaves
// the words of the engine's own, a secret's mistyped name and a role with marks after it.
TEST(Vocabulary, AWordQuotedFromALineIsMaskedWithItsPlace) {
    const std::string line = "ctrl slot=3 login pw-with=equals9 user=crypto";
    EXPECT_EQ(MaskWordOfLine(line, "pw-with"), "********");
    EXPECT_EQ(MaskWordOfLine(line, "equals9"), "********");
    EXPECT_EQ(MaskWordOfLine(line, "user"), "user");
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 modify password:abc", "password:abc"),
              "password:********");
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 login user=crypto ,password=abc", ",password"),
              ",password");
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 login user=crypto, password=abc", "crypto,"), "crypto,");
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 login user=crypto,abc1", "crypto,abc1"),
              "crypto,********");
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 login user=crypto abc#1", "abc#1"), "********");
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 modify raid=5 abc", "abc"), "abc");
    // A word the line does not hold keeps the masking of its own secret values.
    EXPECT_EQ(MaskWordOfLine("ctrl slot=3 modify raid=5", "password:abc"), "password:********");
}

// A line leaving a secret's name without its value (the next line may be the value), a line that
// may be a secret alone, and the secret's name a refusal of a word suggests.
TEST(Vocabulary, WhereALineWantsASecretAndWhichItNames) {
    const std::string login = "ctrl slot=3 login user=crypto ";
    for (const std::string& line : std::vector<std::string>{
             login + "password=", login + "password", login + "password= forced",
             "ctrl slot=3 setrecoveryparams answer= question=pet"})
        EXPECT_TRUE(LeavesSecretOut(line)) << line;
    for (const std::string& line : std::vector<std::string>{
             login + "password=Abc", login + "password Abc", login, "ctrl slot=3 show"})
        EXPECT_FALSE(LeavesSecretOut(line)) << line;

    for (const char* line : {"Zr10#Wq10!x", "my pet's name", "pasword=Abc"})
        EXPECT_TRUE(MayBeSecretAlone(line)) << line;
    for (const char* line : {"ctrl slot=3 show", "password=Abc", "exit", "", "   "})
        EXPECT_FALSE(MayBeSecretAlone(line)) << line;

    struct Case {
        std::string line;
        const char* word;
        const char* suggested;
    };
    const Case cases[] = {
        {login + "pasword=abc", "pasword", "password"},
        {login + "password:abc", "password:abc", "password"},
        {login + ",password=abc", ",password", "password"},
        {login + "password=", "password", "password"},
        {login + "abc#1", "abc#1", "password"},
        {"ctrl slot=3 setpasswd suser=crypto abc#1", "abc#1", "spassword"},
        {"ctrl slot=3 sedimport drives=all old#key", "old#key", "foreignmasterkey"},
        {"help login abc#1", "abc#1", "password"},
        {"ctrl slot=3 modify raid=5 abc", "abc", ""},
        {login + "ld=abc", "logicaldrive", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretNameToSuggest(c.line, c.word), c.suggested) << c.line;
}

// Every secret word of the one list, and its short forms, is masked in any letter case; the
// words that only look alike are the engine's own.
TEST(Vocabulary, TheSecretWordsAreTheOnesMasked) {
    std::vector<std::string> words;
    for (const std::string_view word : KVTCOMMON::SecretWords()) words.emplace_back(word);
    for (const char* name : {"password", "masterkey", "psid", "answer"})
        EXPECT_NE(std::find(words.begin(), words.end(), name), words.end()) << name;
    for (const char* shortForm : {"mk", "nmk", "fmk", "rfmk"}) words.emplace_back(shortForm);
    for (const std::string& name : words) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsSecretParameter(ExpandAbbreviations(name)));
        // The engine keeps a secret's case: lower-cased it would be another.
        EXPECT_TRUE(IsCaseKeepingParameter(ExpandAbbreviations(name)));
        EXPECT_EQ(MaskSecretValues(name + "=v " + Common::ToUpper(name) + "=w"),
                  name + "=******** " + Common::ToUpper(name) + "=********");
    }
    for (const char* name : {"question", "ldl", "mki", "user", "masterkeyidentifier"})
        EXPECT_FALSE(IsSecretParameter(ExpandAbbreviations(name))) << name;
}

TEST(Vocabulary, WordListsAndGroups) {
    EXPECT_TRUE(IsCommandWord("show"));
    EXPECT_FALSE(IsCommandWord("Show"));
    EXPECT_FALSE(IsCommandWord("show "));
    EXPECT_TRUE(IsCommandWord("genzorrep"));
    EXPECT_TRUE(IsCommandWord("genadurep"));
    EXPECT_TRUE(IsFlagWord("forced"));
    EXPECT_FALSE(IsParameterName("forced"));
    EXPECT_TRUE(IsParameterName("logicaldrivelabel"));
    EXPECT_FALSE(IsParameterName("osname"));
    EXPECT_TRUE(IsCaseKeepingParameter("osname"));
    EXPECT_TRUE(IsTargetTypeWord("nvmeslots"));
    EXPECT_FALSE(IsTargetTypeWord("target "));

    struct Case {
        const char* line;
        bool group;
    };
    const Case cases[] = {
        {"controller all show", true},
        {"controller slot=1 physicaldrive port=1i show", true},
        {"controller slot=1 physicaldrive 1i:1:1 show", false},
        {"controller serialnumber=xall1 show", true},
        {"controller slot=1 show status=ok", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TargetNamesGroup(c.line), c.group);
    }
}

std::vector<int> g_seenCharacters;
int RecordCharacter(int c) {
    g_seenCharacters.push_back(c);
    return 1;
}

TEST(Conversions, TokenizerTestsAndLookups) {
    struct Case {
        std::string text;
        bool keepQuotes;
        char delimiter;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a b", false, ' ', {"a", "b"}},
        {"a   b", false, ' ', {"a", "b"}},
        {" a", false, ' ', {"", "a"}},
        {"a ", false, ' ', {"a"}},
        {"", false, ' ', {}},
        {"   ", false, ' ', {""}},
        {"set \"a b\" c", true, ' ', {"set", "\"a b\"", "c"}},
        {"set \"a b\" c", false, ' ', {"set", "a b", "c"}},
        {"x \"a b", true, ' ', {"x", "\"a b"}},
        {"x \"\"", false, ' ', {"x"}},
        {"1i:1:2", true, ':', {"1i", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        EXPECT_EQ(SplitString(c.text, c.keepQuotes, c.delimiter).Std(), c.words);
    }

    EXPECT_TRUE(AllCharsMatch(std::isdigit, "123"));
    EXPECT_TRUE(AllCharsMatch(std::isdigit, ""));
    for (const char* text : {"12a", "-1", "1 2", "1\xB2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AllCharsMatch(std::isdigit, text));
    }
    // Bytes above 0x7F reach the test as the unsigned values the <cctype> tests take.
    g_seenCharacters.clear();
    EXPECT_TRUE(AllCharsMatch(RecordCharacter,
                              "\xC3\xFF"
                              "a"));
    EXPECT_EQ(g_seenCharacters, (std::vector<int>{0xC3, 0xFF, 'a'}));

    const ParameterList parameters{{"Size", "1"}, {"size", "2"}, {"size", "3"}};
    EXPECT_EQ(FindParameterValue(parameters.Begin(), parameters.End(), "size", "d"), "2");
    EXPECT_EQ(FindParameterValue(parameters.Begin(), parameters.End(), "sizes", "d"), "d");

    std::vector<std::string> keys{"b", "ab", "\xC3", "a", "B"};
    SortStrings(keys.begin(), keys.end(), DeviceTitleOrder{});
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3"}));
    SortStrings(keys.begin(), keys.end(), DeviceTitleOrder{CLIPrinter(), 1});
    EXPECT_EQ(keys, (std::vector<std::string>{"\xC3", "b", "ab", "a", "B"}));
}

}  // namespace
