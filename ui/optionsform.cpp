/*
 * Builds the options dialog, fills it from the shared Settings object the first time it is shown,
 * and writes it back when OK is pressed. Tables tie each switch's check box to its setting by
 * object name, so building, filling and taking over all walk the same rows. OK works in stages:
 * file types, plain settings, the cache folder's checks, the late settings, the main window's
 * callback and the save; a stage that fails returns with the dialog still open. A shared flag,
 * m_filling, marks check changes made by code, so that the file type list doesn't treat them as
 * the user's.
 */
#include "ui/optionsform.h"

#include "core/fileutils.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "platform/posixfiles.h"
#include "platform/settingsstore.h"
#include "ui/folderbrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int OptionsHelpContext = 1011;

// A check box of the dialog and the setting it mirrors. Late ones are taken over only after
// the cache folder has passed its checks.
struct TSwitch
{
    // Becomes the check box's object name, and FormShow and OKButtonClick find the box by it. It
    // must be unique within the dialog, and the row must have gone through addSwitch before either
    // of them runs, since they use the found box directly.
    const char* Name;
    const char* Caption;
    // A pointer to member, so one row serves both directions: FormShow reads the setting through
    // it and OKButtonClick writes it.
    bool TSettings::*Member;
    // Tested only for the rows of ProgramSwitches. The compare switches are taken over early and
    // the two single switches late whatever this says, so changing it there has no effect.
    bool Late;
};

// The rows appear on the General tab in this order. The sidecar switch has to stay last, because
// the field for its extensions is added right after the loop.
const TSwitch ProgramSwitches[] = {
    {"MinimizeToTray", "Minimize to system tray", &TSettings::MinimizeToTray, false},
    {"LoadLastProject", "Load last project on program startup", &TSettings::LoadLastProject, false},
    {"ShowUserCheckedColor", "Show user checked files in different color", &TSettings::ShowUserCheckedColor,
     false},
    {"ShowUserCheckedBold", "Show user checked files in bold font", &TSettings::ShowUserCheckedBold, false},
    {"EnableLog", "Enable logging", &TSettings::EnableLog, false},
    {"RemoveSingleFileGroups", "Remove from list groups containing single file after delete/move",
     &TSettings::RemoveSingleFileGroups, false},
    {"QuickLoad", "Quick load images", &TSettings::QuickLoad, false},
    {"DelWholeGroupWarning", "Show warning if all files in a group are marked upon delete/move",
     &TSettings::ShowDelWholeGroupWarning, false},
    {"EnableSidecars", "Move/delete sidecar files together with images (separate exts with |  )",
     &TSettings::EnableSidecars, true},
};
const TSwitch OrientationSwitch = {"AdjustOrientation", "Automatically adjust preview images orientation",
                                   &TSettings::AdjustOrientation, true};
const TSwitch CompareSwitches[] = {
    {"Rotate90", "Rotated 90°", &TSettings::Rotate90, false},
    {"Rotate180", "Rotated 180°", &TSettings::Rotate180, false},
    {"Rotate270", "Rotated 270°", &TSettings::Rotate270, false},
    {"FlipHorizontal", "Flipped horizontally", &TSettings::FlipHorizontal, false},
    {"FlipVertical", "Flipped vertically", &TSettings::FlipVertical, false},
    {"AutoSkew", "Auto skew detection on documents", &TSettings::AutoSkew, false},
    {"AutoCrop", "Detect images with solid borders", &TSettings::AutoCrop, false},
};
const TSwitch GroupOrderSwitch = {"PreserveGroupOrder", "Preserve group integrity on sort",
                                  &TSettings::PreserveGroupOrder, true};

// One row of the file type list: the caption stands in the list, the extensions appear in the box
// below it when the row is current.
struct TTypeItem
{
    // CodecNotice quotes the part from the first "(" on, so a probed type needs its masks in
    // brackets here.
    const char* Caption;
    const char* Extensions;
};

