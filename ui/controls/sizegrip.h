// The size grip in the bottom-right corner of a resizable dialog.
#pragma once

#include <QSizeGrip>

// UI thread only. Sits in the bottom-right corner of its parent and stays there as the parent
// changes size; dragging it resizes the top-level window, with the diagonal sizing cursor.
class TSizeGrip : public QSizeGrip
{
    Q_OBJECT

public:
    explicit TSizeGrip(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceInCorner();
};
