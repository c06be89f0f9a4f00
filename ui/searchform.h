// The image-search dialog: the list of sample images that an image search looks for.
#pragma once

#include "ui/fixeddialog.h"

#include <functional>

class QLabel;
class QListView;
class QPushButton;
class QStatusBar;
class TSampleListModel;

// Created for one use by the main window on the UI thread, shown modally. It edits a working
// copy of Finder->SearchImages and writes it back when it closes, however it closes. Accepted
// ("Start Search") means: the list holds samples and the main window may start the search
// (it sets Finder->ImageSearchMode and starts the scan).
class TSearchForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TSearchForm(QWidget* parent = nullptr);
    ~TSearchForm() override;

    // The files the user picks in the open dialog; the open-image dialog by default.
    std::function<QStringList()> PickFiles;

    // The open dialog's filter, in the "Text|masks|..." form.
    static QString OpenFilter();
    static QString UsageTutorialAddress();

    TSampleListModel* Samples() const { return m_model; }

    void AddSampleFiles(const QStringList& fileNames);
    void AddButtonClick();
    void RemoveButtonClick();
    void ClearButtonClick();
    void SearchButtonClick();
    void UsageButtonClick();
    // The files of a drop, in drop order; folders and missing paths are left out.
    void DropFiles(const QStringList& paths);

    void done(int result) override;

signals:
    // The samples held when the dialog was opened have been put into the view.
    void SamplesShown();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadSearchImages();
    void UpdateSearchButtons(bool enabled);
    void ImageSelected();

    TSampleListModel* m_model = nullptr;
    QListView* m_view = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_close = nullptr;
    QStatusBar* m_status = nullptr;
    bool m_shown = false;
};