// The index is the image type's number: row i of the list, bit i of the ImageTypes setting, and
// the it... constants all mean the same type. A new type must go in at the place its constant
// gives it. A row too many won't compile, but a row too few does, and leaves null texts at the
// end.
const TTypeItem TypeItems[ImageFileTypeCount] = {
    {"JPEG Bitmap (*.jpg;*.jpeg;*.jpe;...)", "*.jpg; *.jpeg; *.jpe; *.jif; *.jfif"},
    {"Compuserve Bitmap (*.gif)", "*.gif"},
    {"Portable Network Graphics (*.png)", "*.png"},
    {"TIFF Bitmap (*.tif;*.tiff;*.fax;...)", "*.tif; *.tiff; *.fax; *.g3n; *.g3f; *.xif"},
    {"JPEG2000 Files (*.jp2;*.j2k;*.jpc;...)", "*.jp2; *.j2k; *.jpc; *.j2c"},
    {"Targa (*.tga;*.targa;...)", "*.tga; *.targa; *.vda; *.icb; *.vst; *.pix"},
    {"Paintbrush (*.pcx)", "*.pcx"},
    {"Windows Bitmap (*.bmp;*.dib;*.rle)", "*.bmp; *.dib; *.rle"},
    {"Windows Metafile (*.wmf)", "*.wmf"},
    {"Enhanced Windows Metafile (*.emf)", "*.emf"},
    {"Windows Icon (*.ico)", "*.ico"},
    {"Windows Cursor (*.cur)", "*.cur"},
    // The scan also finds "*.wbmp" files for this type; the text shows the list as kept.
    {"Wireless Bitmap (*.wbmp)", "*.wmbp"},
    {"Portable Pixmap (*.pxm;*.ppm;...)", "*.pxm; *.ppm; *.pgm; *.pbm"},
    {"Adobe Photoshop Files (*.psd)", "*.psd"},
    {"Camera RAW (*.raw, ...)",
     "*.crw; *.cr2; *.nef; *.raw; *.pef; *.raf; *.x3f; *.bay; *.orf; *.srf; *.mrw; *.dcr; *.sr2; *.dng; "
     "*.erf; *.mef; *.arw; *.rw2; *.kdc; *.srw; *.bay; *.3fr; *.k25; *.cam; *.nrw; *.mos; *.dc2; *.rw1; "
     "*.rwl; *.ari; *.iiq; *.cr3; *.fff; *.cap; *.eip; *.dcs; *.obm; *.drf; *.ptx; *.pxn; *.mdc"},
    {"DICOM Files (*.dcm;*.dicom;...)", "*.dcm; *.dicom; *.dic; *.v2"},
    {"HDPhoto Files (*.hdp; *.wdp; *.jxr)", "*.hdp; *.wdp; *.jxr"},
    {"WebP Files (*.webp)", "*.webp"},
    {"HEIC Files (*.heic; *.heif)", "*.heic; *.heif"},
    {"AV1 Image File Format (*.avif)", "*.avif"},
};

// The Debian packages that bring the decoders of the probed types.
const char* codecPackages(int item)
{
    switch (item) {
    case itWEBP:
        return "libwebp7";
    case itHEIC:
        return "libheif1 and libde265-0";
    case itAVIF:
        return "libheif1 and libdav1d6";
    // FileTypesListBoxClickCheck asks for a notice only for the three types above. A further
    // probed type needs a case here as well, or its notice would name no package.
    default:
        return "";
    }
}

// Place k in these three arrays belongs to bit k + 1 of the Columns and ColumnsAutoSize settings:
// "File Name" is bit 1 and "Group" is bit 7. Reordering one array alone would put a caption on
// another column's setting.
const char* const ColumnCaptions[7] = {"File Name", "Folder",     "Dimensions", "File Size",
                                       "Date/Time", "Similarity", "Group"};
const char* const VisibleColumnNames[7] = {"ColFileName", "ColFolder",     "ColDimensions", "ColFileSize",
                                           "ColDateTime", "ColSimilarity", "ColGroup"};
