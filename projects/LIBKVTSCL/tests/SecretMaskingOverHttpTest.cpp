// Secrets typed at the console page however they are joined to the words around them: the
// default machine's controller in slot 3 has encryption enabled with a crypto-officer password.
// Each line holds a secret of its own after a secret's name, in a secret's place or beside a
// mistyped verb; neither the page's echo (EchoCLICommand), the echo a line's reply carries, the
// reply itself, the debug and application logs nor the simulator's command log shows it, in any
// letter case.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

void SlotThreeEncryptionOn(sim::Hardware& hw) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == 3) {
            controller->encryption.emplace();
            controller->encryption->enabled = true;
            controller->encryption->SetPassword(0, "Offic3r#Pass");
        }
}

// The line with its secret in place of "{S}".
std::string WithSecret(const std::string& line, const std::string& secret) {
    std::string text = line;
    for (std::size_t at = text.find("{S}"); at != std::string::npos; at = text.find("{S}"))
        text.replace(at, 3, secret);
    return text;
}

// The text with each run of blanks and line breaks as one blank: a message as said, not as
// wrapped.
std::string Flat(const std::string& text) {
    std::string flat;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
    }
    return flat;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

TEST(SecretMaskingOverHttp, NoSecretShowsWhateverJoinsIt) {
    const std::vector<std::string> lines = {
        // Joined to the role before it by a mark, a blank the engine does not split at, or a
        // control character.
        "ctrl slot=3 login user=crypto,password={S}",
        "ctrl slot=3 login user=crypto;password={S}",
        "ctrl slot=3 login user=crypto|password={S}",
        "ctrl slot=3 login user=crypto/password={S}",
        "ctrl slot=3 login user=crypto&password={S}",
        "ctrl slot=3 login user=crypto+password={S}",
        "ctrl slot=3 login user=crypto\xC2\xA0password={S}",
        "ctrl slot=3 login user=crypto\xE2\x80\x83password={S}",
        "ctrl slot=3 login user=crypto\xE3\x80\x80password={S}",
        "ctrl slot=3 login user=crypto\xE2\x80\x8Bpassword={S}",
        "ctrl slot=3 login user=crypto\xEF\xBB\xBFpassword={S}",
        "ctrl slot=3 login user=crypto\npassword={S}",
        "ctrl slot=3 login user=crypto\r\npassword={S}",
        "ctrl\xC2\xA0slot=3\xC2\xA0login\xC2\xA0user=crypto\xC2\xA0password={S}",
        "ctrl slot=3 login user=crypto,password={S} x",
        "ctrl slot=3 login user=crypto,user=user,password={S}",
        "ctrl slot=3 setpasswd suser=user,spassword={S}",
        "ctrl slot=3 setrecoveryparams question=pet,answer={S}",
        "ctrl slot=3 enableencryption encryption=on,masterkey={S}",
        "ctrl slot=3 sedimport drives=all;foreignmasterkey={S}",
        "ctrl slot=3 pd 1i:1:1 sedreverttoofswithpsid drives=1i:1:1,psid={S}",
        "ctrl slot=3 login user=crypto,password%3D{S}",
        // In a secret's place: after a role, joined to it or not, or after a verb taking one.
        "ctrl slot=3 login user=crypto,{S}",
        "ctrl slot=3 login user=crypto\xE3\x80\x80{S}",
        "ctrl slot=3 login user=crypto {S}",
        "ctrl slot=3 login user={S}",
        "ctrl slot=3 pd 1i:1:1 srtowp,{S}",
        // A mistyped verb.
        "ctrl slot=3 logon user=crypto,password={S}",
        "ctrl slot=3 logon user=crypto {S}",
        "ctrl slot=3,login user=crypto {S}",
        // The name as typed: its case, its mark, blanks around the mark, misspelt, a prefix.
        "ctrl slot=3 login user=crypto Password:{S}",
        "ctrl slot=3 login user=crypto PASSWORD = {S}",
        "ctrl slot=3 login user=crypto pasword={S}",
        "ctrl slot=3 login user=crypto passwd={S}",
        "ctrl slot=3 modify masterkey{S}",
        "ctrl slot=3 login user=crypto password=\"{S} two\"",
        "ctrl slot=3 login user=crypto password='{S} two'",
        // A line too long to run.
        "ctrl slot=3 login user=crypto " + std::string(4100, 'y') + " password={S}",
    };
    kvt::test::InFreshProcess([&lines] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SlotThreeEncryptionOn);
        // Each secret, and each half of it: no part of one may show.
        std::vector<std::string> parts;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string number = std::to_string(10 + n);
            const std::string secret = "Zr" + number + "#Wq" + number + "!x";
            parts.insert(parts.end(), {secret, "Zr" + number, "Wq" + number});
            const std::string line = WithSecret(lines[n], secret);
            SCOPED_TRACE(line.size() > 200 ? line.substr(0, 60) + "..." : line);
            const std::string pageEcho =
                nlohmann::json::parse(console.Request("EchoCLICommand", {line})).value("Echo", "");
            const kvt_test::ConsoleOverHttp::Reply reply =
                console.Send("BeginCLICommand", line, pageEcho);
            // The page shows its echo while the line runs and the reply's after: they are one.
            EXPECT_EQ(nlohmann::json::parse(reply.body).value("Echo", ""), pageEcho);
            for (const std::string& part : {secret, "Zr" + number, "Wq" + number}) {
                EXPECT_EQ(Lower(pageEcho).find(Lower(part)), std::string::npos) << pageEcho;
                EXPECT_EQ(Lower(reply.output).find(Lower(part)), std::string::npos) << reply.output;
            }
            if (!reply.question.empty()) console.Send("AbortCLICommand", "ARUserDeclined", "-");
        }
        console.ExpectSecretsNowhere(parts);
    });
}

