// The main window's previews: layout of the tabs, the preview update, the option buttons,
// the multi-preview and its check boxes, the information grid.
#include "ui/mainpreviews.h"

#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/controls/previewimage.h"
#include "ui/controls/verticalcaption.h"
#include "ui/infogrid.h"
#include "ui/minimizename.h"
#include "ui/previewform.h"
#include "ui/resultrows.h"
#include "ui/thumbnaildelegate.h"
#include "ui/thumbnailmodel.h"
#include "ui/widgetutils.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Turns a change of the focused result row into filled preview panes, a thumbnail list of the
// row's group and an information grid. DupGridSelectCell restarts a single-shot timer, whose
// handler fills both panes and queues the thumbnail update for when it has returned. Clicks in the
// thumbnail list travel the other way, to the selection and check states of the results, and
// m_selectingRow keeps the two directions from setting each other off. Steps that run later carry
// an image's full name, which FindImage turns back into a record, or into null once its row is
// gone.
constexpr int UpdateDelayMs = 150;

enum TOptionGlyph
{
    ogShrink,
    ogStretch,
    ogSmooth
};

// The option buttons' pictures: a frame with arrows pointing in (shrink) or out (stretch),
// and a soft curve (smooth).
QIcon OptionIcon(TOptionGlyph glyph)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.2));
    if (glyph == ogSmooth) {
        QPainterPath path(QPointF(2, 13));
        path.cubicTo(QPointF(6, 1), QPointF(10, 15), QPointF(14, 3));
        painter.drawPath(path);
    } else {
        // The half-pixel offsets put the one-pixel-wide frame on pixel centres, from 1.5 to 14.5,
        // inside the 16-pixel picture.
        painter.drawRect(QRectF(1.5, 1.5, 13, 13));
        const bool in = glyph == ogShrink;
        const QPointF centre(8, 8);
        for (const QPointF corner : {QPointF(4, 4), QPointF(12, 4), QPointF(4, 12), QPointF(12, 12)}) {
            // 0.35 is how far from the centre an arrow's inner end lies. For the corner (4, 4) the
            // inner end is (8, 8) + (-4, -4) * 0.35 = (6.6, 6.6): shrink has its tip there and its
            // tail at the corner, stretch the reverse.
            const QPointF tip = in ? centre + (corner - centre) * 0.35 : corner;
            const QPointF tail = in ? corner : centre + (corner - centre) * 0.35;
            painter.drawLine(tail, tip);
            // The head is one horizontal and one vertical stroke from the tip back towards the
            // tail, 0.45 of the shaft's extent. For shrink at (4, 4) that is -2.6 * 0.45 = -1.17,
            // so the strokes end at (5.43, 6.6) and (6.6, 5.43).
            const QPointF back = (tail - tip) * 0.45;
            painter.drawLine(tip, tip + QPointF(back.x(), 0));
            painter.drawLine(tip, tip + QPointF(0, back.y()));
        }
    }
    return QIcon(pixmap);
}

// The button belongs to the bar. Being checkable, it holds the option's state itself: a click
// toggles it before clicked is emitted, so the click handlers read the new state with isChecked().
QToolButton* OptionButton(QToolBar* bar, const char* name, const QString& hint, TOptionGlyph glyph)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setToolTip(hint);
    // The text (not shown) names the key, for whoever looks the button up by it.
    button->setText(hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAccessibleName(hint);
    button->setIcon(OptionIcon(glyph));
    button->setFixedSize(24, 24);
    bar->addWidget(button);
    return button;
}

} // namespace

TMainPreviews::TMainPreviews(QWidget* previewTabSheet, QWidget* multiPreviewTabSheet, QWidget* infoTabSheet,
                             QObject* parent)
    : QObject(parent), m_altKeyDown(IsAltKeyDown), m_previewTab(previewTabSheet),
      m_updateTimer(new QTimer(this))
{
    m_updateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    m_updateTimer->setInterval(UpdateDelayMs);
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, &QTimer::timeout, this, &TMainPreviews::UpdateTimerTimer);
    BuildPreviewTab(previewTabSheet);
    BuildMultiPreviewTab(multiPreviewTabSheet);
    // m_infoGrid is null up to here although slots connected by the two Build methods use it, so
    // nothing may be loaded or selected while the tabs are being built.
    m_infoGrid = new TInfoGrid(infoTabSheet);
    auto* infoLayout = new QVBoxLayout(infoTabSheet);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(m_infoGrid);
}