const char* const AutoSizeColumnNames[7] = {"aColFileName", "aColFolder",     "aColDimensions", "aColFleSize",
                                            "aColDateTime", "aColSimilarity", "aColGroup"};

// Broken with CR LF; PrecisionLevelMouseEnter turns the breaks into plain LF before it shows the
// text.
const char* const PrecisionHint =
    "Normal level works best for common use - do not alter if not necessary.\r\n"
    "The setting is provided for special scientific and medical analysis!\r\n"
    "Every higher setting will increase the scan duration\r\n"
    "and memory usage by 4 times compared to the previous level.";

// Captions are read as UTF-8 because the rotation switches contain a degree sign, which would come
// out as two characters if read as Latin-1.
QCheckBox* addSwitch(QWidget* owner, QLayout* layout, const TSwitch& entry)
{
    auto* box = new QCheckBox(QString::fromUtf8(entry.Caption), owner);
    box->setObjectName(QString::fromLatin1(entry.Name));
    layout->addWidget(box);
    return box;
}

// Returns the changed mask and leaves the argument alone, so the caller has to store the result.
// Starting from the old mask keeps the bits that have no check box.
std::uint32_t withBit(std::uint32_t mask, int bit, bool set)
{
    return set ? SetBit(mask, bit) : ClearBit(mask, bit);
}

} // namespace

