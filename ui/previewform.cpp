// The full-size preview window: layout, showing an image, paging, marking, options, keys.
#include "ui/previewform.h"

#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "platform/imageloader.h"
#include "ui/controls/zoomimageview.h"
#include "ui/formhelpers.h"
#include "ui/resultrows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Milliseconds from the first picture request of an opening until the mouse may scroll the view;
// AfterShow starts the wait and FormClose takes scrolling away again.
constexpr int PanDelayMs = 200;

// The box takes no focus, so Space and the letter keys keep going to FormKeyDown instead of
// toggling whichever box was clicked last.
QCheckBox* OptionBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// Qt keeps override cursors on a stack, so one restore would uncover the cursor below. The loop
// empties the stack whoever filled it, and does nothing when none is set.
void RestoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
} // namespace

TPreviewForm::TPreviewForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setMinimumSize(550, 250);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(11);
    setFont(formFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new TZoomImageView(this);
    m_view->setObjectName(QStringLiteral("PreviewImage"));
    layout->addWidget(m_view, 1);

    auto* options = new QWidget(this);
    options->setObjectName(QStringLiteral("OptionsPanel"));
    options->setFixedHeight(41);
    auto* optionsLayout = new QHBoxLayout(options);
    m_autoShrink = OptionBox(options, "AutoShrink", QStringLiteral("Auto shrink (Q)"));
    m_autoStretch = OptionBox(options, "AutoStretch", QStringLiteral("Auto stretch (W)"));
    m_smoothResize = OptionBox(options, "SmoothResize", QStringLiteral("Smooth resize (E)"));
    optionsLayout->addWidget(m_autoShrink);
    optionsLayout->addWidget(m_autoStretch);
    optionsLayout->addWidget(m_smoothResize);
    optionsLayout->addStretch(1);
    layout->addWidget(options);

    m_labelPanel = new QWidget(this);
    m_labelPanel->setObjectName(QStringLiteral("LabelPanel"));
    m_labelPanel->setFixedHeight(46);
    auto* labelLayout = new QHBoxLayout(m_labelPanel);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(0);
    auto* left = new QWidget(m_labelPanel);
    left->setObjectName(QStringLiteral("LeftPanel"));
    auto* leftLayout = new QHBoxLayout(left);
    m_zoomFactor = new QLabel(left);
    m_zoomFactor->setObjectName(QStringLiteral("ZoomFactor"));
    m_previousBtn = new QPushButton(QStringLiteral("<  Previous"), left);
    m_previousBtn->setObjectName(QStringLiteral("PreviousBtn"));
    leftLayout->addWidget(m_zoomFactor);
    leftLayout->addStretch(1);
    leftLayout->addWidget(m_previousBtn, 0, Qt::AlignRight | Qt::AlignBottom);
    auto* right = new QWidget(m_labelPanel);
    right->setObjectName(QStringLiteral("RightPanel"));
    auto* rightLayout = new QHBoxLayout(right);
    m_nextBtn = new QPushButton(QStringLiteral("Next  >"), right);
    m_nextBtn->setObjectName(QStringLiteral("NextBtn"));
    m_duplicateChk = new QCheckBox(QStringLiteral("Mark for deletion"), right);
    m_duplicateChk->setObjectName(QStringLiteral("DuplicateChk"));
    rightLayout->addWidget(m_nextBtn, 0, Qt::AlignLeft | Qt::AlignBottom);
    rightLayout->addStretch(1);
    rightLayout->addWidget(m_duplicateChk, 0, Qt::AlignRight | Qt::AlignBottom);
    // The two halves are equally wide, so Previous and Next meet in the middle.
    labelLayout->addWidget(left, 1);
    labelLayout->addWidget(right, 1);
    layout->addWidget(m_labelPanel);
    // Without focus the controls leave the keyboard to the view. Auto-default is off because
    // QDialog would otherwise let Enter press a button of its choice, while FormKeyDown uses Enter
    // for Next.
    for (QWidget* control : {static_cast<QWidget*>(m_previousBtn), static_cast<QWidget*>(m_nextBtn),
                             static_cast<QWidget*>(m_duplicateChk)}) {
        control->setFocusPolicy(Qt::NoFocus);
        if (auto* button = qobject_cast<QPushButton*>(control))
            button->setAutoDefault(false);
    }

    m_panTimer = new QTimer(this);
    m_panTimer->setObjectName(QStringLiteral("PanTimer"));
    m_panTimer->setSingleShot(true);
    m_panTimer->setInterval(PanDelayMs);
    connect(m_panTimer, &QTimer::timeout, this, [this] { m_view->SetMouseScroll(true); });

    // Inside the class the plain name means the member list, so the global steps need the leading
    // colons.
    for (int step : ::ZoomSteps)
        ZoomSteps << QString::number(step);
    // One handler serves both buttons and tells them apart by the pointer it is given, hence the
    // lambdas.
    connect(m_previousBtn, &QPushButton::clicked, this, [this] { PreviousBtnClick(m_previousBtn); });
    connect(m_nextBtn, &QPushButton::clicked, this, [this] { PreviousBtnClick(m_nextBtn); });
    // clicked is used for the boxes, not toggled: it follows a user's click or click(), but not a
    // state set from code, so filling the boxes never writes back to the image or the settings.
    connect(m_duplicateChk, &QCheckBox::clicked, this, &TPreviewForm::DuplicateChkClick);
    connect(m_autoShrink, &QCheckBox::clicked, this, &TPreviewForm::AutoShrinkClick);
    connect(m_autoStretch, &QCheckBox::clicked, this, &TPreviewForm::AutoShrinkClick);
    connect(m_smoothResize, &QCheckBox::clicked, this, &TPreviewForm::SmoothResizeClick);
    connect(m_view, &TZoomImageView::ZoomChanged, this, &TPreviewForm::UpdateZoomLabel);
    connect(m_view, &TZoomImageView::MouseEntered, this, [this] { m_view->setFocus(); });
    // Queued, so Loaded runs from the UI thread's event loop, where widgets and pixmaps may be
    // touched.
    connect(&m_loader, &TLoadImageThread::Loaded, this, &TPreviewForm::Loaded, Qt::QueuedConnection);
    // Both the view and its viewport are filtered, as a key event may be delivered to either;
    // eventFilter accepts exactly these two.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    UpdateZoomLabel();
}

