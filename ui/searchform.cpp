/*
 * Lets the user collect sample images and hands them to the engine as the list an image search
 * looks for. The names go from Finder->SearchImages into a list model when the dialog is first
 * shown, are changed there by the buttons, the Delete key and file drops, and go back to the
 * engine in done, whichever way the dialog closes. The handlers that change the list finish with
 * UpdateSearchButtons, since the search, remove and clear buttons depend on whether the model has
 * rows. Thumbnails are made by the model, so the handlers here deal with file names and rows
 * alone.
 */
#include "ui/searchform.h"

#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "ui/appicons.h"
#include "ui/controls/pictureitemdelegate.h"
#include "ui/formhelpers.h"
#include "ui/helppages.h"
#include "ui/optionsform.h"
#include "ui/ruleedits.h"
#include "ui/samplelistmodel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int SearchHelpContext = 1301;

// The fixed filter, its first entry widened to every type the imaging layer reads.
const char* const FilterEntries[][2] = {
    {"Web Images (*.jpg; *.jpeg; *.jif; *.jfif; *.gif; *.png; *.webp)",
     "*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.gif;*.png;*.webp"},
    {"JPEG Images (*.jpg; *.jpeg; *.jpe; *.jif; *.jfif)", "*.jpg;*.jpeg;*.jpe;*.jif;*.jfif"},
    {"GIF Images (*.gif)", "*.gif"},
    {"Portable Network Graphics (*.png)", "*.png"},
    {"JPEG2000 (*.jp2; *.j2k; *.jpc; *.j2c)", "*.jp2;*.j2k;*.jpc;*.j2c"},
    {"TIFF Images (*.tif; *.tiff; *.fax; *.g3n; *.g3f; *.xif)", "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"},
    {"Windows Bitmap (*.bmp; *.dib; *.rle)", "*.bmp;*.dib;*.rle"},
    {"PaintBrush (*.pcx)", "*.pcx"},
    {"Camera RAW images "
     "(*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2;*.dng;*.erf;*.mef;*."
     "arw)",
     "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2;*.dng;*.erf;*.mef;*."
     "arw;"},
    {"Adobe Photoshop Files (*.psd)", "*.psd"},
    {"WebP Files (*.webp)", "*.webp"},
    {"HEIC Files (*.heic; *.heif)", "*.heic;*.heif"},
    {"All Files (*.*)", "*.*"},
};

// Some masks, such as *.fax, occur twice here; OpenFilter removes the duplicates when it builds
// the combined entry.
const char* const AllSupportedMasks = "*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.gif;*.pcx;*.bmp;*.dib;*.rle;*.png;*."
                                      "tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif;*."
                                      "fax;*.jp2;*.j2k;*.jpc;*.j2c;*.psd;*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;"
                                      "*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*."
                                      "sr2;*.dng;*.erf;*.mef;*.arw;*.webp;*.heic;*.heif";

} // namespace