// Nothing is deleted by hand: the timer is a child of this object and the widgets belong to the
// tab pages through their parents and layouts.
TMainPreviews::~TMainPreviews() = default;

void TMainPreviews::BuildPreviewTab(QWidget* page)
{
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(page);
    m_toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    m_toolBar->setOrientation(Qt::Vertical);
    m_toolBar->setFixedWidth(27);
    m_toolBar->setIconSize(QSize(16, 16));
    m_autoShrinkButton =
        OptionButton(m_toolBar, "AutoShrinkToolButton", QStringLiteral("Auto shrink (Q)"), ogShrink);
    m_autoStretchButton =
        OptionButton(m_toolBar, "AutoStretchToolButton", QStringLiteral("Auto stretch (W)"), ogStretch);
    m_smoothResizeButton =
        OptionButton(m_toolBar, "SmoothResizeToolButton", QStringLiteral("Smooth resize (E)"), ogSmooth);
    // clicked comes from the user's click but not from setChecked() or toggle(), which is why
    // SetSettings and PreviewKeyDown call the handlers themselves. Shrink and stretch share one
    // handler because it reads both buttons.
    connect(m_autoShrinkButton, &QToolButton::clicked, this, &TMainPreviews::AutoShrinkClick);
    connect(m_autoStretchButton, &QToolButton::clicked, this, &TMainPreviews::AutoShrinkClick);
    connect(m_smoothResizeButton, &QToolButton::clicked, this, &TMainPreviews::SmoothResizeClick);
    layout->addWidget(m_toolBar);

    // One row of the table describes one pane. Preview and PreviewLabel point to the member
    // variables to fill, so the loop below can build both panes and still leave each in its own
    // member.
    struct TPaneLayout
    {
        const char* Panel;
        const char* Label;
        const char* Pane;
        QString Caption;
        QString Hint;
        TPreviewImage** Preview;
        QLabel** PreviewLabel;
    };
    const TPaneLayout panes[] = {
        {"PreviewPanel1", "PreviewLabel1", "FirstPreview", QStringLiteral("First in Group"),
         QStringLiteral("Click to preview (Alt-click another image in the results to preview it here)"),
         &m_firstPreview, &m_previewLabel1},
        {"PreviewPanel2", "PreviewLabel2", "SelectedPreview", QStringLiteral("Selected in Group"),
         QStringLiteral("Click to preview"), &m_selectedPreview, &m_previewLabel2},
    };
    for (const TPaneLayout& layoutOf : panes) {
        auto* panel = new QFrame(page);
        panel->setObjectName(QString::fromLatin1(layoutOf.Panel));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setToolTip(layoutOf.Hint);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(1, 1, 1, 1);
        row->setSpacing(0);
        row->addWidget(new TVerticalCaption(layoutOf.Caption, panel));
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* pane = new TPreviewImage(panel);
        pane->setObjectName(QString::fromLatin1(layoutOf.Pane));
        // A click puts the focus on the preview page, where Q, W and E work the options.
        pane->setFocusPolicy(Qt::ClickFocus);
        auto* label = new QLabel(panel);
        label->setObjectName(QString::fromLatin1(layoutOf.Label));
        label->setAlignment(Qt::AlignCenter);
        // 13 pixels, or what the font needs so that underscores and descenders show.
        label->setFixedHeight(std::max(13, label->fontMetrics().height()));
        column->addWidget(pane, 1);
        column->addWidget(label);
        row->addLayout(column, 1);
        // The two panels share the width left of the tool bar evenly.
        layout->addWidget(panel, 1);
        *layoutOf.Preview = pane;
        *layoutOf.PreviewLabel = label;
        connect(pane, &TPreviewImage::DblClick, this, [this, pane] { PreviewImageDblClick(*pane); });
        // Both panes report here, and CheckLoadersIdle then looks at the two together, as one of
        // them may still be loading.
        connect(pane, &TPreviewImage::BecameIdle, this, &TMainPreviews::CheckLoadersIdle);
    }
    // Connected after the loop, which sets m_selectedPreview. The information grid follows this
    // pane alone, so with Alt held during an update it describes the first image of the group,
    // which is shown here then.
    connect(m_selectedPreview, &TPreviewImage::ImageLoaded, this, &TMainPreviews::ShowImageInfo);
}

