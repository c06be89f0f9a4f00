// The folder picker: one or many folders checked or selected in a folder tree, or typed in.
#include "ui/browseforfoldersform.h"

#include "core/fileutils.h"
#include "core/messageboxes.h"
#include "ui/controls/sizegrip.h"
#include "ui/foldertreemodel.h"
#include "ui/formhelpers.h"
#include "ui/formplacement.h"
#include "ui/messageboxwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Lets the user pick folders by checking them in a lazily listed tree, selecting one, or typing a
// path. Selecting a folder copies its path into the edit box; Go To and OK take a typed path the
// other way, into the tree. Because folders are listed in the background, browsing runs in steps:
// m_browseTarget holds the goal, and BrowseStep runs again as rows arrive until the folder is
// found or given up. OK leaves the result in Folders, and closing by any button goes through done,
// which stores the dialog's placement.
const QString PlacementKey = QStringLiteral("BrowseForm");
} // namespace

TBrowseForFoldersForm::TBrowseForFoldersForm(QWidget* parent, bool standardRoots)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("BrowseForFoldersForm"));
    setWindowTitle(QStringLiteral("Browse For Folders"));
    setMinimumSize(280, 150);
    resize(420, 480);
    QFont font = this->font();
    font.setFamily(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(33);
    auto* topLayout = new QHBoxLayout(TopPanel);
    topLayout->addWidget(
        new QLabel(QStringLiteral("Check multiple folders or select one folder to add"), TopPanel));
    layout->addWidget(TopPanel);

    Model = new TFolderTreeModel(this);
    VET = new QTreeView(this);
    VET->setObjectName(QStringLiteral("VET"));
    VET->setModel(Model);
    VET->setHeaderHidden(true);
    VET->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VET->setSelectionMode(QAbstractItemView::SingleSelection);
    VET->setUniformRowHeights(true);
    VET->setExpandsOnDoubleClick(true);
    layout->addWidget(VET, 1);
    if (standardRoots)
        Model->AddStandardRoots();

    EditPanel = new QWidget(this);
    EditPanel->setObjectName(QStringLiteral("EditPanel"));
    EditPanel->setFixedHeight(41);
    m_folderLabel = new QLabel(QStringLiteral("Folder:"), EditPanel);
    m_folderLabel->move(8, 13);
    FolderEdit = new QLineEdit(EditPanel);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    FolderEdit->move(52, 9);
    m_folderLabel->setBuddy(FolderEdit);
    GotoButton = new QPushButton(QStringLiteral("Go To"), EditPanel);
    GotoButton->setObjectName(QStringLiteral("GotoButton"));
    GotoButton->setFixedSize(75, 25);
    // The x positions of this button, OK and Cancel are placeholders; BottomPanelResize sets them
    // once the panels get their width.
    GotoButton->move(0, 8);
    layout->addWidget(EditPanel);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setFixedHeight(41);
    OKButton = new QPushButton(QStringLiteral("OK"), BottomPanel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setFixedSize(75, 25);
    OKButton->move(0, 8);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), BottomPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setFixedSize(75, 25);
    CancelButton->move(0, 8);
    SizeGrip = new TSizeGrip(BottomPanel);
    layout->addWidget(BottomPanel);
    // Enter means Go To here, so no button takes it as the default.
    for (QPushButton* button : {GotoButton, OKButton, CancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Installed after all the children exist, since BottomPanelResize, which the filter calls,
    // uses the widgets of both panels.
    EditPanel->installEventFilter(this);
    BottomPanel->installEventFilter(this);
    FolderEdit->installEventFilter(this);
    VET->installEventFilter(this);

    connect(GotoButton, &QPushButton::clicked, this, &TBrowseForFoldersForm::GotoButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TBrowseForFoldersForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(VET->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The selection is already updated when currentChanged arrives, so SelectedPath gives the
        // new folder. VETChecked is called as well because setText emits textChanged only if the
        // text differs.
        VETChange();
        VETChecked();
    });
    connect(Model, &TFolderTreeModel::CheckedFoldersChanged, this, &TBrowseForFoldersForm::VETChecked);
    connect(FolderEdit, &QLineEdit::textChanged, this, &TBrowseForFoldersForm::VETChecked);
    // Folders arrive from the listing threads; a pending browse goes on with them.
    connect(Model, &QAbstractItemModel::rowsInserted, this, [this] {
        // The zero timer lets the model finish its insertion before BrowseStep expands rows and
        // asks for more. Several steps may be queued; those that run after the target is cleared
        // return at once.
        if (!m_browseTarget.isEmpty())
            QTimer::singleShot(0, this, [this] { BrowseStep(); });
    });

    // Centred first, so that a stored placement restored below takes precedence.
    if (QWidget* owner = parent ? parent : DialogOwner(nullptr)) {
        const QScreen* screen = owner->screen();
        const QRect target = owner->frameGeometry();
        move(CenteredDialogPosition(size(), &target, screen ? screen->availableGeometry() : QRect()));
    }
    RestoreFormPlacement(*this, PlacementKey);
    FolderEdit->setFocus();
    // Sets the OK button's first state, as nothing may have triggered the signals yet.
    VETChecked();
}

TBrowseForFoldersForm::~TBrowseForFoldersForm() = default;

QStringList TBrowseForFoldersForm::PickFolders(QWidget* owner, const QString& start)
{
    TBrowseForFoldersForm form(owner);
    // The first step runs before the dialog is shown; the event loop inside exec then handles the
    // folders that arrive later.
    if (!start.isEmpty())
        form.SetStartFolder(start);
    if (form.exec() != QDialog::Accepted)
        return {};
    return form.Folders;
}

void TBrowseForFoldersForm::done(int result)
{
    // Rows still arriving must not go on moving the tree once the dialog is closing. Both accept
    // and reject end here, so the placement is kept on Cancel too.
    m_browseTarget.clear();
    SaveFormPlacement(*this, PlacementKey);
    QDialog::done(result);
}

void TBrowseForFoldersForm::SetStartFolder(const QString& path)
{
    // Brought to one form, so that "/home/a/../b//" becomes "/home/b/", as the model is searched
    // by path. A new target replaces a pending one, and an empty path cancels it.
    m_browseTarget = path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(QDir::cleanPath(path));
    BrowseStep();
}

// Either selects the target or opens its nearest listed ancestor. For "/a/b/c/" with only "/a/"
// listed, "/a/b/" is not found, "/a/" is expanded and fetched, and true is returned; the rows of
// "/a/" then trigger the next step through rowsInserted.
bool TBrowseForFoldersForm::BrowseStep()
{
    if (m_browseTarget.isEmpty())
        return false;
    const QModelIndex found = Model->IndexOfFolder(m_browseTarget);
    if (found.isValid()) {
        for (QModelIndex above = found.parent(); above.isValid(); above = above.parent())
            VET->expand(above);
        // This also fires currentChanged, so the edit box takes over the folder's path.
        VET->setCurrentIndex(found);
        VET->scrollTo(found);
        VET->setFocus();
        m_browseTarget.clear();
        return false;
    }
    // Open the deepest folder on the way that is listed already; its folders come later.
    QString level = m_browseTarget;
    // A target of "/" that the model does not have skips the loop, as it has no parent to try; the
    // target is then dropped below.
    while (!level.isEmpty() && level != QLatin1String("/")) {
        level = ParentFolder(level);
        const QModelIndex above = Model->IndexOfFolder(level);
        if (above.isValid()) {
            for (QModelIndex up = above; up.isValid(); up = up.parent())
                VET->expand(up);
            // Asked only while the folder can still deliver rows, so a finished listing is not
            // started again.
            if (Model->canFetchMore(above))
                Model->fetchMore(above);
            return true;
        }
        if (level == QLatin1String("/"))
            break;
    }
    // No folder on the way is listed, so there is no row to wait for.
    m_browseTarget.clear();
    return false;
}

QString TBrowseForFoldersForm::SelectedPath() const
{
    const QModelIndexList selected = VET->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : Model->FolderPath(selected.first());
}

void TBrowseForFoldersForm::VETChange()
{
    FolderEdit->setText(SelectedPath());
}

void TBrowseForFoldersForm::VETChecked()
{
    // Checks only that there is some input, not that the folder exists. Typing "/nowhere" enables
    // OK; the click then shows the error and the dialog stays open.
    OKButton->setEnabled(Model->AnyChecked() || !SelectedPath().isEmpty() ||
                         !FolderEdit->text().trimmed().isEmpty());
}

QString TBrowseForFoldersForm::TypedFolder() const
{
    // The text as typed: a folder name with a blank in front of it names no folder. A leading
    // "~" is the home folder, as in a shell.
    QString text = FolderEdit->text();
    // Just the "~" is replaced, so "~/pics" becomes the home path followed by "/pics". "~name" is
    // left as it is and read as a relative path.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text.replace(0, 1, QDir::homePath());
    const QFileInfo info(text);
    if (!info.isDir())
        return {};
    // A relative path is resolved against the program's current directory.
    return IncludeTrailingPathDelimiter(QDir::cleanPath(info.absoluteFilePath()));
}

bool TBrowseForFoldersForm::GotoTypedFolder()
{
    const QString folder = TypedFolder();
    if (folder.isEmpty()) {
        ErrorBox(QStringLiteral("Folder doesn't exist!"), this);
        return false;
    }
    // True means the folder exists, not that the tree shows it yet: the browse may still be
    // waiting for listings.
    SetStartFolder(folder);
    return true;
}

void TBrowseForFoldersForm::GotoButtonClick()
{
    // Enter also leads here, so an empty box is passed over without an error.
    if (FolderEdit->text().trimmed().isEmpty())
        return;
    GotoTypedFolder();
}

void TBrowseForFoldersForm::OKButtonClick()
{
    // Checked folders win: with one checked, neither the selection nor the typed text is looked
    // at. Assigned anew on each click, so a refused attempt leaves nothing behind.
    Folders = Model->CheckedFolders();
    if (Folders.isEmpty()) {
        QString selected = SelectedPath();
        // A path typed over the selected one is what the user means: go there first.
        const QString typed = FolderEdit->text().trimmed();
        // Selecting a folder puts the same text in the box, so a difference means the user has
        // edited it. "/a/b" also differs from a selected "/a/b/"; it takes the same path and comes
        // out as "/a/b/".
        if (!typed.isEmpty() && typed != selected) {
            if (!GotoTypedFolder())
                return;
            // Read from the box, not from the tree, whose selection may not have reached the
            // folder yet.
            selected = TypedFolder();
        }
        if (selected.isEmpty()) {
            ErrorBox(QStringLiteral("Please check or select at least one folder that you want to add."),
                     this);
            return;
        }
        Folders << selected;
    }
    accept();
}

void TBrowseForFoldersForm::BottomPanelResize()
{
    const int w = BottomPanel->width();
    // Cancel is placed first, since the others are measured from it. At a width of 420, Cancel
    // goes to 420 - 75 - 30 = 315, OK to 234, Go To to 315 in its own panel, and the edit box,
    // starting at 52, becomes 315 - 52 - 10 = 253 wide.
    CancelButton->move(w - CancelButton->width() - 30, CancelButton->y());
    OKButton->move(w - CancelButton->width() - OKButton->width() - 36, OKButton->y());
    GotoButton->move(CancelButton->x(), GotoButton->y());
    FolderEdit->resize(std::max(0, GotoButton->x() - FolderEdit->x() - 10), FolderEdit->height());
}

void TBrowseForFoldersForm::keyPressEvent(QKeyEvent* event)
{
    // Not passed on to QDialog, whose own handling of Enter looks for a default button. Other keys
    // are passed on, so Escape still cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        GotoButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TBrowseForFoldersForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == EditPanel || watched == BottomPanel) && event->type() == QEvent::Resize)
        BottomPanelResize();
    // Deferred because a mouse click sets the cursor after the focus has arrived, which would undo
    // the selection.
    if (watched == FolderEdit && event->type() == QEvent::FocusIn && !m_typingPath)
        QTimer::singleShot(0, FolderEdit, [edit = FolderEdit] { edit->selectAll(); });
    // A path typed while the tree has the focus would only find the "/" folder by its first
    // character; it goes into the box instead, which is where a path is typed.
    if (watched == VET && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~'))) {
            // Keeps the focus change from selecting the text; otherwise the next character typed
            // would replace the "/" just entered. setText leaves the cursor at the end, so typing
            // simply goes on.
            m_typingPath = true;
            FolderEdit->setFocus(Qt::OtherFocusReason);
            FolderEdit->setText(text);
            m_typingPath = false;
            // Consumes the key, so the tree does not start its own search with it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
