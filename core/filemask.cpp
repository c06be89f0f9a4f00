// Wildcard masks of file names, and the word and extension list tests built on them.
#include "core/filemask.h"

#include <vector>

namespace {

// Turns a mask into tokens and runs them over a text, folding both to one case first so that
// matching is plain code point comparison. MatchesMask drives this: parseMask builds the tokens,
// foldedText prepares the text and matchTokens walks the two, while a mask that fails to parse is
// compared literally. The word test adds a substring search to the mask test; the extension test
// compares whole list items.
enum TTokenKind : unsigned char
{
    tkChar,
    tkAnyOne,
    tkAnyRun,
    tkSet
};

struct TRange
{
    char32_t Low;
    char32_t High;
};

struct TToken
{
    TTokenKind Kind = tkChar;
    char32_t Char = 0;
    bool Negated = false;
    std::vector<TRange> Ranges;
};

// Maps one code point to one code point, so text and tokens stay aligned; a sharp s therefore does
// not match "ss".
char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

// Parses mask into tokens; false when a set is unclosed or empty.
bool parseMask(const std::u32string& mask, std::vector<TToken>& tokens)
{
    tokens.clear();
    std::size_t i = 0;
    while (i < mask.size()) {
        const char32_t c = mask[i];
        TToken token;
        if (c == U'*') {
            token.Kind = tkAnyRun;
            ++i;
        } else if (c == U'?') {
            token.Kind = tkAnyOne;
            ++i;
        } else if (c == U'[') {
            token.Kind = tkSet;
            ++i;
            if (i < mask.size() && mask[i] == U'!') {
                token.Negated = true;
                ++i;
            }
            bool closed = false;
            while (i < mask.size()) {
                if (mask[i] == U']') {
                    closed = true;
                    ++i;
                    break;
                }
                const char32_t low = fold(mask[i]);
                // In "[a-z]" the three characters become one range and i moves by 3; in "[a-]" the
                // "-" stands before the bracket, so a and "-" are two single members.
                if (i + 2 < mask.size() && mask[i + 1] == U'-' && mask[i + 2] != U']') {
                    token.Ranges.push_back({low, fold(mask[i + 2])});
                    i += 3;
                } else {
                    token.Ranges.push_back({low, low});
                    ++i;
                }
            }
            if (!closed || token.Ranges.empty())
                return false;
        } else {
            token.Char = fold(c);
            ++i;
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// c must already be folded, as the token's characters are. A run token has no answer for a single
// character; matchTokens handles it before asking here.
bool tokenAccepts(const TToken& token, char32_t c)
{
    switch (token.Kind) {
    case tkChar:
        return token.Char == c;
    case tkAnyOne:
        return true;
    case tkSet: {
        bool inSet = false;
        for (const TRange& range : token.Ranges)
            if (c >= range.Low && c <= range.High) {
                inSet = true;
                break;
            }
        return inSet != token.Negated;
    }
    case tkAnyRun:
        break;
    }
    return false;
}

// Star matching with one backtrack point: a later star supersedes an earlier one, which keeps
// the work linear in practice and never exponential.
bool matchTokens(const std::vector<TToken>& tokens, const std::u32string& text)
{
    std::size_t t = 0, p = 0;
    std::size_t starToken = std::u32string::npos, starText = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].Kind == tkAnyRun) {
            starToken = p++;
            starText = t;
        } else if (p < tokens.size() && tokenAccepts(tokens[p], text[t])) {
            ++p;
            ++t;
        } else if (starToken != std::u32string::npos) {
            // Let the last star swallow one more character and retry behind it. Mask "*ab" on
            // "aab": b fails at index 1, so the star takes the first a and the match restarts at
            // index 1.
            p = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up, but stars may still match nothing: "a*" accepts "a".
    while (p < tokens.size() && tokens[p].Kind == tkAnyRun)
        ++p;
    return p == tokens.size();
}

std::u32string foldedText(const QString& text)
{
    std::u32string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t c : text.toUcs4())
        result.push_back(fold(c));
    return result;
}

} // namespace

bool IsValidMask(const QString& mask)
{
    std::vector<TToken> tokens;
    return parseMask(mask.toStdU32String(), tokens);
}

bool MatchesMask(const QString& text, const QString& mask)
{
    std::vector<TToken> tokens;
    if (!parseMask(mask.toStdU32String(), tokens))
        return text.compare(mask, Qt::CaseInsensitive) == 0;
    return matchTokens(tokens, foldedText(text));
}

QStringList SplitBarList(const QString& text)
{
    // Splitting an empty text would give one empty item, not an empty list.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

bool MatchesAnyWord(const QStringList& words, const QString& text)
{
    for (const QString& word : words) {
        // Every text contains the empty string, so the blank item in "a||b" would match
        // everything.
        if (word.isEmpty())
            continue;
        if (text.contains(word, Qt::CaseInsensitive) || MatchesMask(text, word))
            return true;
    }
    return false;
}

bool ListContainsText(const QStringList& list, const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QString& item : list)
        if (item.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ExtensionMaskOf(const QString& fileName)
{
    // A dot before the last slash belongs to a folder: "/a.b/file" gives "*", "/a.b/x.JPG" gives
    // "*.jpg".
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return QStringLiteral("*");
    return QLatin1Char('*') + fileName.mid(dot).toLower();
}