TPreviewForm::~TPreviewForm()
{
    // The loader is stopped before any member or child widget goes, while everything Loaded
    // touches still exists.
    m_loader.Stop();
}

QString TPreviewForm::RemoveQuestion()
{
    return QStringLiteral(
        "Do you want to remove the selected file from the list (no files will be deleted)?");
}

QString TPreviewForm::DeleteQuestion()
{
    return QStringLiteral("Do you want to delete the selected file from disk?");
}

// The leading colons reach the free function; without them the method would call itself without
// end.
double TPreviewForm::NextZoomIn(double zoom)
{
    return ::NextZoomIn(zoom);
}

double TPreviewForm::NextZoomOut(double zoom)
{
    return ::NextZoomOut(zoom);
}

// The pointer is kept, not owned, and must stay valid while it is set. With null the boxes keep
// their state and later clicks are not stored. The view gets the options only at the next
// ShowImage.
void TPreviewForm::SetSettings(TSettings* settings)
{
    m_settings = settings;
    if (!settings)
        return;
    SetCheckedSilently(*m_autoStretch, settings->AutoStretchLarge);
    SetCheckedSilently(*m_autoShrink, settings->AutoShrinkLarge);
    SetCheckedSilently(*m_smoothResize, settings->SmoothResizeLarge);
}

void TPreviewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!(windowState() & Qt::WindowMaximized))
        setWindowState(windowState() | Qt::WindowMaximized);
    // Queued, so that the picture is requested after this handler has returned and not in the
    // middle of showing the window.
    QMetaObject::invokeMethod(this, &TPreviewForm::AfterShow, Qt::QueuedConnection);
}

void TPreviewForm::AfterShow()
{
    // The window may have been closed before the queued call came round; loading then would undo
    // the blank state FormClose left.
    if (!isVisible())
        return;
    ShowImage();
    m_panTimer->start();
}

