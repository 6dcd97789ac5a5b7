// The grammar's rows: every word help lists or answers has one, every row has help, and the
// vocabulary, the parser and the dispatcher read their words and flags from the rows.

#include "LIBKVTSCL/src/core/VerbTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/dispatch/HelpSearch.h"

namespace {

using namespace KVTSCL_PRIVATE;

// What "help <verb>" alone searches: the row's topic (its keyword set), or the verb.
HelpSearch SearchOf(const VerbRow& row) {
    return row.helpKeywords != nullptr ? HelpSearch(row.helpKeywords, std::string(), row.verb)
                                       : HelpSearch(row.verb, std::string());
}

TEST(Grammar, EveryRowHasHelpAndEveryHelpRecordARow) {
    // No record answers these two: "remotekey" is a topic of the bare help's list all the same,
    // and "help help" is not asked for. A new row has help.
    const std::set<std::string> withoutRecord = {"help", "remotekey"};
    std::set<const HelpRecord*> reached;
    for (const VerbRow& row : VerbRows()) {
        const HelpSearch search = SearchOf(row);
        EXPECT_EQ(search.found, withoutRecord.count(row.verb) == 0)
            << "\"help " << row.verb << "\" finds " << search.Matched().size() << " records";
        reached.insert(search.Matched().begin(), search.Matched().end());
    }
    for (const HelpRecord& record : HelpRecords())
        EXPECT_TRUE(reached.count(&record) != 0)
            << "no row's help reaches the record " << record.keywords;
}

TEST(Grammar, RowsAreOneAWordAndWellFormed) {
    std::set<std::string> words;
    for (const VerbRow& row : VerbRows()) {
        SCOPED_TRACE(row.verb);
        EXPECT_TRUE(words.insert(row.verb).second) << "a second row";
        EXPECT_EQ(FindGrammarRow(row.verb), &row);
        const bool answeredAlone =
            row.alone == VerbAlone::kFirstWord || row.alone == VerbAlone::kWholeLine;
        EXPECT_EQ(row.lineHandler != nullptr, answeredAlone);
        const bool verb = row.word == VerbWord::kCommand || row.word == VerbWord::kOpensCommand ||
                          row.word == VerbWord::kRefused;
        EXPECT_TRUE(verb || row.handler == nullptr) << "a handler the dispatcher never reaches";
        EXPECT_FALSE(row.report && row.modifying) << "a report that takes the locks";
    }
}

TEST(Grammar, TheVocabularyAndTheDispatcherReadTheRows) {
    struct Case {
        const char* word;
        bool commandWord;
        bool opensCommand;
        bool dispatched;
    };
    const Case cases[] = {
        {"delete", true, true, true},
        {"genadurep", true, true, true},
        {"help", true, true, true},
        // Ends the target words but stays a keyword of the targets.
        {"security", false, true, true},
        // A command word only "clear target" takes.
        {"clear", true, true, true},
        // Lines of their own and help topics are no words of a command.
        {"version", false, false, false},
        {"exit", false, false, false},
        {"shorthand", false, false, false},
        {"fwlock", false, false, false},
        {"nosuchverb", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(IsCommandWord(c.word), c.commandWord);
        EXPECT_EQ(OpensCommand(c.word), c.opensCommand);
        EXPECT_EQ(FindVerbRow(c.word) != nullptr, c.dispatched);
    }
}

}  // namespace