void TMainPreviews::BuildMultiPreviewTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_thumbnails = new TThumbnailModel(this);
    m_multiPreview = new QListView(page);
    m_multiPreview->setObjectName(QStringLiteral("ImageEnMView"));
    m_multiPreview->setViewMode(QListView::IconMode);
    m_multiPreview->setMovement(QListView::Static);
    m_multiPreview->setResizeMode(QListView::Adjust);
    m_multiPreview->setWrapping(true);
    m_multiPreview->setUniformItemSizes(true);
    m_multiPreview->setIconSize(QSize(TThumbnailModel::ThumbnailWidth, TThumbnailModel::ThumbnailHeight));
    // A cell has to hold the picture and the text below it: 16 pixels more than the thumbnail's
    // width, and twice the font's line height plus 8 more than its height.
    m_multiPreview->setGridSize(
        QSize(TThumbnailModel::ThumbnailWidth + 16,
              TThumbnailModel::ThumbnailHeight + 2 * QFontMetrics(m_multiPreview->font()).height() + 8));
    m_multiPreview->setSpacing(4);
    m_multiPreview->setSelectionMode(QAbstractItemView::SingleSelection);
    m_multiPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_multiPreview->setModel(m_thumbnails);
    // A view does not take ownership of its delegate; the parent given here is what frees it.
    m_multiPreview->setItemDelegate(new TThumbnailDelegate(m_multiPreview));
    QPalette palette = m_multiPreview->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Highlight, Qt::green);
    m_multiPreview->setPalette(palette);
    layout->addWidget(m_multiPreview);
    connect(m_thumbnails, &TThumbnailModel::CheckToggled, this, &TMainPreviews::ImageEnMViewCheckboxClick);
    // Has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_multiPreview->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // A current item set by ShowGroupInMultiPreview is not the user's choice and must
                // not select a row in the results again. An invalid index is passed on as -1,
                // which ImageEnMViewImageSelect turns away.
                if (!m_selectingRow)
                    ImageEnMViewImageSelect(current.isValid() ? current.row() : -1);
            });
    connect(m_multiPreview, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OpenFullSize(m_thumbnails->FullName(index.row()));
    });
    connect(m_thumbnails, &TThumbnailModel::ThumbnailReady, this, [this](int row) {
        // The fields of a thumbnail selected before it was made come with it.
        if (m_multiPreview->currentIndex().row() == row &&
            m_multiPreview->selectionModel()->isSelected(m_multiPreview->currentIndex()))
            m_infoGrid->FillExifGrid(m_thumbnails->Exif(row).get());
    });
}

// Null is accepted: the panes are told, the buttons keep their state, and later clicks change the
// panes without storing anything.
void TMainPreviews::SetSettings(TSettings* settings)
{
    m_settings = settings;
    m_firstPreview->SetSettings(settings);
    m_selectedPreview->SetSettings(settings);
    if (!settings)
        return;
    ApplyThumbnailOptions();
    // The three buttons are set before a handler runs. AutoShrinkClick writes both shrink and
    // stretch back to the settings, so calling it between the first two lines would overwrite the
    // stored AutoStretch with the button's old state.
    m_autoShrinkButton->setChecked(settings->AutoShrink);
    m_autoStretchButton->setChecked(settings->AutoStretch);
    m_smoothResizeButton->setChecked(settings->SmoothResize);
    AutoShrinkClick();
    SmoothResizeClick();
}

void TMainPreviews::ApplyThumbnailOptions()
{
    if (m_settings)
        m_thumbnails->SetOptions(m_settings->QuickLoad, m_settings->AdjustOrientation);
}

// Starting a running timer begins its interval anew, so a quick walk through the rows loads
// nothing on the way: changes at 0, 100 and 200 ms give one update at 350 ms. A row selected from
// the multi-preview starts none.
void TMainPreviews::DupGridSelectCell()
{
    if (!m_selectingRow)
        m_updateTimer->start();
}