// Only creates the widgets and sets the default callbacks; the values come with the first
// showEvent. The callbacks are called from the handlers, so one that is replaced after
// construction but before use takes effect.
TOptionsForm::TOptionsForm(QWidget* parent) : TFixedDialog(parent, OptionsHelpContext)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    // General must stay the first tab: FormShow opens the dialog on index 0, and OKButtonClick
    // goes back to index 0 when the cache folder's text is refused. The pages are made without a
    // parent, and the tab widget takes them over here.
    m_tabs->addTab(MakeGeneralTab(), QStringLiteral("General"));
    m_tabs->addTab(MakeFileTypesTab(), QStringLiteral("File Types"));
    m_tabs->addTab(MakeColumnsTab(), QStringLiteral("Columns"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // OK isn't connected to accept directly. OKButtonClick calls accept itself once every check
    // and the save have succeeded, while Cancel closes the dialog at once.
    connect(ok, &QPushButton::clicked, this, &TOptionsForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    // Settings is read at the moment of the question, not when the dialog is built. Types without
    // a case need no probing and count as available.
    CodecAvailable = [](int item) {
        switch (item) {
        case itWEBP:
            return Settings->IsWebPSupported();
        case itHEIC:
            return Settings->IsHEICSupported();
        case itAVIF:
            return Settings->IsAVIFSupported();
        default:
            return true;
        }
    };
    BrowseFolder = [](const QString& caption, const QString& start) {
        return ::BrowseForFolder(caption, 0, start);
    };
    // Whatever stands here must tell the user why a folder is refused, since OKButtonClick just
    // returns when it gets false.
    CacheFolderCheck = &TOptionsForm::EnsureCacheFolder;
}

QWidget* TOptionsForm::MakeGeneralTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("GeneralTab"));

    auto* program = new QGroupBox(QStringLiteral(" Program "), page);
    auto* programLayout = new QVBoxLayout(program);
    auto* priorityRow = new QHBoxLayout;
    priorityRow->addWidget(new QLabel(QStringLiteral("Process priority: "), program));
    m_priority = new QComboBox(program);
    m_priority->setObjectName(QStringLiteral("PriorityComboBox"));
    // The index is what gets stored as Priority, from 0 for "Idle" to 5 for "Highest". Inserting
    // or moving an entry would change the meaning of settings already saved.
    m_priority->addItems({QStringLiteral("Idle"), QStringLiteral("Lowest"), QStringLiteral("Lower"),
                          QStringLiteral("Normal"), QStringLiteral("Higher"), QStringLiteral("Highest")});
    priorityRow->addWidget(m_priority);
    priorityRow->addStretch();
    programLayout->addLayout(priorityRow);

    programLayout->addWidget(new QLabel(QStringLiteral("Cache files folder:"), program));
    auto* cacheRow = new QHBoxLayout;
    m_cacheFolder = new QLineEdit(program);
    m_cacheFolder->setObjectName(QStringLiteral("CacheFolder"));
    m_cacheFolder->setMinimumWidth(360);
    // The browse button is an action inside the line edit, shown as an icon at its right end, so
    // it has a triggered signal and not a clicked one.
    QAction* browse =
        m_cacheFolder->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("CacheFolderButton"));
    browse->setToolTip(QStringLiteral("Select cache folder"));
    connect(browse, &QAction::triggered, this, &TOptionsForm::CacheFolderButtonClick);
    cacheRow->addWidget(m_cacheFolder);
    auto* defaultButton = new QPushButton(QStringLiteral("Default"), program);
    defaultButton->setObjectName(QStringLiteral("DefaultButton"));
    connect(defaultButton, &QPushButton::clicked, this, &TOptionsForm::DefaultButtonClick);
    cacheRow->addWidget(defaultButton);
    programLayout->addLayout(cacheRow);

    for (const TSwitch& entry : ProgramSwitches)
        addSwitch(program, programLayout, entry);
    m_sidecarExts = new QLineEdit(program);
    m_sidecarExts->setObjectName(QStringLiteral("SidecarExts"));
    m_sidecarExts->setPlaceholderText(
        QStringLiteral("Enter file extensions separated with \"|\", for example: xmp|exf"));
    programLayout->addWidget(m_sidecarExts);
    addSwitch(program, programLayout, OrientationSwitch);

    auto* compare = new QGroupBox(QStringLiteral(" Advanced Compare "), page);
    auto* compareLayout = new QVBoxLayout(compare);
    for (const TSwitch& entry : CompareSwitches)
        addSwitch(compare, compareLayout, entry);
    auto* precisionRow = new QHBoxLayout;
    precisionRow->addWidget(new QLabel(QStringLiteral("Precision level:"), compare));
    m_precisionLevel = new QComboBox(compare);
    m_precisionLevel->setObjectName(QStringLiteral("PrecisionLevel"));
    // The index is cast straight to TPrecisionLevel, so the order has to match that enumeration.
    m_precisionLevel->addItems(
        {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Ultra")});
    // Lets eventFilter see the mouse enter the combo box, which brings up the hint at once and not
    // after the usual tool tip delay.
    m_precisionLevel->installEventFilter(this);
    precisionRow->addWidget(m_precisionLevel);
    precisionRow->addStretch();
    compareLayout->addLayout(precisionRow);
    compareLayout->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(program);
    layout->addWidget(compare);
    return page;
}

QWidget* TOptionsForm::MakeFileTypesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FileTypesTab"));
    auto* types = new QGroupBox(QStringLiteral(" Search for file types "), page);
    m_fileTypes = new QListWidget(types);
    m_fileTypes->setObjectName(QStringLiteral("FileTypesListBox"));
    // Two columns: the items flow down and wrap into the next column.
    m_fileTypes->setFlow(QListView::TopToBottom);
    m_fileTypes->setWrapping(true);
    m_fileTypes->setResizeMode(QListView::Adjust);
    for (int i = 0; i < ImageFileTypeCount; ++i) {
        // Giving the list as the parent appends the item, so row i shows TypeItems[i]. The other
        // methods rely on this when they use a row as a type number.
        auto* item = new QListWidgetItem(QString::fromLatin1(TypeItems[i].Caption), m_fileTypes);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item has no check box until a check state has been set, so this is needed even for an
        // unticked one. It also runs before the signals are connected, so the handlers don't see
        // it.
        item->setCheckState(Qt::Unchecked);
    }
    // Measured only now because the hints come from the items; an empty list would give -1.
    const int rowHeight = m_fileTypes->sizeHintForRow(0);
    // The 21 types flow into a column of 11 and one of 10, hence two column widths and eleven
    // rows, with some pixels added for the frame and spacing. More than 22 types would need a
    // taller or wider list.
    m_fileTypes->setFixedSize(2 * m_fileTypes->sizeHintForColumn(0) + 24, 11 * rowHeight + 8);
    // Follows the current row when it moves by keyboard as well. A click on the row that is
    // already current doesn't raise this signal, so itemClicked is connected too.
    connect(m_fileTypes, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { FileTypesListBoxClick(current); });
    connect(m_fileTypes, &QListWidget::itemClicked, this, &TOptionsForm::FileTypesListBoxClick);
    // Raised by every change to an item, including setCheckState called from code. Code that ticks
    // items therefore sets m_filling around it.
    connect(m_fileTypes, &QListWidget::itemChanged, this, &TOptionsForm::FileTypesListBoxClickCheck);

    auto* selectAll = new QPushButton(QStringLiteral("Select All"), types);
    selectAll->setObjectName(QStringLiteral("SelectAllButton"));
    connect(selectAll, &QPushButton::clicked, this, &TOptionsForm::SelectAllButtonClick);
    auto* deselectAll = new QPushButton(QStringLiteral("Deselect All"), types);
    deselectAll->setObjectName(QStringLiteral("DeselectAll"));
    connect(deselectAll, &QPushButton::clicked, this, &TOptionsForm::DeselectAllClick);
    auto* typeButtons = new QHBoxLayout;
    typeButtons->addWidget(selectAll);
    typeButtons->addWidget(deselectAll);
    typeButtons->addStretch();
    auto* typesLayout = new QVBoxLayout(types);
    typesLayout->addWidget(m_fileTypes);
    typesLayout->addLayout(typeButtons);

    auto* extensions = new QGroupBox(QStringLiteral(" Supported extensions "), page);
    m_extMemo = new QPlainTextEdit(extensions);
    m_extMemo->setObjectName(QStringLiteral("ExtMemo"));
    m_extMemo->setReadOnly(true);
    m_extMemo->setFrameShape(QFrame::NoFrame);
    m_extMemo->setFixedHeight(3 * fontMetrics().lineSpacing() + 8);
    auto* extLayout = new QVBoxLayout(extensions);
    extLayout->addWidget(m_extMemo);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(types);
    layout->addWidget(extensions);
    return page;
}

