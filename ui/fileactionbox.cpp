// The group box " Delete, Move or Copy Files ".
#include "ui/fileactionbox.h"

#include "core/messageboxes.h"
#include "core/settings.h"
#include "ui/controls/buttonedit.h"
#include "ui/fileactioncommand.h"
#include "ui/folderbrowser.h"
#include "ui/formhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// The combo box still asks for room for its longest entry, but may get as narrow as a text of
// the given number of characters, cutting its entry there.
void LetShrinkTo(QComboBox& combo, int characters)
{
    // The style is asked for the whole width around a sample text, so the frame and the arrow are
    // counted in. With 12 characters the text alone is 12 times the advance of "X".
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    const QSize text(characters * combo.fontMetrics().horizontalAdvance(QLatin1Char('X')),
                     combo.fontMetrics().height());
    const int width = combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &combo).width();
    // The smaller width wins, so a combo box whose entries are all short keeps its size hint as
    // the minimum and is not forced wider than it needs.
    combo.setMinimumWidth(std::min(width, combo.sizeHint().width()));
}

} // namespace

// Builds the controls while m_settings is still null, so a signal fired before SetEngine writes
// nothing. The controls are children of the box and are deleted with it.
TFileActionBox::TFileActionBox(QWidget* parent)
    : QGroupBox(QStringLiteral(" Delete, Move or Copy Files "), parent)
{
    setObjectName(QStringLiteral("FileActionBox"));
    PerformActionComboBox = new QComboBox(this);
    PerformActionComboBox->setObjectName(QStringLiteral("PerformActionComboBox"));
    // The entries must stand in the order of the TPerformAction values, since the index is cast to
    // that type and back. An entry inserted in the middle would make a stored setting select
    // another action.
    PerformActionComboBox->addItems(
        {QStringLiteral("Delete Checked Files To Recycle Bin"), QStringLiteral("Delete Checked Files"),
         QStringLiteral("Move Checked Files"), QStringLiteral("Copy Checked Files")});
    LetShrinkTo(*PerformActionComboBox, 12);
    PerformActionButton = new QPushButton(QStringLiteral("Perform"), this);
    PerformActionButton->setObjectName(QStringLiteral("PerformActionButton"));
    // Disabled until code outside this class enables it through the public pointer.
    PerformActionButton->setEnabled(false);
    MoveToFolderLabel =
        new QLabel(QStringLiteral("Destination folder to move or copy the checked files:"), this);
    MoveToFolder = new TButtonEdit(this);
    MoveToFolder->setObjectName(QStringLiteral("MoveToFolder"));
    MoveToFolderLabel->setBuddy(MoveToFolder);
    KeepFolderStructure = new QCheckBox(QStringLiteral("Keep folder structure"), this);
    KeepFolderStructure->setObjectName(QStringLiteral("KeepFolderStructure"));
    DeleteEmptyFolders = new QCheckBox(QStringLiteral("Delete empty folders"), this);
    DeleteEmptyFolders->setObjectName(QStringLiteral("DeleteEmptyFolders"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(PerformActionComboBox, 0, 0);
    layout->addWidget(PerformActionButton, 0, 1);
    layout->addWidget(MoveToFolderLabel, 1, 0, 1, 2);
    layout->addWidget(MoveToFolder, 2, 0, 1, 2);
    layout->addWidget(KeepFolderStructure, 3, 0);
    layout->addWidget(DeleteEmptyFolders, 3, 1);
    layout->setColumnStretch(0, 1);
    // Row 4 holds no control and takes the spare height, which keeps the others together at the
    // top.
    layout->setRowStretch(4, 1);

    connect(PerformActionComboBox, &QComboBox::currentIndexChanged, this,
            &TFileActionBox::PerformActionComboBoxChange);
    connect(MoveToFolder, &TButtonEdit::ButtonClick, this, &TFileActionBox::MoveToFolderButtonClick);
    // textChanged fires for setText too, so a folder picked in the browser or rewritten on exit
    // reaches the settings the same way as a typed one.
    connect(MoveToFolder, &QLineEdit::textChanged, this, &TFileActionBox::MoveToFolderChange);
    connect(MoveToFolder, &QLineEdit::editingFinished, this, &TFileActionBox::MoveToFolderExit);
    connect(KeepFolderStructure, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settings != nullptr)
            m_settings->KeepFolderStructure = on;
    });
    connect(DeleteEmptyFolders, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settings != nullptr)
            m_settings->DeleteEmptyFolders = on;
    });
    connect(PerformActionButton, &QPushButton::clicked, this, &TFileActionBox::PerformActionButtonClick);
}

// May be called again. With null settings the controls keep what they show and stop writing.
void TFileActionBox::SetEngine(TPyxFinder* finder, TSettings* settings)
{
    m_finder = finder;
    // If the old pointer stayed, setting the combo box and the folder would write the new values
    // into the settings attached before.
    m_settings = nullptr; // the controls take the values without writing them back
    if (settings != nullptr) {
        PerformActionComboBox->setCurrentIndex(static_cast<int>(settings->PerformAction));
        MoveToFolder->setText(settings->MoveToFolder);
        SetCheckedSilently(*KeepFolderStructure, settings->KeepFolderStructure);
        SetCheckedSilently(*DeleteEmptyFolders, settings->DeleteEmptyFolders);
    }
    m_settings = settings;
}

void TFileActionBox::PerformActionComboBoxChange(int index)
{
    // The index is -1 when the combo box has no current entry, and the upper bound relies on
    // paCopy being the last action.
    if (m_settings != nullptr && index >= 0 && index <= paCopy)
        m_settings->PerformAction = static_cast<TPerformAction>(index);
}

void TFileActionBox::MoveToFolderButtonClick()
{
    const QString current = MoveToFolder->text();
    // Only an existing folder is passed on as the start. For a mistyped or deleted one the start
    // is empty, and root 0 then means the whole file system.
    const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
    const QString chosen = BrowseForFolder(QStringLiteral("Select target folder"), 0, start);
    if (chosen.isEmpty())
        return;
    MoveToFolder->setText(chosen);
}

void TFileActionBox::MoveToFolderChange(const QString& text)
{
    // Stored at each keystroke, so the setting can hold a half-typed path; PerformFileAction has
    // the options checked before it acts on them.
    if (m_settings != nullptr)
        m_settings->MoveToFolder = text;
}

// Typed separators become the system's own; on Linux "/" already is, and a "\" is a valid
// character of a folder name there, so nothing is replaced.
void TFileActionBox::MoveToFolderExit()
{
    const QString text = QDir::toNativeSeparators(MoveToFolder->text());
    // setText moves the cursor to the end and clears the undo history, so it is called only when
    // the conversion changed something.
    if (text != MoveToFolder->text())
        MoveToFolder->setText(text);
}

void TFileActionBox::PerformActionButtonClick()
{
    if (m_finder == nullptr || m_settings == nullptr)
        return;
    try {
        // The callback emits while the images still exist. Slots that drop image pointers need a
        // direct connection, as a queued one would run after the images are freed.
        const TPerformResult result =
            PerformFileAction(*m_finder, *m_settings, window(), [this] { emit ImagesAboutToBeRemoved(); });
        // The results are brought up to date before the summary goes out. A run that removed
        // nothing still emits ActionEnded; one the user backed out of emits neither signal.
        if (result.RemovedImages > 0)
            emit ResultsChanged();
        if (result.Ran)
            emit ActionEnded(result.Summary);
    } catch (const std::exception& e) {
        // Qt does not support exceptions leaving a slot, so they end here as a message.
        ErrorBox(QString::fromUtf8(e.what()), this);
    }
}
