// Text helpers of the forms and the EXIF-tag comparison.
#include "core/textutils.h"

#include <algorithm>
#include <string_view>
#include <vector>

// Screens file names and scores how alike two strings are. StringSimilarity divides the edit count
// from StringDistance by the longer length, so "abcd" against "abxd" gives 1 - 1/4 = 0.75.
bool IsValidFileName(const QString& text)
{
    if (text.isEmpty())
        return false;
    static constexpr char16_t Forbidden[] = u"\"*/:<>?\\|";
    for (const QChar c : text)
        for (const char16_t f : std::u16string_view(Forbidden))
            if (c.unicode() == f)
                return false;
    return true;
}

int StringDistance(const QString& a, const QString& b)
{
    // The longer string becomes l, so m <= n holds and testing m alone bounds both trimming loops.
    const bool aLonger = a.size() >= b.size();
    const QChar* l = aLonger ? a.constData() : b.constData();
    const QChar* s = aLonger ? b.constData() : a.constData();
    qsizetype n = aLonger ? a.size() : b.size();
    qsizetype m = aLonger ? b.size() : a.size();

    while (m > 0 && *l == *s) {
        ++l;
        ++s;
        --n;
        --m;
    }
    while (m > 0 && l[n - 1] == s[m - 1]) {
        --n;
        --m;
    }
    // The shorter string is used up, so what remains is pure insertion: "photo" against "photo12"
    // gives 2.
    if (m == 0)
        return static_cast<int>(n);

    // One row suffices; the transposition deliberately takes the diagonal value itself,
    // which the EXIF-tag similarity depends on (cbc against bcb is 1).
    std::vector<int> r(static_cast<size_t>(m) + 1);
    for (qsizetype j = 0; j <= m; ++j)
        r[static_cast<size_t>(j)] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        // diag and left start as column 0 of the previous and current rows; r[0] itself is never
        // updated.
        int diag = static_cast<int>(i - 1);
        int left = static_cast<int>(i);
        const QChar li = l[i - 1];
        for (qsizetype j = 1; j <= m; ++j) {
            const QChar sj = s[j - 1];
            int value;
            if (li == sj || (i > 1 && j > 1 && li == s[j - 2] && sj == l[i - 2]))
                value = diag;
            else
                value = 1 + std::min({left, diag, r[static_cast<size_t>(j)]});
            // The previous row's value must be saved before it is overwritten, as the next column
            // needs it as its diagonal.
            diag = r[static_cast<size_t>(j)];
            r[static_cast<size_t>(j)] = value;
            left = value;
        }
    }
    return r[static_cast<size_t>(m)];
}

double StringSimilarity(const QString& a, const QString& b)
{
    const qsizetype c = std::max(a.size(), b.size());
    // Avoids dividing zero by zero.
    if (c == 0)
        return 1.0;
    return 1.0 - static_cast<double>(StringDistance(a, b)) / static_cast<double>(c);
}