void TMainPreviews::UpdateTimerTimer()
{
    // The method is public and can also be called directly; a timer still running would then do
    // the same update a second time.
    m_updateTimer->stop();
    if (!m_rows)
        return;
    const int focused = m_rows->FocusedRow();
    TPyxImage* image = focused >= 0 ? m_rows->RowImage(focused) : nullptr;
    if (!image)
        return;
    // The multi-preview follows once this handler is done; it goes by name, so a row
    // removed in between leaves nothing to free.
    const QString name = image->FullName();
    QMetaObject::invokeMethod(
        this, [this, name] { WMShowGroupPreview(name); }, Qt::QueuedConnection);

    const TPyxGroup* group = image->Group.load();
    int first = focused;
    // Walks up to the first row of the focused image's group, which relies on a group's rows
    // standing together. With one group on rows 4 to 6 and the focus on 6, first ends at 4. An
    // image without a group stops at once, and both panes show it.
    while (first > 0) {
        const TPyxImage* above = m_rows->RowImage(first - 1);
        if (!above || !group || above->Group.load() != group)
            break;
        --first;
    }
    TPyxImage* firstImage = m_rows->RowImage(first);
    if (!firstImage)
        firstImage = image;
    // Normally the focused image goes to the selected pane and the head of its group to the first
    // pane. Alt swaps them, so a chosen image can stand in the first pane.
    if (!m_altKeyDown()) {
        ShowInPane(*m_selectedPreview, *m_previewLabel2, *image);
        ShowInPane(*m_firstPreview, *m_previewLabel1, *firstImage);
    } else {
        ShowInPane(*m_firstPreview, *m_previewLabel1, *image);
        ShowInPane(*m_selectedPreview, *m_previewLabel2, *firstImage);
    }
}

// ShownImage is set as soon as the load is requested, so a double-click during loading already
// opens the image the label names. The label may be shortened to fit its width; the tool tip keeps
// the full name.
void TMainPreviews::ShowInPane(TPreviewImage& pane, QLabel& label, const TPyxImage& image)
{
    const QString name = image.FullName();
    pane.RequestImage(name);
    pane.ShownImage = name;
    label.setText(MinimizeName(name, QFontMetrics(pane.font()), label.contentsRect().width() - 4));
    label.setToolTip(name);
}

void TMainPreviews::ShowImageInfo(const TPreviewResult& result)
{
    m_infoGrid->FillExifGrid(result.Exif.get());
}

void TMainPreviews::PreviewImageDblClick(TPreviewImage& pane)
{
    if (!pane.ShownImage.isEmpty())
        OpenFullSize(pane.ShownImage);
}

void TMainPreviews::OpenFullSize(const QString& fullName)
{
    // Looked up again at the time of the command, because the row may have been removed since its
    // name was put in the pane or the thumbnail list.
    TPyxImage* image = FindImage(fullName);
    if (!m_previewForm || !image)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_previewForm->Image = image;
    m_previewForm->exec();
}

TPyxImage* TMainPreviews::FindImage(const QString& fullName) const
{
    if (!m_rows || fullName.isEmpty())
        return nullptr;
    const int focused = m_rows->FocusedRow();
    // The focused row is tried first, as it is the usual answer and saves the search through the
    // rows. Neither FocusedRow nor FindRow is checked for a negative result here, so RowImage has
    // to answer null for one.
    if (TPyxImage* image = m_rows->RowImage(focused); image && image->FullName() == fullName)
        return image;
    return m_rows->RowImage(m_rows->FindRow(fullName));
}

void TMainPreviews::WMShowGroupPreview(const QString& fullName)
{
    TPyxImage* image = FindImage(fullName);
    if (!image)
        return;
    const TPyxGroup* group = image->Group.load();
    // Thumbnails of another group go before the new ones are built. For an image without a group
    // the list then stays empty, since ShowGroupInMultiPreview returns early.
    if (!group || group->ID != m_thumbnails->GroupId()) {
        m_thumbnails->Clear();
        m_multiPreview->repaint();
    }
    ShowGroupInMultiPreview(image);
}

