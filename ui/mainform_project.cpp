// The main window's project commands: New, Open, Save, Save As and the recent projects.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "ui/dupgrid.h"
#include "ui/folderlistmodel.h"
#include "ui/mostrecentfiles.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {
const QString UntitledName = QStringLiteral("untitled.kelda");

// Where a file dialog opens for the project's file: its folder once saved, else Documents.
QString DialogStart(const QString& fileName)
{
    if (QFileInfo(fileName).isAbsolute())
        return fileName;
    return MyDocumentsFolder() + fileName;
}

QString RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& start)
{
    const bool save = mode == QFileDialog::AcceptSave;
    QFileDialog dialog(parent, save ? QStringLiteral("Save Project As") : QStringLiteral("Open Project"));
    dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("kelda"));
    dialog.setSizeGripEnabled(true);
    // Every choice writes the same format; the filters only offer the names.
    dialog.setNameFilters(
        save ? QStringList{QStringLiteral("KELDA Files (*.kelda)"), QStringLiteral("KELDT Files (*.keldt)"),
                           QStringLiteral("All Files (*)")}
             : QStringList{QStringLiteral("KELDA Files (*.kelda)"), QStringLiteral("All Files (*)")});
    const QFileInfo info(start);
    dialog.setDirectory(info.absolutePath());
    if (save)
        dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
} // namespace

void TMainForm::createProjectCommands()
{
    AskOpenFileName = [this](const QString& start) {
        return RunFileDialog(this, QFileDialog::AcceptOpen, start);
    };
    AskSaveFileName = [this](const QString& start) {
        return RunFileDialog(this, QFileDialog::AcceptSave, start);
    };
    connect(ActionNewScan, &QAction::triggered, this, [this] { ActionNewScanExecute(); });
    connect(ActionOpenProject, &QAction::triggered, this, [this] { ActionOpenProjectExecute(); });
    connect(ActionSaveAsProject, &QAction::triggered, this, [this] { ActionSaveAsProjectExecute(); });

    MRU = new TMostRecentFiles(this);
    MRU->setObjectName(QStringLiteral("MRU"));
    MRU->SetMaxFiles(5);
    MRU->SetShowFullPath(true);
    MRU->SetMenuPosition(0);
    MRU->RemoveMissingFiles = false;
    MRU->OnMenuClick = [this](QAction*, const QString& fileName) { MRUMenuClick(fileName); };
    MRU->OnFileNotExist = [this](QAction*, const QString& fileName) { MRUFileNotExist(fileName); };
    MRU->SetOwnerMenuItem(MenuReopen);
    MRU->SetRegPath(RegistryPath);
}

bool TMainForm::ConfirmDiscardResults()
{
    if (!HasUnsavedResults())
        return true;
    switch (AskUnsavedResults()) {
    case 0:
        return ActionSaveProjectExecute();
    case 1:
        return true;
    default:
        return false;
    }
}

void TMainForm::ActionNewScanExecute()
{
    if (m_scanThread || !Finder || !Settings || !ConfirmDiscardResults())
        return;
    ClearResultsGrid();
    Finder->Clear();
    FoldersModel->Reload();
    m_project = std::make_unique<TProject>();
    m_project->CacheName = Settings->CacheName;
    UpdateTitle(true);
    // Nothing is left for the check commands to work on.
    AutoCheckAction->setEnabled(false);
    QuickCheckAction->setEnabled(false);
    DBComboBoxChange();
    AddFolderButtonClick();
}

bool TMainForm::ActionSaveProjectExecute()
{
    if (m_scanThread || !m_project)
        return false;
    if (m_project->FileName != UntitledName) {
        QString error;
        if (!m_project->Save(error)) {
            ErrorBox(error);
            return false;
        }
        UpdateTitle(false);
        return true;
    }
    return ActionSaveAsProjectExecute();
}

bool TMainForm::ActionSaveAsProjectExecute()
{
    if (m_scanThread || !m_project)
        return false;
    const QString chosen = AskSaveFileName(DialogStart(m_project->FileName));
    if (chosen.isEmpty())
        return false;
    QString error;
    // The project takes the new name only once the file is written.
    if (!m_project->SaveAs(QFileInfo(chosen).absoluteFilePath(), error)) {
        ErrorBox(error);
        return false;
    }
    MRU->Add(m_project->FileName);
    UpdateTitle(false);
    return true;
}

void TMainForm::ActionOpenProjectExecute()
{
    if (m_scanThread || !m_project || !ConfirmDiscardResults())
        return;
    const QString start = QFileInfo(m_project->FileName).isAbsolute()
                              ? QFileInfo(m_project->FileName).absolutePath() + QLatin1Char('/')
                              : MyDocumentsFolder();
    const QString chosen = AskOpenFileName(start);
    if (!chosen.isEmpty())
        LoadProjectFile(chosen);
}

bool TMainForm::OpenProject(const QString& fileName)
{
    if (m_scanThread || !m_project || !ConfirmDiscardResults())
        return false;
    return LoadProjectFile(fileName);
}

bool TMainForm::LoadProjectFile(const QString& chosen)
{
    if (m_scanThread || !Finder || !Settings || !m_project)
        return false;
    const QString fileName = QFileInfo(chosen).absoluteFilePath();
    // Read into an engine of its own first: a file that cannot be read leaves the results alone.
    TPyxFinder loaded;
    TProject project;
    QString error;
    if (!LoadProject(fileName, loaded, project, error)) {
        ErrorBox(error);
        return false;
    }
    ClearResultsGrid();
    Finder->Clear();
    Finder->Images = std::move(loaded.Images);
    Finder->Groups = std::move(loaded.Groups);
    Finder->Folders = std::move(loaded.Folders);
    Finder->SearchImages = loaded.SearchImages;
    Finder->ImageCount.store(static_cast<std::int32_t>(Finder->Images.size()));
    m_project = std::make_unique<TProject>(project);
    SelectProjectCache();
    MRU->Add(m_project->FileName);
    // Refills the grid with the loaded check states, rebuilds the folder list, returns to idle.
    ScanThreadTerminate(nullptr);
    return true;
}

void TMainForm::SelectProjectCache()
{
    const QString name = m_project->CacheName;
    {
        const QSignalBlocker blocker(DBComboBox);
        int index = 0;
        if (!name.isEmpty()) {
            index = DBComboBox->findText(name, Qt::MatchExactly);
            // A cache the project used but whose files are gone is made again by the next scan.
            if (index < 2) {
                DBComboBox->addItem(name);
                index = DBComboBox->count() - 1;
            }
        }
        DBComboBox->setCurrentIndex(index);
    }
    DBComboBoxChange();
}

void TMainForm::LoadLastProjectOnStart()
{
    if (m_startProjectTried)
        return;
    m_startProjectTried = true;
    if (m_scanThread || !Settings || !Settings->LoadLastProject || !MRU || MRU->FileList().isEmpty())
        return;
    // A last project deleted since is passed over quietly: the user asked for nothing.
    const QString last = MRU->FileList().constFirst();
    if (QFileInfo(last).isFile())
        LoadProjectFile(last);
}

void TMainForm::MRUMenuClick(const QString& fileName)
{
    OpenProject(fileName);
}

void TMainForm::MRUFileNotExist(const QString& fileName)
{
    ErrorBox(QStringLiteral("File ") + fileName + QStringLiteral(" doesn't exist!"));
}
