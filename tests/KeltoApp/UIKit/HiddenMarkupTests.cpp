/*
 * Checks the rules for text whose emphasis markers and line sizes are kept in the string but
 * hidden from the writer. mend takes the text before and after a change and returns the one to
 * keep, with markers in pairs and a size only at a line's start. stored drops markup that has
 * nothing to show, and shown and copied turn a range of the text into plain words or into words
 * with complete markers.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/HiddenMarkup.hpp"

namespace kelto::app {
namespace {

// Changes no path of the editor makes today, but one added later could: the
// rule holds for any change, not only for those the editor's keys make.
TEST(HiddenMarkup, AnyChangeIsMadeAgainWithEveryMarkerKeptInPairs) {
    struct Case {
        const char* name;
        QString before;
        QString after;
        QString made;
    };
    // In the selection case, "night, " replaces "day, **so" and takes the opening marker with it;
    // the closing one is still there, so a new opening marker goes in after the typed words,
    // before "rted". A line has one size: joining two keeps the first one's, unless the first line
    // shows nothing, and splitting "{1.3}SmallBig" repeats {1.3} on the second half.
    const Case cases[] = {
        {"a letter typed inside emphasis stands", "a **b**", "a **bc**", "a **bc**"},
        {"one star of a marker taken out leaves the marker", "a **b** c", "a *b** c", "a **b** c"},
        {"the only letter between single stars goes with one star", "*a*", "**", "*"},
        {"a letter typed between a marker's stars goes after it", "a **b**", "a *x*b**",
         "a **xb**"},
        {"a lone marker the text came with stays as it was", "a **b", "a **bc", "a **bc"},
        {"a word put over a selection from plain into emphasised words", "Your day, **sorted**",
         "Your night, rted**", "Your night, **rted**"},
        {"a line break put into a marker goes after it", "a **b**", "a *\n*b**", "a **\nb**"},
        // A line's size prefix is markup as the markers are.
        {"a letter put before a line's size prefix goes after it", "{0.7}Small **big**",
         "X{0.7}Small **big**", "{0.7}XSmall **big**"},
        {"two lines joined keep the first one's size", "{0.7}Small\n{1.3}Big", "{0.7}Small{1.3}Big",
         "{0.7}SmallBig"},
        {"two lines joined keep the second one's size when the first shows nothing",
         "{1.2}\n{0.7}small", "{1.2}{0.7}small", "{0.7}small"},
        {"two lines joined past the second one's size keep it when the first shows nothing",
         "{1.2}\n{0.7}**small**", "{1.2}**small**", "{0.7}**small**"},
        {"a size prefix put in the middle of a line is left out", "Your day", "Your {0.7}tinyday",
         "Your tinyday"},
        {"lines put at a line's start leave its size to its words", "{0.7}Small",
         "New\nOld {0.7}Small", "New\n{0.7}Old Small"},
        {"a line's words put over from its start keep its size", "{0.7}Small **big**", "Tiny",
         "{0.7}Tiny"},
        {"a line break put among a line's words gives both halves its size", "{1.3}SmallBig",
         "{1.3}Small\nBig", "{1.3}Small\n{1.3}Big"},
        {"a line taken out up to the next one's start leaves that one its size",
         "{0.7}Small\n{1.3}Big", "{1.3}Big", "{1.3}Big"},
        // Stars typed one at a time, as the markup is written.
        {"a second star typed opens an emphasis", "Done *", "Done **", "Done ****"},
        {"a star typed after a closing marker and a star steps past the marker", "a **done***",
         "a **done****", "a **done**"},
        {"a second star typed after a word closes an emphasis left empty before it",
         "Plan ****day*", "Plan ****day**", "Plan **day**"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(HiddenMarkup::mend(test.before, test.after).text, test.made);
    }
}

TEST(HiddenMarkup, WhatIsStoredIsWhatShows) {
    struct Case {
        const char* name;
        QString text;
        QString stored;
    };
    // The four stars in "**Plan****week**" are a closing and an opening marker with nothing
    // between them, so dropping them leaves one emphasis. A size on an empty line survives while
    // another line has words, but a text that shows nothing at all is stored as an empty string.
    const Case cases[] = {
        {"an emphasis opened and left empty", "Plan your ****week", "Plan your week"},
        {"one emphasis ending where the next begins", "**Plan****week**", "**Planweek**"},
        {"an empty line keeps its size", "{0.7}\nBig", "{0.7}\nBig"},
        {"a size and nothing else", "{0.7}", ""},
        {"a size and an empty emphasis", "{0.7}****", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(HiddenMarkup::stored(test.text), test.stored);
    }
}

TEST(HiddenMarkup, ACopyCarriesTheWordsShownAndTheirEmphasisMadeWhole) {
    struct Case {
        int start;
        int end;
        QString shown;
        QString copied;
    };
    // \x2029 is the paragraph separator, which comes out as a line break in both results. The
    // escape takes in every hex digit that follows it, so a letter such as "a" directly after it
    // would become part of the number; here a star ends it.
    const QString text = QStringLiteral("{0.7}Your day, **sorted**\x2029**and**");
    // Offsets count the hidden markup too, and the end is exclusive. The size prefix fills 0 to 4
    // and the first marker 15 and 16, so 10 to 19 covers "day, **so": shown leaves the marker out,
    // and copied closes the emphasis that the range cuts off.
    const Case cases[] = {
        {0, 14, QStringLiteral("Your day,"), QStringLiteral("Your day,")},
        {10, 19, QStringLiteral("day, so"), QStringLiteral("day, **so**")},
        {18, 21, QStringLiteral("ort"), QStringLiteral("**ort**")},
        {22, 33, QStringLiteral("d\nand"), QStringLiteral("**d**\n**and**")},
    };
    for (const Case& test : cases) {
        // These cases have no name, so the start offset, different in each, tells which one
        // failed.
        SCOPED_TRACE(test.start);
        EXPECT_EQ(HiddenMarkup::shown(text, test.start, test.end), test.shown);
        EXPECT_EQ(HiddenMarkup::copied(text, test.start, test.end), test.copied);
    }
}

}  // namespace
}  // namespace kelto::app
