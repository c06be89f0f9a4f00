// The main window's previews: the panes, the multi-preview, the information grid and the
// full-size preview window, bound to the results grid.
#include "ui/mainform.h"

#include "core/pyximage.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/dupgridrows.h"
#include "ui/infogrid.h"
#include "ui/mainpreviews.h"
#include "ui/previewform.h"

#include <QApplication>

// DupGrid must already exist here, because the row adapter and the connections below are built on
// it.
void TMainForm::createPreviews(QWidget* previewPage, QWidget* multiPreviewPage, QWidget* infoPage)
{
    Previews = new TMainPreviews(previewPage, multiPreviewPage, infoPage, this);
    InfoGrid = Previews->InfoGrid();
    PreviewForm = new TPreviewForm(this);
    // The window owns this adapter, and Previews and PreviewForm both receive the same raw
    // pointer. It must not be reset while either of them can still use it.
    m_gridRows = std::make_unique<TDupGridRows>(DupGrid);
    Previews->SetRows(m_gridRows.get());
    Previews->SetPreviewForm(PreviewForm);
    PreviewForm->SetRows(m_gridRows.get());

    // An emptied grid has no cell to select, so the previews are cleared instead.
    connect(DupGrid, &TDupGrid::CurrentImageChanged, Previews, [this] {
        if (DupGrid->Model()->rowCount() == 0)
            Previews->ClearPreviews();
        else
            Previews->DupGridSelectCell();
    });
    connect(DupGrid, &TDupGrid::CheckStatesChanged, Previews, &TMainPreviews::SyncThumbnailChecks);
    connect(this, &TMainForm::CheckStatesChanged, Previews, &TMainPreviews::SyncThumbnailChecks);
    connect(DupGrid, &TDupGrid::ImagesAboutToBeRemoved, Previews, &TMainPreviews::ClearPreviews);
    connect(DupGrid, &TDupGrid::MultiPreviewGroupForgotten, Previews,
            &TMainPreviews::ForgetMultiPreviewGroup);
    // The group sent with the signal is not used: the multi-preview is opened from the grid's
    // current image.
    connect(DupGrid, &TDupGrid::ShowGroupInMultiPreview, Previews,
            [this](TPyxGroup*) { Previews->ShowGroupInMultiPreview(DupGrid->CurrentImage()); });
    // The popup's Open does what a double click or Enter does: the full-size window.
    connect(DupGrid->OpenMenu, &QAction::triggered, DupGrid, &TDupGrid::ImageDoubleClicked);
    connect(DupGrid, &TDupGrid::ImageDoubleClicked, this, [this] {
        TPyxImage* image = DupGrid->CurrentImage();
        if (!image)
            return;
        // The image is set before exec(), which blocks until the window is closed. The two calls
        // after it therefore run on the way back to the main window.
        PreviewForm->Image = image;
        PreviewForm->exec();
        Previews->AutoShrinkClick();
        Previews->SmoothResizeClick();
    });
}

// Call this after createPreviews(), since both pointers are used without a check.
void TMainForm::setPreviewSettings(TSettings* settings)
{
    Previews->SetSettings(settings);
    PreviewForm->SetSettings(settings);
}