void TMainPreviews::ShowGroupInMultiPreview(TPyxImage* image)
{
    const TPyxGroup* group = image ? image->Group.load() : nullptr;
    if (!group)
        return;
    QStringList names;
    int found = -1;
    // The names are gathered in group order, the order in which the model is filled below, so the
    // position found here is also the thumbnail's row.
    for (std::int32_t k = 0; k < group->Count(); ++k) {
        names << group->Item(k)->FullName();
        if (group->Item(k) == image)
            found = k;
    }
    // Moving the focus within one group leaves the thumbnails alone and just moves the selection.
    // Comparing the names as well as the ID catches a group that kept its ID but lost or gained a
    // member.
    if (!m_thumbnails->SameMembers(group->ID, names)) {
        m_multiPreview->setUpdatesEnabled(false);
        QVector<TThumbnailItem> items;
        for (const TPyxImage* member : *group)
            items.push_back({member->FullName(), member->FileName, member->CheckState != 0});
        m_thumbnails->SetMembers(group->ID, items);
        m_multiPreview->setUpdatesEnabled(true);
    }
    if (found >= 0 && found < m_thumbnails->rowCount()) {
        // Tells the currentChanged handler that this selection comes from the results, so it does
        // not send it back to them.
        m_selectingRow = true;
        const QModelIndex index = m_thumbnails->index(found);
        m_multiPreview->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_multiPreview->scrollTo(index);
        m_selectingRow = false;
    }
}

// Does nothing unless the image's group is the one on show. Both the position and the name must
// match, as the thumbnails may be older than the group's present list of members.
void TMainPreviews::SyncThumbnailCheck(const TPyxImage& image)
{
    const TPyxGroup* group = image.Group.load();
    if (!group || group->ID != m_thumbnails->GroupId())
        return;
    for (std::int32_t k = 0; k < group->Count() && k < m_thumbnails->rowCount(); ++k)
        if (group->Item(k) == &image && m_thumbnails->FullName(k) == image.FullName())
            m_thumbnails->SetChecked(k, image.CheckState != 0);
}

void TMainPreviews::SyncThumbnailChecks()
{
    if (m_thumbnails->rowCount() == 0)
        return;
    // The model holds names and a group ID but no record, so the group is reached through the
    // first thumbnail's image. If that image has no row, no box is changed.
    const TPyxImage* member = FindImage(m_thumbnails->FullName(0));
    const TPyxGroup* group = member ? member->Group.load() : nullptr;
    if (!group || group->ID != m_thumbnails->GroupId())
        return;
    // Thumbnails and members are compared by position, and a pair whose names differ is skipped.
    // With thumbnails A, B, C and a group now holding A and C, A is updated, B meets C and is left
    // alone, and the loop ends after two members.
    for (std::int32_t k = 0; k < group->Count() && k < m_thumbnails->rowCount(); ++k)
        if (m_thumbnails->FullName(k) == group->Item(k)->FullName())
            m_thumbnails->SetChecked(k, group->Item(k)->CheckState != 0);
}

void TMainPreviews::ForgetMultiPreviewGroup()
{
    m_thumbnails->ForgetGroup();
}

void TMainPreviews::ClearPreviews()
{
    // Stopped first, or an update still waiting would fill the panes again just after they were
    // cleared.
    m_updateTimer->stop();
    m_firstPreview->ClearPreview(true);
    m_selectedPreview->ClearPreview(true);
    m_previewLabel1->clear();
    m_previewLabel2->clear();
    m_thumbnails->Clear();
    m_infoGrid->FillExifGrid(nullptr);
}

void TMainPreviews::ImageEnMViewCheckboxClick(int thumbnail, bool checked)
{
    if (thumbnail < 0 || thumbnail >= m_thumbnails->rowCount() || !m_rows || m_rows->RowCount() == 0)
        return;
    // A thumbnail's number is its place in the group, not a row of the results, so the row is
    // found by name.
    TPyxImage* image = m_rows->RowImage(m_rows->FindRow(m_thumbnails->FullName(thumbnail)));
    if (!image)
        return;
    // Checked is stored as 2 and unchecked as 0, while the thumbnail boxes read anything but 0 as
    // checked. The state is set before the rows are told, so that they find the new value.
    image->CheckState = checked ? 2 : 0;
    m_rows->ImageCheckChanged(image);
}

