// Wildcard masks of file names, and the word and extension list tests built on them.
#pragma once

#include <QString>
#include <QStringList>

// Matches text against a mask without regard to case: "*" any run of characters, "?" any one
// character, "[a-z]" one character of a set (single characters and ranges), "[!a-z]" one
// character outside it. A mask that is not valid (an unclosed or empty "[") is compared as
// literal text instead, so a stray bracket in a word list never aborts a test.
bool MatchesMask(const QString& text, const QString& mask);
bool IsValidMask(const QString& mask);

// Splits a '|' list: only '|' separates items; blanks and quotes stay part of the items. An
// empty text gives an empty list.
QStringList SplitBarList(const QString& text);

// The word test of the exclusion, quick-check and filter rules: an item matches when it
// occurs in text as a substring or text matches it as a mask, both without regard to case.
// Items are tried in list order; empty items match nothing.
bool MatchesAnyWord(const QStringList& words, const QString& text);

// The list holds text, compared without regard to case; empty items never match.
bool ListContainsText(const QStringList& list, const QString& text);

// "*" followed by the lower-case extension with its dot of a file name ("*" alone when the
// name has none), the form in which extension lists hold their items.
QString ExtensionMaskOf(const QString& fileName);
