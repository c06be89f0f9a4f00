// The countdown before the after-scan action (close, log off, stand by, hibernate, shut down).
#pragma once

#include "core/types.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;

// UI thread only. Accepted when the countdown ran out and the action was requested (or the
// action is closing the program); rejected on Cancel or when the system refused the action.
class TShutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TShutForm(TAfterScanAction action, QWidget* parent = nullptr);

    // The text of an after-scan action as the combo box and the countdown show it.
    static QString ActionText(TAfterScanAction action);
    // The countdown text with its "%1" for the seconds left.
    static QString MessageFormatFor(TAfterScanAction action);

    std::int32_t Count = 30;
    QString MessageFormat;
    QLabel* ShutLabel = nullptr;
    QPushButton* CancelButton = nullptr;
    QTimer* ShutTimer = nullptr;

    // One second has passed.
    void ShutTimerTimer();

private:
    TAfterScanAction m_action;
};