// A secret typed as a line of its own: after a line that left it out ("password=" with nothing
// after it, "password" alone), in place of the answer to the question asking for it (the page
// declines the question, then runs the line), typed behind such a line before it ran (its echo
// asked for first), after a line refused for the secret it did not name; and a secret in a help
// line about a verb taking one, or given to a word of the engine's where a secret goes. Neither
// echo, the reply, the transcript nor a log shows it; the line after such a secret shows as typed.
TEST(SecretMaskingOverHttp, NoSecretShowsOnALineOfItsOwn) {
    struct Run {
        std::vector<std::string> lines;
        // When the page's echo is asked for: before each line begins, every one before the
        // first begins, or the last line's after it began (its request overtaken by the line's).
        enum class Echo { Before, Queued, After } order = Echo::Before;
    };
    const std::vector<Run> runs = {
        {{"ctrl slot=3 login user=crypto password=", "{S}"}},
        {{"pasword=", "{S}"}, Run::Echo::Queued},
        {{"ctrl slot=3 login user=crypto", "{S}"}},
        {{"ctrl slot=3 login user=crypto password", "{S}"}},
        {{"ctrl slot=3 setrecoveryparams question=pet", "{S}"}},
        {{"ctrl slot=3 login user=crypto password=", "{S}"}, Run::Echo::Queued},
        {{"ctrl slot=3 login user=crypto password=", "{S}"}, Run::Echo::After},
        {{"ctrl slot=3 login user=crypto", "{S}"}, Run::Echo::After},
        {{"help login {S}"}},
        {{"help\tctrl slot=3 login user=crypto {S}"}},
        {{"ctrl slot=3 login user=crypto ld={S}"}},
        {{"ctrl slot=3 login user=crypto pd={S} password"}},
    };
    kvt::test::InFreshProcess([&runs] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SlotThreeEncryptionOn);
        std::vector<std::string> parts;
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const std::string number = std::to_string(40 + n);
            const std::string secret = "Zr" + number + "#Wq" + number + "!x";
            parts.insert(parts.end(), {secret, "Zr" + number, "Wq" + number});
            std::vector<std::string> echoes;
            const auto echo = [&console](const std::string& line) {
                return nlohmann::json::parse(console.Request("EchoCLICommand", {line}))
                    .value("Echo", "");
            };
            const bool queued = runs[n].order == Run::Echo::Queued;
            if (queued)
                for (const std::string& line : runs[n].lines)
                    echoes.push_back(echo(WithSecret(line, secret)));
            bool asking = false;
            for (std::size_t k = 0; k < runs[n].lines.size(); ++k) {
                const std::string line = WithSecret(runs[n].lines[k], secret);
                SCOPED_TRACE(line);
                const bool late =
                    runs[n].order == Run::Echo::After && k + 1 == runs[n].lines.size();
                std::string pageEcho = queued ? echoes[k] : late ? std::string() : echo(line);
                if (asking) console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
                const kvt_test::ConsoleOverHttp::Reply reply =
                    console.Send("BeginCLICommand", line, late ? "(echo after)" : pageEcho);
                if (late) pageEcho = echo(line);
                EXPECT_EQ(nlohmann::json::parse(reply.body).value("Echo", ""), pageEcho);
                for (const std::string& part : {secret, "Zr" + number, "Wq" + number}) {
                    EXPECT_EQ(Lower(pageEcho).find(Lower(part)), std::string::npos) << pageEcho;
                    EXPECT_EQ(Lower(reply.output).find(Lower(part)), std::string::npos)
                        << reply.output;
                }
                asking = !reply.question.empty();
            }
            if (asking) console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
            // The secret taken, the next line is read as any other.
            if (n == 0) console.Type("notaword");
        }
        const std::string& transcript = console.Transcript();
        EXPECT_NE(transcript.find("> ********\n\nError: Syntax error at \"********\". The line was "
                                  "neither run nor shown"),
                  std::string::npos)
            << transcript;
        EXPECT_NE(transcript.find("> notaword\n\nError: Syntax error at \"notaword\"\n"),
                  std::string::npos)
            << transcript;
        EXPECT_NE(transcript.find("> help login ********\n"), std::string::npos) << transcript;
        EXPECT_NE(transcript.find("> ctrl slot=3 login user=crypto ld=********\n"),
                  std::string::npos)
            << transcript;
        console.ExpectSecretsNowhere(parts);
    });
}

