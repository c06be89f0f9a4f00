// Text files of the command-line search: the image lists it reads and the findings it writes.
#pragma once

#include "core/pyxfinder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The lines of a list file's content. A byte-order mark selects UTF-8 or UTF-16 (either byte
// order); without one the text is UTF-8. Lines end at CR, LF or CR LF, and a break at the very
// end opens no further line; blanks are kept. Any byte sequence is accepted.
QStringList DecodeListBytes(const QByteArray& bytes);

// The lines of the list file fileName; nullopt, with the reason in error, when it cannot be
// opened or read to its end (an unreadable list is no empty list). A UTF-8 line that is not
// valid UTF-8 cannot name its file: it is left out and, decoded with U+FFFD, added to skipped.
std::optional<QStringList> ReadListFile(const QString& fileName, QStringList* skipped = nullptr,
                                        QString* error = nullptr);

// A list line that begins and ends with a double quote loses them; inside, a doubled quote
// becomes one and a lone quote is dropped. Other lines come back unchanged.
QString UnquoteListLine(const QString& line);

// The similarity to print for member image of group: what the run recorded for that pairing.
using TMemberSimilarity = std::function<float(const TPyxGroup& group, const TPyxImage& image)>;

// The findings text of groups, UTF-8, every line ended by CR LF; empty without groups. Without
// memberSimilarity each member's own Similarity is printed.
QByteArray FindingsText(const TPyxGroupList& groups, const TMemberSimilarity& memberSimilarity = {});
