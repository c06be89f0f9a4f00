// Shortening a full file name to a width for a label: leading folders give way to "...".
#pragma once

#include <QString>

#include <functional>

class QFontMetrics;

// While the text is wider than maxWidth, the first remaining folder after the root gives
// way to "/.../" (one folder more each round); once no folder is left the root goes too and
// the text becomes ".../" and the file name. The file name always stays whole.
QString MinimizeName(const QString& fullName, const std::function<int(const QString&)>& width, int maxWidth);
QString MinimizeName(const QString& fullName, const QFontMetrics& metrics, int maxWidth);
