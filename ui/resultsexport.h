// The results of a scan as a CSV file: one line per image, grouped.
#pragma once

#include <QByteArray>
#include <QString>

class TPyxFinder;

// UTF-8 CSV: a header line, then per group and member the group number (from 1), file name,
// folder, size in bytes, width, height, last-write date (local, ISO form), similarity in
// percent and whether the image is checked. Fields holding a comma, a quote or a line break
// are quoted. UI thread, while no scan runs.
QByteArray ResultsCsv(const TPyxFinder& finder);

// Writes ResultsCsv to fileName through a temporary file that replaces the target only when
// complete. On false errorText says why, and no part-written file is left.
bool WriteResultsCsv(const TPyxFinder& finder, const QString& fileName, QString& errorText);