QWidget* TOptionsForm::MakeColumnsTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ColumnsTab"));
    auto* visible = new QGroupBox(QStringLiteral(" Visible Columns "), page);
    auto* visibleLayout = new QVBoxLayout(visible);
    auto* autoSize = new QGroupBox(QStringLiteral(" Auto Size Columns "), page);
    auto* autoSizeLayout = new QVBoxLayout(autoSize);
    // One pass makes both boxes of a column, so the same k means the same column in both arrays.
    // They share a caption and are told apart by their group and object name.
    for (int k = 0; k < 7; ++k) {
        const QString caption = QString::fromLatin1(ColumnCaptions[k]);
        m_visibleColumns[k] = new QCheckBox(caption, visible);
        m_visibleColumns[k]->setObjectName(QString::fromLatin1(VisibleColumnNames[k]));
        visibleLayout->addWidget(m_visibleColumns[k]);
        m_autoSizeColumns[k] = new QCheckBox(caption, autoSize);
        m_autoSizeColumns[k]->setObjectName(QString::fromLatin1(AutoSizeColumnNames[k]));
        autoSizeLayout->addWidget(m_autoSizeColumns[k]);
    }
    auto* groups = new QHBoxLayout;
    groups->addWidget(visible);
    groups->addWidget(autoSize);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(groups);
    // This box sits directly on the page and not in a group. FormShow and OKButtonClick still find
    // it, as findChild searches all levels below the dialog.
    addSwitch(page, layout, GroupOrderSwitch);
    layout->addStretch();
    return page;
}

// A row outside the table gives an empty text. That includes -1, which QListWidget::row returns
// for an item that isn't in the list.
QString TOptionsForm::ExtensionText(int item)
{
    return item >= 0 && item < ImageFileTypeCount ? QString::fromLatin1(TypeItems[item].Extensions)
                                                  : QString();
}