// A refusal of a log-in line names the word it could not read as typed, but for a secret's value
// in it, and says how a secret is typed: a role with a mark after it, a secret's name joined by
// ":", misspelt, after a mark, left without its value, a bare value in a secret's place.
TEST(SecretMaskingOverHttp, ARefusalNamesTheWordItCouldNotRead) {
    struct Case {
        std::string line;
        std::string echo;
        std::vector<std::string> said;
    };
    const std::string login = "ctrl slot=3 login user=crypto ";
    const std::string typedAs = "Type a secret after its name and \"=\":";
    const std::vector<Case> cases = {
        {"ctrl slot=3 login user=crypto, password={S}",
         "ctrl slot=3 login user=crypto, password=********",
         {"Invalid parameters. user - crypto, Encryption"}},
        {login + "password:{S}",
         login + "password:********",
         {"Syntax error at \"password:********\". " + typedAs, "password=..."}},
        {login + "pasword={S}",
         login + "pasword=********",
         {"Syntax error at \"pasword\". " + typedAs, "password=..."}},
        {login + ",password={S}",
         login + ",password=********",
         {"Syntax error at \",password\". " + typedAs, "password=..."}},
        {login + "{S}", login + "********", {"Syntax error at \"********\". " + typedAs}},
        {login + "password=",
         login + "password=",
         {"Syntax error at \"password\". " + typedAs, "password=..."}},
        {"ctrl slot=3 setpasswd suser=crypto {S}",
         "ctrl slot=3 setpasswd suser=crypto ********",
         {"spassword=..."}},
    };
    kvt::test::InFreshProcess([&cases] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SlotThreeEncryptionOn);
        std::vector<std::string> parts;
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const std::string number = std::to_string(70 + n);
            const std::string secret = "Zr" + number + "#Wq" + number + "!x";
            parts.insert(parts.end(), {secret, "Zr" + number, "Wq" + number});
            const std::string line = WithSecret(cases[n].line, secret);
            SCOPED_TRACE(line);
            const kvt_test::ConsoleOverHttp::Reply reply =
                console.Send("BeginCLICommand", line, "(typed)");
            EXPECT_EQ(nlohmann::json::parse(reply.body).value("Echo", ""), cases[n].echo);
            for (const std::string& said : cases[n].said)
                EXPECT_NE(Flat(reply.output).find(said), std::string::npos) << reply.output;
            if (!reply.question.empty()) console.Send("AbortCLICommand", "ARUserDeclined", "-");
        }
        console.ExpectSecretsNowhere(parts);
    });
}

}  // namespace
