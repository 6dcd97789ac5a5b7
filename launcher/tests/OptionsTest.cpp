#include "launcher/src/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/src/WindowHost.h"

namespace {

using KVTLAUNCHER::LauncherOptions;
using KVTLAUNCHER::ParseOptions;

struct ParseCase {
    std::vector<std::string> arguments;
    bool valid;
    std::string lang;  // expected when valid
};

TEST(LauncherOptions, CommandLines) {
    const ParseCase cases[] = {
        {{}, true, ""},
        {{"-lang", "de", "-lang", "fr"}, true, "fr"},
        {{"-lang", "-x", "en"}, true, "en"},
        {{"-"}, true, ""},
        {{"-", "-lang", "en"}, true, "en"},
        {{"-lang", ""}, true, ""},
        {{"-nosession", "-base", "/srv/root", "-server", "h:1", "-updatesfile", "u.csv",
          "-vlogfile", "v.log", "-ui", "headless", "-urlfile", "/tmp/u"},
         true,
         ""},
        {{"-offline"}, false, ""},
        {{"-lang"}, false, ""},
        {{"-lang", "-base", "x"}, false, ""},
        {{"-lang", "-x"}, false, ""},
        {{"-lang", "-"}, false, ""},  // "-" names the unnamed mode
        {{"word"}, false, ""},
        {{"-LANG", "en"}, false, ""},
        {{"-", "-"}, false, ""},
        {{""}, false, ""},
        {{"-unknown"}, false, ""},
        {{"/nosession"}, false, ""},  // only "-" marks an option here
        {{"-lang", "en", "stray"}, false, ""},
    };
    for (const ParseCase& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += " [" + a + "]";
        LauncherOptions options;
        EXPECT_EQ(ParseOptions(c.arguments, options), c.valid) << line;
        if (c.valid) {
            EXPECT_EQ(options.lang, c.lang) << line;
        }
    }
}

TEST(LauncherOptions, ValuesAndSwitchesLandInTheirFields) {
    LauncherOptions options;
    ASSERT_TRUE(
        ParseOptions({"-nosession", "-base", "/srv/root", "-server", "h:1", "-updatesfile", "u.csv",
                      "-vlogfile", "v.log", "-ui", "browser", "-urlfile", "/tmp/u"},
                     options));
    EXPECT_TRUE(options.nosession);
    EXPECT_FALSE(options.offline);
    EXPECT_EQ(options.base, "/srv/root");
    EXPECT_EQ(options.server, "h:1");
    EXPECT_EQ(options.updatesfile, "u.csv");
    EXPECT_EQ(options.vlogfile, "v.log");
    EXPECT_EQ(options.ui, "browser");
    EXPECT_EQ(options.urlfile, "/tmp/u");
}

TEST(LauncherOptions, SplitKeepsEmptyPieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(KVTLAUNCHER::SplitOptionList("", '|'), V{""});
    EXPECT_EQ(KVTLAUNCHER::SplitOptionList("a||b|", '|'), (V{"a", "", "b", ""}));
}

TEST(LauncherOptions, InterfaceChoice) {
    using KVTLAUNCHER::UiKind;
    struct Case {
        std::string value;
        bool display, window, ok;
        UiKind kind;
    };
    const Case cases[] = {
        {"", true, true, true, UiKind::Window},
        {"", true, false, true, UiKind::Browser},
        {"", false, true, true, UiKind::Headless},
        {"window", false, false, true, UiKind::Window},
        {"browser", false, true, true, UiKind::Browser},
        {"headless", true, true, true, UiKind::Headless},
        {"Window", true, true, false, UiKind::Headless},
        {"tty", true, true, false, UiKind::Headless},
    };
    for (const Case& c : cases) {
        UiKind kind = UiKind::Headless;
        EXPECT_EQ(KVTLAUNCHER::ChooseUi(c.value, c.display, c.window, kind), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(kind, c.kind) << c.value << c.display << c.window;
        }
    }
}

TEST(LauncherOptions, StartUrl) {
    EXPECT_EQ(KVTLAUNCHER::BuildStartUrl("127.0.0.1:51234", "en", "T0K"),
              "http://127.0.0.1:51234/kvt.htm?WLA=1#t=T0K");
    EXPECT_EQ(KVTLAUNCHER::BuildStartUrl("127.0.0.1:51234", "ja", "T0K"),
              "http://127.0.0.1:51234/kvt.htm?WLA=1&lang=ja#t=T0K");
    EXPECT_EQ(KVTLAUNCHER::BuildStartUrl("127.0.0.1:1", "jap", "x"),
              "http://127.0.0.1:1/kvt.htm?WLA=1#t=x");
}

TEST(WindowRules, HiddenFrameAndCaption) {
    EXPECT_TRUE(KVTLAUNCHER::IsDiskToolNavigation("KVTHiddenFrame", "http://h/diskman.htm"));
    EXPECT_FALSE(KVTLAUNCHER::IsDiskToolNavigation("KVTHiddenFrame", "http://h/DiskMan.htm"));
    EXPECT_FALSE(KVTLAUNCHER::IsDiskToolNavigation("kvthiddenframe", "http://h/diskman.htm"));
    EXPECT_FALSE(KVTLAUNCHER::IsDiskToolNavigation("", "http://h/diskman.htm"));
    EXPECT_FALSE(KVTLAUNCHER::IsDiskToolNavigation("KVTHiddenFrame", "about:blank"));
    EXPECT_TRUE(KVTLAUNCHER::IsCaptionTitle("Storage"));
    EXPECT_TRUE(KVTLAUNCHER::IsCaptionTitle(""));
    EXPECT_TRUE(KVTLAUNCHER::IsCaptionTitle("My http page"));
    EXPECT_FALSE(KVTLAUNCHER::IsCaptionTitle("http://127.0.0.1:1/kvt.htm"));
    EXPECT_TRUE(KVTLAUNCHER::IsCaptionTitle("HTTP"));
}

}  // namespace