QString TOptionsForm::TypeCaption(int item)
{
    return item >= 0 && item < ImageFileTypeCount ? QString::fromLatin1(TypeItems[item].Caption) : QString();
}

// Joins the bracketed part of the caption with the package names. For itHEIC, "HEIC Files (*.heic;
// *.heif)" gives "(*.heic; *.heif)", followed by "libheif1 and libde265-0".
QString TOptionsForm::CodecNotice(int item)
{
    const QString caption = TypeCaption(item);
    return QStringLiteral("To enable support for the following image formats:\r\n\r\n") +
           caption.mid(caption.indexOf(QLatin1Char('('))) + QStringLiteral("\r\n") + QStringLiteral("\r\n") +
           QStringLiteral("you have to install the Debian package ") +
           QString::fromLatin1(codecPackages(item)) +
           QStringLiteral(" (the codec that decodes them) on your system and then restart the application");
}

// True when the folder already exists or could be created. Otherwise it shows the reason and
// returns false, so the caller needs no message of its own. Spaces around the name are ignored for
// the test, but the message shows the name as it was typed.
bool TOptionsForm::EnsureCacheFolder(const QString& folder)
{
    const QString tested = folder.trimmed();
    if (!tested.isEmpty() && QFileInfo(tested).isDir())
        return true;
    // A blank name is reported as "no such file or directory" without trying to create anything.
    // MakeFolderPath returns 0 on success, and any other result is treated as an errno value.
    const int error = tested.isEmpty() ? ENOENT : MakeFolderPath(tested);
    if (error == 0)
        return true;
    // The code is written in hexadecimal with at least two digits, and only the digits are put in
    // upper case: EACCES, 13 on Linux, becomes "0x0D". The system's own text for it follows, which
    // comes in the locale's encoding.
    ErrorBox(
        QStringLiteral("Cannot create cache folder: ") + folder + QStringLiteral("\r\n") +
        QStringLiteral("Please go to Options and set a valid path and make sure that the user account used "
                       "to start KELDA has sufficient privileges to write in it.") +
        QStringLiteral("\r\n") +
        QStringLiteral("Note that a local Administrator account may not necessarily have sufficient "
                       "privileges to access a network location or a path on external drive created on "
                       "another machine or by other user.") +
        QStringLiteral("\r\n") +
        QStringLiteral("This means that running KELDA as Administrator does not imply that it will have "
                       "access to all locations.") +
        QStringLiteral("\r\n") + QStringLiteral("\r\n") + QStringLiteral("Error : 0x") +
        QStringLiteral("%1").arg(error, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral(" - ") +
        QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    // A window can get several show events in its life. Filling it again on a later one would
    // overwrite what the user has entered in the meantime.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TFixedDialog::showEvent(event);
}

// Copies the settings into the widgets and changes no setting. Settings must exist by now, and
// every row of the switch tables must have its check box.
void TOptionsForm::FormShow()
{
    const TSettings& settings = *Settings;
    // Without the flag, each type ticked below would be handled as a click: it would become the
    // current row, and a type whose codec is missing would bring up its warning while the dialog
    // is opening.
    m_filling = true;
    m_tabs->setCurrentIndex(0);
    const auto show = [this, &settings](const TSwitch& entry) {
        findChild<QCheckBox*>(QString::fromLatin1(entry.Name))->setChecked(settings.*entry.Member);
    };
    for (const TSwitch& entry : ProgramSwitches)
        show(entry);
    for (const TSwitch& entry : CompareSwitches)
        show(entry);
    show(OrientationSwitch);
    show(GroupOrderSwitch);
    m_priority->setCurrentIndex(settings.Priority);
    m_precisionLevel->setCurrentIndex(settings.PrecisionLevel);
    m_cacheFolder->setText(settings.CacheFolder);
    m_sidecarExts->setText(settings.SidecarExts);
    for (int i = 0; i < ImageFileTypeCount; ++i)
        m_fileTypes->item(i)->setCheckState(IsBitSet(settings.ImageTypes, i) ? Qt::Checked : Qt::Unchecked);
    for (int k = 0; k < 7; ++k) {
        m_visibleColumns[k]->setChecked(IsBitSet(settings.Columns, k + 1));
        m_autoSizeColumns[k]->setChecked(IsBitSet(settings.ColumnsAutoSize, k + 1));
    }
    m_filling = false;
}

// The order of the steps matters. Each return before the end leaves the dialog open for another
// try, and what depends on a valid cache folder is stored only after that folder has been
// accepted.
void TOptionsForm::OKButtonClick()
{
    TSettings& settings = *Settings;

    // Built up from zero, not from the stored mask, so the result holds exactly the ticked rows.
    std::uint32_t types = 0;
    for (int i = 0; i < ImageFileTypeCount; ++i)
        if (m_fileTypes->item(i)->checkState() == Qt::Checked)
            types = SetBit(types, i);
    // With nothing ticked, JPEG is ticked and stored, and the method returns without looking at
    // the other tabs. The user sees the new tick and has to press OK again.
    if (types == 0) {
        ErrorBox(
            QStringLiteral(
                "At least one file type should be selected.\r\nJPG format is now automatically selected."),
            this);
        m_filling = true;
        m_fileTypes->item(itJPEG)->setCheckState(Qt::Checked);
        m_filling = false;
        settings.ImageTypes = SetBit(0, itJPEG);
        return;
    }
    settings.ImageTypes = types;
    // The new ImageTypes must be stored before this, as the masks are filled from the settings.
    // Without a file finder there is nothing to refresh.
    if (FileFinder)
        settings.FillMasks(FileFinder->Filters);

    settings.Priority = static_cast<std::uint8_t>(m_priority->currentIndex());
    settings.PrecisionLevel = static_cast<TPrecisionLevel>(m_precisionLevel->currentIndex());
    const auto takeOver = [this, &settings](const TSwitch& entry) {
        settings.*entry.Member = findChild<QCheckBox*>(QString::fromLatin1(entry.Name))->isChecked();
    };
    for (const TSwitch& entry : CompareSwitches)
        takeOver(entry);
    for (const TSwitch& entry : ProgramSwitches)
        if (!entry.Late)
            takeOver(entry);

    // Same numbering as in FormShow: box 0 writes bit 1 and box 6 writes bit 7.
    for (int k = 0; k < 7; ++k) {
        settings.Columns = withBit(settings.Columns, k + 1, m_visibleColumns[k]->isChecked());
        settings.ColumnsAutoSize =
            withBit(settings.ColumnsAutoSize, k + 1, m_autoSizeColumns[k]->isChecked());
    }

    const QString folder = m_cacheFolder->text();
    // Being static, it can be used in the lambda without a capture.
    static const QString Forbidden = QStringLiteral("*?\"<>|");
    // Tests the text as typed, before trimming. "/tmp/a?b" is refused, as is a name with a tab in
    // it, since control characters lie below 32. An empty text has no bad character and passes on
    // to CacheFolderCheck.
    const bool badCharacter = std::any_of(folder.begin(), folder.end(),
                                          [](QChar c) { return c.unicode() < 32 || Forbidden.contains(c); });
    // The General tab is brought to the front first; otherwise the message could appear over
    // another tab, with the field in question out of sight.
    if (badCharacter) {
        m_tabs->setCurrentIndex(0);
        m_cacheFolder->setFocus();
        ErrorBox(QStringLiteral("A folder name can't contain any of the following characters: ") +
                 QStringLiteral("\n\r * ? \" < > | "));
        return;
    }
    // On a refusal the stored cache folder, the late switches and the sidecar extensions keep
    // their old values.
    if (!CacheFolderCheck(folder))
        return;
    // Stored trimmed, the form EnsureCacheFolder tested, and ending in a delimiter: "
    // /home/u/cache " becomes "/home/u/cache/".
    settings.CacheFolder = IncludeTrailingPathDelimiter(folder.trimmed());

    for (const TSwitch& entry : ProgramSwitches)
        if (entry.Late)
            takeOver(entry);
    settings.SetSidecarExts(m_sidecarExts->text());
    takeOver(OrientationSwitch);
    takeOver(GroupOrderSwitch);

    // Optional. It runs before the save, so the main window takes on the new values even when the
    // store then refuses them.
    if (ApplyToMainWindow)
        ApplyToMainWindow();
    // A failed save shows the exception's text and keeps the dialog open, so OK can be pressed
    // again.
    try {
        settings.Save();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()), this);
        return;
    }
    accept();
}