TSearchForm::TSearchForm(QWidget* parent) : TFixedDialog(parent, SearchHelpContext, true)
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Search For Images"));

    auto* hint = new QLabel(
        QStringLiteral(
            "     Hint: Add the folders that will be searched in the folders list inside the main window"),
        this);
    hint->setObjectName(QStringLiteral("NxInfoPanel1"));
    hint->setFrameShape(QFrame::StyledPanel);

    auto* group = new QGroupBox(QStringLiteral(" Sample Images "), this);
    m_model = new TSampleListModel(this);
    m_view = new QListView(group);
    m_view->setObjectName(QStringLiteral("IEMV"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TPictureItemDelegate(m_view));
    m_view->setViewMode(QListView::IconMode);
    m_view->setIconSize(QSize(TSampleListModel::ThumbnailSize, TSampleListModel::ThumbnailSize));
    // A cell is 150 by 160 pixels for a thumbnail of 130, which leaves room for the text below it.
    // The minimum size further down counts in these cells: five across and two down, 774 by 328
    // with the margins.
    m_view->setGridSize(QSize(TSampleListModel::ThumbnailSize + 20, TSampleListModel::ThumbnailSize + 30));
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setUniformItemSizes(true);
    m_view->setMinimumSize(5 * (TSampleListModel::ThumbnailSize + 20) + 24,
                           2 * (TSampleListModel::ThumbnailSize + 30) + 8);
    m_view->setAcceptDrops(true);
    m_view->viewport()->setAcceptDrops(true);
    m_view->setDropIndicatorShown(false);
    // A scrolling view gets its drag and drop events on the viewport, not on the view itself, so
    // the filter has to sit there. eventFilter compares against this same viewport.
    m_view->viewport()->installEventFilter(this);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Highlight, QColor(0, 160, 0));
    m_view->setPalette(palette);
    OnKeyPress(m_view, Qt::Key_Delete, [this] { RemoveButtonClick(); });
    // setModel creates the selection model, so this connection must come after it; another
    // setModel call would bring a new selection model without the connection.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TSearchForm::ImageSelected);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_view);

    m_add = NewButton(this, "AddButton", QStringLiteral("Add Image   "));
    m_remove = NewButton(this, "RemoveButton", QStringLiteral("Remove Image"));
    m_clear = NewButton(this, "ClearButton", QStringLiteral("Clear List"));
    m_search = NewButton(this, "SearchButton", QStringLiteral("Start Search"));
    m_search->setIcon(AppIcon(QStringLiteral("P_SEARCH")));
    m_search->setIconSize(QSize(32, 32));
    auto* usage = NewButton(this, "UsageButton", QStringLiteral("Usage Tutorial"));
    m_close = NewButton(this, "CloseButton", QStringLiteral("Close"));
    connect(m_add, &QPushButton::clicked, this, &TSearchForm::AddButtonClick);
    connect(m_remove, &QPushButton::clicked, this, &TSearchForm::RemoveButtonClick);
    connect(m_clear, &QPushButton::clicked, this, &TSearchForm::ClearButtonClick);
    connect(m_search, &QPushButton::clicked, this, &TSearchForm::SearchButtonClick);
    connect(usage, &QPushButton::clicked, this, &TSearchForm::UsageButtonClick);
    // Close rejects the dialog, but the edited samples are still written back, because reject also
    // ends in done.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {m_add, m_remove, m_clear})
        side->addWidget(button);
    side->addStretch();
    side->addWidget(usage);
    auto* middle = new QHBoxLayout;
    middle->addWidget(group);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_search);
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(middle);
    layout->addLayout(bottom);
    layout->addWidget(m_status);

    // The default picker, which a caller may replace. An empty list means that the user cancelled,
    // and AddButtonClick then leaves the samples and the selection alone.
    PickFiles = [this] {
        QString fileName;
        QStringList chosen;
        if (!OpenFileDialog(fileName, this, OpenFilter(), QString(), QString(), &chosen))
            return QStringList();
        return chosen;
    };
    // The model is still empty here, so just the add and close buttons of the managed five start
    // enabled.
    UpdateSearchButtons(true);
}

TSearchForm::~TSearchForm() = default;

// Builds one flat list of caption and masks in turn, joined with "|". The first pair merges the
// fixed masks with those of each file type in the options, so extensions added there can be picked
// too. The masks are trimmed before removeDuplicates, since " *.png" and "*.png" would otherwise
// count as different.
QString TSearchForm::OpenFilter()
{
    QStringList all = QString::fromLatin1(AllSupportedMasks).split(QLatin1Char(';'));
    for (int i = 0; i < ImageFileTypeCount; ++i)
        for (const QString& mask : TOptionsForm::ExtensionText(i).split(QLatin1Char(';')))
            all.append(mask.trimmed());
    all.append(QStringLiteral("*.wbmp"));
    all.removeDuplicates();
    QStringList parts{QStringLiteral("All Supported Formats"), all.join(QLatin1Char(';'))};
    for (const auto& entry : FilterEntries)
        parts << QString::fromLatin1(entry[0]) << QString::fromLatin1(entry[1]);
    return parts.join(QLatin1Char('|'));
}

QString TSearchForm::UsageTutorialAddress()
{
    return QStringLiteral("https://www.quorvane.com/orvalis/image-search.html");
}

void TSearchForm::showEvent(QShowEvent* event)
{
    TFixedDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; without the flag a second one would
    // append the stored samples once more.
    if (!m_shown) {
        m_shown = true;
        // Shown first, so the dialog is painted before the samples come in.
        QMetaObject::invokeMethod(this, &TSearchForm::LoadSearchImages, Qt::QueuedConnection);
    }
}

