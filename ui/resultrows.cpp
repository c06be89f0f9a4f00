// Finding a row of the results by its image.
#include "ui/resultrows.h"

#include "core/pyximage.h"

int TResultRows::FindRow(const QString& fullName) const
{
    const int count = RowCount();
    for (int row = 0; row < count; ++row)
        if (const TPyxImage* image = RowImage(row); image && image->FullName() == fullName)
            return row;
    return -1;
}