void TMainPreviews::ImageEnMViewImageSelect(int thumbnail)
{
    if (thumbnail < 0 || thumbnail >= m_thumbnails->rowCount() || !m_rows || m_rows->RowCount() == 0)
        return;
    const int row = m_rows->FindRow(m_thumbnails->FullName(thumbnail));
    if (row >= 0) {
        // While the flag is set, DupGridSelectCell ignores the row change, and choosing a
        // thumbnail leaves the two panes as they are.
        m_selectingRow = true;
        try {
            m_rows->SelectRow(row);
        } catch (...) {
            // A flag left set by an exception would block the later preview updates and thumbnail
            // selections, so it is reset before the exception goes on.
            m_selectingRow = false;
            throw;
        }
        m_selectingRow = false;
    }
    // Done even when no row was found. The fields may not be there yet; the ThumbnailReady handler
    // fills the grid once they are, if the thumbnail is still selected.
    m_infoGrid->FillExifGrid(m_thumbnails->Exif(thumbnail).get());
}

void TMainPreviews::AutoShrinkClick()
{
    const bool shrink = m_autoShrinkButton->isChecked();
    const bool stretch = m_autoStretchButton->isChecked();
    for (TPreviewImage* pane : {m_firstPreview, m_selectedPreview}) {
        pane->SetAutoShrink(shrink);
        pane->SetAutoStretch(stretch);
        // With neither option on, nothing fits the image to the pane any more, so it goes back to
        // its full size instead of keeping the last zoom.
        if (!shrink && !stretch)
            pane->SetZoom(100);
    }
    if (m_settings) {
        m_settings->AutoShrink = shrink;
        m_settings->AutoStretch = stretch;
    }
}

void TMainPreviews::SmoothResizeClick()
{
    const bool smooth = m_smoothResizeButton->isChecked();
    m_firstPreview->SetSmoothResize(smooth);
    m_selectedPreview->SetSmoothResize(smooth);
    if (m_settings)
        m_settings->SmoothResize = smooth;
}

bool TMainPreviews::PreviewKeyDown(QKeyEvent* event)
{
    // The page counts as invisible while another tab is in front, which leaves Q, W and E to other
    // controls. Combinations with Shift, Ctrl or Alt are left alone too.
    if (!m_previewTab->isVisible() ||
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QToolButton* button = event->key() == Qt::Key_Q   ? m_autoShrinkButton
                          : event->key() == Qt::Key_W ? m_autoStretchButton
                          : event->key() == Qt::Key_E ? m_smoothResizeButton
                                                      : nullptr;
    if (!button)
        return false;
    // toggle() changes the button without emitting clicked, so the matching handler has to be
    // called afterwards; it reads the state just set.
    button->toggle();
    if (button == m_smoothResizeButton)
        SmoothResizeClick();
    else
        AutoShrinkClick();
    return true;
}

bool TMainPreviews::LoadersAreIdle() const
{
    return m_firstPreview->LoaderIdle() && m_selectedPreview->LoaderIdle();
}

// Asked by the window's closeEvent. After false, the caller waits for LoadersIdle and closes
// again, and that second call finds the panes idle and gets true.
bool TMainPreviews::ReadyToClose()
{
    if (LoadersAreIdle())
        return true;
    // A waiting update would request new images and keep the loaders busy, so the timer stops
    // before the requests are dropped. The empty names take the place of what was queued; a load
    // already running goes on to its end.
    m_updateTimer->stop();
    m_firstPreview->RequestImage(QString());
    m_selectedPreview->RequestImage(QString());
    m_closePending = true;
    return false;
}

void TMainPreviews::CheckLoadersIdle()
{
    if (m_closePending && m_firstPreview->LoaderIdle() && m_selectedPreview->LoaderIdle()) {
        // Cleared before the signal, because a slot connected directly can close the window and
        // come back into ReadyToClose before emit returns. It also keeps later idle reports from
        // sending the signal again.
        m_closePending = false;
        emit LoadersIdle();
    }
}