// Stored names whose file is gone are skipped, so they also drop out of the engine's list when
// done writes it back. SamplesShown tells that the rows are there; their thumbnails may still be
// in the making.
void TSearchForm::LoadSearchImages()
{
    UpdateSearchButtons(false);
    m_view->clearSelection();
    if (Finder)
        for (const QString& name : Finder->SearchImages)
            if (QFileInfo(name).isFile())
                m_model->AddFile(name);
    UpdateSearchButtons(true);
    emit SamplesShown();
}

// With enabled false the five buttons are locked while a handler works. With true, add and close
// come back in any case, the other three only when there is at least one row.
void TSearchForm::UpdateSearchButtons(bool enabled)
{
    const bool any = enabled && m_model->rowCount() > 0;
    m_add->setEnabled(enabled);
    m_close->setEnabled(enabled);
    m_search->setEnabled(any);
    m_remove->setEnabled(any);
    m_clear->setEnabled(any);
}

// The check runs before each single add, so repeats within fileNames are caught as well: a, b, a
// adds two rows. Names are compared as exact text, so two spellings of one path give two rows.
void TSearchForm::AddSampleFiles(const QStringList& fileNames)
{
    for (const QString& name : fileNames)
        if (!m_model->Contains(name))
            m_model->AddFile(name);
}

void TSearchForm::AddButtonClick()
{
    // The picker runs its own event loop, so the buttons are locked until it returns. They are
    // released after a cancel too.
    UpdateSearchButtons(false);
    const QStringList chosen = PickFiles();
    if (!chosen.isEmpty()) {
        m_view->clearSelection();
        AddSampleFiles(chosen);
    }
    UpdateSearchButtons(true);
}

void TSearchForm::DropFiles(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (QFileInfo(path).isFile())
            files.append(path);
    m_view->clearSelection();
    AddSampleFiles(files);
    UpdateSearchButtons(true);
}

// The selected rows are gathered first and removed in one call. Removing them one by one from the
// front would shift the rest: once row 1 is gone, the old row 3 is row 2.
void TSearchForm::RemoveButtonClick()
{
    UpdateSearchButtons(false);
    std::vector<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    m_model->RemoveRowsAt(rows);
    UpdateSearchButtons(true);
    // Cleared last, because a removal can move the current item and make ImageSelected show a name
    // again.
    m_status->clearMessage();
}

void TSearchForm::ClearButtonClick()
{
    UpdateSearchButtons(false);
    m_model->Clear();
    UpdateSearchButtons(true);
    m_status->clearMessage();
}

// The button is disabled while the list is empty, but this method is public and can be called
// directly, so it checks again.
void TSearchForm::SearchButtonClick()
{
    if (m_model->rowCount() > 0) {
        accept();
        return;
    }
    ErrorBox(QStringLiteral("Please add some sample images you want to search for."), this);
}

void TSearchForm::UsageButtonClick()
{
    OpenWebPageOrSay(UsageTutorialAddress(), this);
}

void TSearchForm::ImageSelected()
{
    // With no current item, as after the list is emptied, the message is left alone; the remove
    // and clear handlers wipe it themselves.
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        m_status->showMessage(current.data(TSampleListModel::FileNameRole).toString());
}

// accept, reject and closing the window all come through here. The engine's list is rebuilt before
// the base class ends the dialog, so the caller finds it up to date when the modal call returns.
// Files deleted meanwhile are left out.
void TSearchForm::done(int result)
{
    if (Finder) {
        Finder->SearchImages.clear();
        for (const QString& name : m_model->FileNames())
            if (QFileInfo(name).isFile())
                Finder->SearchImages.append(name);
    }
    TFixedDialog::done(result);
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter and move events derive from QDropEvent, so one cast serves both. Both need
            // accepting: the view would otherwise judge the move by what its model takes.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            // Returning true keeps the view from handling the drop as well. Web addresses are
            // skipped above, and DropFiles sorts out folders.
            drop->acceptProposedAction();
            DropFiles(paths);
            return true;
        }
        default:
            break;
        }
    }
    return TFixedDialog::eventFilter(watched, event);
}