// Changes only the field's text. The folder is checked, and created if need be, when OK is
// pressed.
void TOptionsForm::DefaultButtonClick()
{
    m_cacheFolder->setText(DefaultCacheFolder());
}

void TOptionsForm::CacheFolderButtonClick()
{
    const QString text = m_cacheFolder->text();
    // Browsing starts in the folder typed so far if it exists; otherwise an empty start is passed
    // on.
    const QString start = !text.isEmpty() && QFileInfo(text).isDir() ? text : QString();
    const QString chosen = BrowseFolder(QStringLiteral("Select cache folder"), start);
    // An empty answer leaves the field as it was.
    if (!chosen.isEmpty())
        m_cacheFolder->setText(chosen);
}

void TOptionsForm::SelectAllButtonClick()
{
    // Without the flag, every newly ticked item would in turn become the current row and change
    // the extensions shown.
    m_filling = true;
    for (int i = 0; i < m_fileTypes->count(); ++i)
        m_fileTypes->item(i)->setCheckState(Qt::Checked);
    m_filling = false;
}

// Leaving the list like this is allowed here; OKButtonClick is what insists on at least one type
// and ticks JPEG again.
void TOptionsForm::DeselectAllClick()
{
    m_filling = true;
    for (int i = 0; i < m_fileTypes->count(); ++i)
        m_fileTypes->item(i)->setCheckState(Qt::Unchecked);
    m_filling = false;
}