// Brings title, check box, buttons and view options in line with Image and asks the loader for the
// picture, which arrives later in Loaded. Used for the first showing, after paging and after a
// delete command; a null Image blanks the window.
void TPreviewForm::ShowImage()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Image) {
        const QString name = Image->FullName();
        const QFileInfo file(name);
        if (!file.exists()) {
            // The wait cursor has to go before the modal box, or the user would answer it under an
            // hourglass. reject() then closes the window by way of done() and FormClose.
            RestoreCursor();
            ErrorBox(QStringLiteral("File not found!"), this);
            reject();
            return;
        }
        setWindowTitle(QStringLiteral("%1 - %2 bytes").arg(name).arg(file.size()));
        // Any state but 0 shows as ticked: an image with state 1 appears ticked, and the user's
        // next click writes 0.
        SetCheckedSilently(*m_duplicateChk, Image->CheckState != 0);
        TPreviewRequest request;
        request.FileName = name;
        // Full size; a camera RAW shows the preview image the camera embedded.
        request.Size = QSize(0, 0);
        request.RawMode = rlmEmbeddedPreview;
        request.RawHalfSize = false;
        request.Upright = m_settings ? m_settings->AdjustOrientation : true;
        // The serial replaces the one awaited before, which is how an answer to an earlier request
        // becomes stale.
        m_waitingSerial = m_loader.Request(std::move(request));
    } else {
        // Serial 0 means that nothing is awaited, so an answer already on its way no longer
        // matches when it reaches Loaded.
        m_loader.DropPending();
        m_waitingSerial = 0;
        m_loadedFile.clear();
        m_view->Clear();
        setWindowTitle(QString());
    }
    // The grid's focused row is the authority: whatever RowIndex held is replaced here, before
    // UpdateButtons relies on it.
    RowIndex = m_rows ? m_rows->FocusedRow() : -1;
    // The options are handed over on each call, since SetSettings changes only the boxes.
    // ApplyAutoFit comes after all three so that it works with the current flags.
    m_view->SetSmoothResize(m_smoothResize->isChecked());
    m_view->SetAutoShrink(m_autoShrink->isChecked());
    m_view->SetAutoStretch(m_autoStretch->isChecked());
    m_view->ApplyAutoFit();
    UpdateZoomLabel();
    UpdateButtons();
    RestoreCursor();
}

void TPreviewForm::Loaded(const TPreviewResult& result)
{
    // Received before the test below, so it also happens for answers that are then dropped.
    result.HandOver.Receive();
    // Only the answer to the newest request is shown.
    if (result.Serial != m_waitingSerial || !isVisible())
        return;
    // From here Loading() is false, for a failed picture as well; LoadedFile() then names the file
    // that failed.
    m_waitingSerial = 0;
    m_loadedFile = result.FileName;
    if (result.Ok) {
        // Turned upright on the loader thread as the request asked; here only the pixmap is made.
        m_view->SetImage(result.Image);
    } else {
        m_view->SetFailure(result.Error);
    }
    UpdateZoomLabel();
}

// With 3 rows, row 0 enables Next alone, row 1 both and row 2 Previous alone. RowIndex -1 or an
// empty list disables both.
void TPreviewForm::UpdateButtons()
{
    const int count = m_rows ? m_rows->RowCount() : 0;
    m_previousBtn->setEnabled(RowIndex > 0);
    m_nextBtn->setEnabled(RowIndex >= 0 && RowIndex < count - 1);
}

// The cast cuts off the fraction, so a zoom of 66.7 reads 66%.
void TPreviewForm::UpdateZoomLabel()
{
    m_zoomFactor->setText(QStringLiteral("Zoom Factor: %1%").arg(static_cast<int>(m_view->Zoom())));
}

// Pages for both buttons. They are disabled first and come back through ShowImage's UpdateButtons;
// FormKeyDown pages only while the button is enabled, so keys obey the same limits.
void TPreviewForm::PreviousBtnClick(QPushButton* sender)
{
    m_previousBtn->setEnabled(false);
    m_nextBtn->setEnabled(false);
    if (!m_rows)
        return;
    if (sender == m_previousBtn) {
        // The range is tested again because the method is public and may be called whatever the
        // button's state. RowIndex and the grid's selection move together, as ShowImage reads the
        // row back from the grid.
        if (RowIndex > 0) {
            --RowIndex;
            m_rows->SelectRow(m_rows->FocusedRow() - 1);
        }
    } else if (RowIndex < m_rows->RowCount() - 1) {
        ++RowIndex;
        m_rows->SelectRow(m_rows->FocusedRow() + 1);
    }
    Image = m_rows->RowImage(RowIndex);
    ShowImage();
}

void TPreviewForm::DuplicateChkClick()
{
    if (!Image)
        return;
    // Only 2 and 0 are written, and the rows are told afterwards so that they find the new state
    // in the image.
    Image->CheckState = m_duplicateChk->isChecked() ? 2 : 0;
    if (m_rows)
        m_rows->ImageCheckChanged(Image);
}

// Serves both the shrink and the stretch box. With both off, no fit governs the size and the zoom
// goes back to 100; otherwise ApplyAutoFit sets it by the new flags. The settings are changed in
// memory only, nothing is saved here.
void TPreviewForm::AutoShrinkClick()
{
    m_view->SetAutoShrink(m_autoShrink->isChecked());
    m_view->SetAutoStretch(m_autoStretch->isChecked());
    if (!m_autoShrink->isChecked() && !m_autoStretch->isChecked())
        m_view->SetZoom(100);
    if (m_settings) {
        m_settings->AutoShrinkLarge = m_autoShrink->isChecked();
        m_settings->AutoStretchLarge = m_autoStretch->isChecked();
    }
    m_view->ApplyAutoFit();
    UpdateZoomLabel();
}

