// The full-size preview window: one result image, zoomable, with Previous and Next through
// the results, "Mark for deletion" bound to the image's check state, and its own shrink,
// stretch and smoothing options.
#pragma once

#include "ui/controls/loadimagethread.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TPyxImage;
class TResultRows;
class TSettings;
class TZoomImageView;

// One instance for the run, kept hidden and shown modally; UI thread only. The picture is
// decoded on the window's own loader; a result is shown only when it answers the newest
// request, so paging quickly never shows the wrong picture.
class TPreviewForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPreviewForm(QWidget* parent = nullptr);
    ~TPreviewForm() override;

    void SetRows(TResultRows* rows) { m_rows = rows; }
    void SetSettings(TSettings* settings);

    void ShowImage();
    static double NextZoomIn(double zoom);
    static double NextZoomOut(double zoom);

    void PreviousBtnClick(QPushButton* sender);
    void DuplicateChkClick();
    void AutoShrinkClick();
    void SmoothResizeClick();

    // The results row the window stands on; -1 for none.
    std::int32_t RowIndex = -1;
    QStringList ZoomSteps;
    // The image to show; the caller sets it before showing the window. Valid while the
    // window is open: the rows it came from change only through the window's own commands.
    TPyxImage* Image = nullptr;

    TZoomImageView* PreviewImage() const { return m_view; }
    QLabel* ZoomFactor() const { return m_zoomFactor; }
    QPushButton* PreviousBtn() const { return m_previousBtn; }
    QPushButton* NextBtn() const { return m_nextBtn; }
    QCheckBox* DuplicateChk() const { return m_duplicateChk; }
    QCheckBox* AutoShrinkBox() const { return m_autoShrink; }
    QCheckBox* AutoStretchBox() const { return m_autoStretch; }
    QCheckBox* SmoothResizeBox() const { return m_smoothResize; }
    TLoadImageThread& Loader() { return m_loader; }
    // The file of the picture shown last (or that failed), empty when none.
    const QString& LoadedFile() const { return m_loadedFile; }
    bool Loading() const { return m_waitingSerial != 0; }

    static QString RemoveQuestion();
    static QString DeleteQuestion();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AfterShow();
    void FormKeyDown(QKeyEvent* event, bool& handled);
    void Loaded(const TPreviewResult& result);
    void UpdateZoomLabel();
    void UpdateButtons();
    void FormClose();

    TResultRows* m_rows = nullptr;
    TSettings* m_settings = nullptr;
    TZoomImageView* m_view = nullptr;
    QWidget* m_labelPanel = nullptr;
    QLabel* m_zoomFactor = nullptr;
    QPushButton* m_previousBtn = nullptr;
    QPushButton* m_nextBtn = nullptr;
    QCheckBox* m_duplicateChk = nullptr;
    QCheckBox* m_autoShrink = nullptr;
    QCheckBox* m_autoStretch = nullptr;
    QCheckBox* m_smoothResize = nullptr;
    QTimer* m_panTimer = nullptr;
    TLoadImageThread m_loader;
    std::uint64_t m_waitingSerial = 0;
    QString m_loadedFile;
    bool m_cursorOverridden = false;
};
