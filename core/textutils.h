// Text helpers of the forms and the EXIF-tag comparison.
#pragma once

#include <QString>

// Not empty and free of " * / : < > ? \ |.
bool IsValidFileName(const QString& text);
// Edit distance with a free adjacent transposition; pure, any thread.
int StringDistance(const QString& a, const QString& b);
// 1 - StringDistance / the longer length; 1.0 when both are empty. Pure, any thread.
double StringSimilarity(const QString& a, const QString& b);