void TOptionsForm::FileTypesListBoxClick(QListWidgetItem* item)
{
    // The item is null when the list has no current row, and the extensions shown then stay as
    // they are.
    if (item)
        m_extMemo->setPlainText(ExtensionText(m_fileTypes->row(item)));
}

// Acts only when the user ticks a type; unticking and changes made under m_filling end at the
// first test. For WebP, HEIC and AVIF it then asks CodecAvailable, and takes the tick back with a
// notice if the answer is no.
void TOptionsForm::FileTypesListBoxClickCheck(QListWidgetItem* item)
{
    if (m_filling || !item || item->checkState() != Qt::Checked)
        return;
    const int row = m_fileTypes->row(item);
    m_fileTypes->setCurrentItem(item);
    // Making the item current already updates the extensions through currentItemChanged, but not
    // when it was the current one before, so they are set here in any case.
    FileTypesListBoxClick(item);
    if (row != itWEBP && row != itHEIC && row != itAVIF)
        return;
    if (CodecAvailable(row))
        return;
    // The tick is removed before the warning opens, so the list already shows the type as unticked
    // while the message is read.
    m_filling = true;
    item->setCheckState(Qt::Unchecked);
    m_filling = false;
    WarningBox(CodecNotice(row));
}

void TOptionsForm::PrecisionLevelMouseEnter()
{
    const QRect area = m_precisionLevel->rect();
    // Shown just below the combo box, for five seconds at most. Passing the widget and its area
    // makes the tip vanish earlier, as soon as the mouse leaves the box.
    QToolTip::showText(m_precisionLevel->mapToGlobal(area.bottomLeft()),
                       QString::fromLatin1(PrecisionHint).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                       m_precisionLevel, area, 5000);
}

bool TOptionsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_precisionLevel && event->type() == QEvent::Enter)
        PrecisionLevelMouseEnter();
    // The event is always passed on to the base class, so showing the hint doesn't keep the combo
    // box from reacting to the mouse.
    return TFixedDialog::eventFilter(watched, event);
}