void TPreviewForm::SmoothResizeClick()
{
    m_view->SetSmoothResize(m_smoothResize->isChecked());
    if (m_settings)
        m_settings->SmoothResizeLarge = m_smoothResize->isChecked();
}

// Handles a key for both keyPressEvent and eventFilter. handled starts as true, and the branches
// that leave a key alone clear it, so a page key at the end of the list is still swallowed.
void TPreviewForm::FormKeyDown(QKeyEvent* event, bool& handled)
{
    handled = true;
    // Other modifier bits are masked out, above all the keypad's, so that Delete on the keypad
    // still counts as pressed without modifiers.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        if (m_nextBtn->isEnabled())
            PreviousBtnClick(m_nextBtn);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        if (m_previousBtn->isEnabled())
            PreviousBtnClick(m_previousBtn);
        break;
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Space:
    case Qt::Key_C:
        // click() rather than setting the state, because it emits clicked and so runs
        // DuplicateChkClick.
        if (Image)
            m_duplicateChk->click();
        break;
    case Qt::Key_Delete:
        if (m_rows && m_rows->SelectedRowCount() > 0) {
            // One question only: where the grid's command asks itself, the window does not.
            const bool ask = !m_rows->CommandsAsk();
            // Delete alone takes the rows off the list and Shift+Delete deletes the files. Other
            // combinations do neither and only refresh the window.
            if (modifiers == Qt::NoModifier) {
                if (!ask || ConfirmBox(RemoveQuestion(), this))
                    m_rows->RemoveSelectedFromList();
            } else if (modifiers == Qt::ShiftModifier) {
                if (!ask || ConfirmBox(DeleteQuestion(), this))
                    m_rows->DeleteSelectedFromDisk();
            }
            // The command may have removed the row that Image came from, so the old pointer must
            // not be used again. Row and image are fetched anew, and with no row left ShowImage
            // gets null and blanks the view.
            RowIndex = m_rows->FocusedRow();
            Image = RowIndex >= 0 ? m_rows->RowImage(RowIndex) : nullptr;
            if (!Image)
                RowIndex = -1;
            ShowImage();
        }
        break;
    case Qt::Key_Q:
    case Qt::Key_W:
    case Qt::Key_E:
        // With Shift, Ctrl or Alt held the letters are passed on unhandled.
        if (modifiers != Qt::NoModifier) {
            handled = false;
            return;
        }
        (event->key() == Qt::Key_Q   ? m_autoShrink
         : event->key() == Qt::Key_W ? m_autoStretch
                                     : m_smoothResize)
            ->click();
        break;
    case Qt::Key_Asterisk:
        m_view->Fit();
        break;
    case Qt::Key_Plus:
        m_view->SetZoom(NextZoomIn(m_view->Zoom()));
        break;
    case Qt::Key_Minus:
        m_view->SetZoom(NextZoomOut(m_view->Zoom()));
        break;
    case Qt::Key_Slash:
        m_view->SetZoom(100);
        break;
    default:
        handled = false;
        return;
    }
    UpdateZoomLabel();
}

void TPreviewForm::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    FormKeyDown(event, handled);
    if (!handled)
        QDialog::keyPressEvent(event);
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps a handled key from the view, which would otherwise scroll on the arrow
    // and page keys instead of paging through the results.
    if (event->type() == QEvent::KeyPress && (watched == m_view || watched == m_view->viewport())) {
        bool handled = false;
        FormKeyDown(static_cast<QKeyEvent*>(event), handled);
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept, reject and close all end here, so FormClose runs whichever way the window is
// left, before the base class hides it.
void TPreviewForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Ready for the next opening: the view blank, no scrolling by mouse until the pan delay.
void TPreviewForm::FormClose()
{
    // Closing within the pan delay would otherwise let the timer switch mouse scrolling on in the
    // hidden window.
    m_panTimer->stop();
    m_loader.DropPending();
    m_waitingSerial = 0;
    m_loadedFile.clear();
    m_view->Clear();
    m_view->SetMouseScroll(false);
    // Paging keeps a zoom chosen by hand; a new opening starts at 100%.
    if (!m_autoShrink->isChecked() && !m_autoStretch->isChecked())
        m_view->SetZoom(100);
    RestoreCursor();
}
