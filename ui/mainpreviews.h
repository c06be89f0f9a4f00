// The main window's previews: the two panes of the "Preview" tab with their option buttons,
// the thumbnails of the focused group on the "Multi Preview" tab with their check boxes,
// and the "Image Information" grid, all following the focused row of the results.
#pragma once

#include "ui/controls/loadimagethread.h"

#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;
class QLabel;
class QListView;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TInfoGrid;
class TPreviewForm;
class TPreviewImage;
class TPyxImage;
class TResultRows;
class TSettings;
class TThumbnailModel;

// Owned by the main window; UI thread only. It fills the three tab pages it is given and
// reaches the results only through TResultRows. It keeps no engine record: panes and
// thumbnails hold full names, and records are looked up when a command needs one, so
// removing rows or loading a project can leave nothing dangling here.
class TMainPreviews : public QObject
{
    Q_OBJECT

public:
    TMainPreviews(QWidget* previewTabSheet, QWidget* multiPreviewTabSheet, QWidget* infoTabSheet,
                  QObject* parent = nullptr);
    ~TMainPreviews() override;

    void SetRows(TResultRows* rows) { m_rows = rows; }
    // Also sets the option buttons from the settings and applies them.
    void SetSettings(TSettings* settings);
    // The multi-preview takes "Quick load images" and the orientation option from the settings
    // again; thumbnails made otherwise are made anew.
    void ApplyThumbnailOptions();
    void SetPreviewForm(TPreviewForm* form) { m_previewForm = form; }
    // Whether Alt is held; tests put their own in place of the keyboard's.
    void SetAltKeyQuery(std::function<bool()> query) { m_altKeyDown = std::move(query); }

    // The focused row changed: the previews follow 150 ms after the last change.
    void DupGridSelectCell();
    void UpdateTimerTimer();
    // Check states changed elsewhere (the grid, check commands): the boxes follow.
    void SyncThumbnailChecks();
    void SyncThumbnailCheck(const TPyxImage& image);
    void ShowGroupInMultiPreview(TPyxImage* image);
    void ForgetMultiPreviewGroup();
    // Before rows are removed or a project is loaded: panes, thumbnails and grid go blank.
    void ClearPreviews();

    void AutoShrinkClick();
    void SmoothResizeClick();
    // Q, W and E on the "Preview" tab; true when the key was taken.
    bool PreviewKeyDown(QKeyEvent* event);

    // True when no pane is loading. Otherwise the queued requests are dropped and
    // LoadersIdle follows once the loads that run have ended, so the window can close
    // then instead of refusing.
    bool ReadyToClose();
    // Neither pane has a load running or waiting.
    bool LoadersAreIdle() const;

    TPreviewImage* FirstPreview() const { return m_firstPreview; }
    TPreviewImage* SelectedPreview() const { return m_selectedPreview; }
    QLabel* PreviewLabel1() const { return m_previewLabel1; }
    QLabel* PreviewLabel2() const { return m_previewLabel2; }
    QToolButton* AutoShrinkToolButton() const { return m_autoShrinkButton; }
    QToolButton* AutoStretchToolButton() const { return m_autoStretchButton; }
    QToolButton* SmoothResizeToolButton() const { return m_smoothResizeButton; }
    QListView* MultiPreview() const { return m_multiPreview; }
    TThumbnailModel* ThumbnailModel() const { return m_thumbnails; }
    TInfoGrid* InfoGrid() const { return m_infoGrid; }
    QTimer* UpdateTimer() const { return m_updateTimer; }

    void ImageEnMViewCheckboxClick(int thumbnail, bool checked);
    void ImageEnMViewImageSelect(int thumbnail);

signals:
    void LoadersIdle();

private:
    void BuildPreviewTab(QWidget* page);
    void BuildMultiPreviewTab(QWidget* page);
    void ShowInPane(TPreviewImage& pane, QLabel& label, const TPyxImage& image);
    void ShowImageInfo(const TPreviewResult& result);
    void PreviewImageDblClick(TPreviewImage& pane);
    void OpenFullSize(const QString& fullName);
    void WMShowGroupPreview(const QString& fullName);
    void CheckLoadersIdle();
    TPyxImage* FindImage(const QString& fullName) const;

    TResultRows* m_rows = nullptr;
    TSettings* m_settings = nullptr;
    TPreviewForm* m_previewForm = nullptr;
    std::function<bool()> m_altKeyDown;
    QWidget* m_previewTab = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolButton* m_autoShrinkButton = nullptr;
    QToolButton* m_autoStretchButton = nullptr;
    QToolButton* m_smoothResizeButton = nullptr;
    TPreviewImage* m_firstPreview = nullptr;
    TPreviewImage* m_selectedPreview = nullptr;
    QLabel* m_previewLabel1 = nullptr;
    QLabel* m_previewLabel2 = nullptr;
    QListView* m_multiPreview = nullptr;
    TThumbnailModel* m_thumbnails = nullptr;
    TInfoGrid* m_infoGrid = nullptr;
    QTimer* m_updateTimer = nullptr;
    // Set while the multi-preview moves the grid's selection, so the panes stay as they are.
    bool m_selectingRow = false;
    bool m_closePending = false;
};
