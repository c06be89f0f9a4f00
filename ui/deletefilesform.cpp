// The progress and messages window of a file action.
#include "ui/deletefilesform.h"

#include "core/fileactions.h"
#include "core/messageboxes.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

namespace {

// Runs a file action behind a dialog: the first show starts it, and a timer on the UI thread then
// polls it for messages, position and current file until it has finished. The started and ended
// flags only go from false to true, and between them the window refuses to close, so Stop and
// Escape merely ask the action to end. A count of the messages already shown keeps each from being
// appended twice. At the end the window closes itself if there is nothing to read, else it stays
// with a summary, a log that can be saved and a Close button.
QString Caption(TPerformAction kind)
{
    switch (kind) {
    case paMove:
        return QStringLiteral("Moving...");
    case paCopy:
        return QStringLiteral("Copying...");
    // Both kinds of deletion, to the trash and for good, share this title.
    default:
        return QStringLiteral("Deleting...");
    }
}

QString Verb(TPerformAction kind)
{
    switch (kind) {
    case paDeleteToRecycleBin:
        return QStringLiteral("moved to the trash");
    case paDelete:
        return QStringLiteral("deleted");
    case paMove:
        return QStringLiteral("moved");
    case paCopy:
        return QStringLiteral("copied");
    }
    // Reached only by a value outside the four kinds; the sentence built around it then lacks its
    // verb.
    return {};
}

// Said once per run: the files are there, but without some of what the original carried.
QString AttributesLostText(int count)
{
    // The texts below begin with a space because they are appended to a finished sentence; zero
    // adds nothing at all.
    if (count == 0)
        return {};
    return count == 1
               ? QStringLiteral(" 1 file lost its extended attributes: the destination does not take them.")
               : QStringLiteral(
                     " %1 files lost their extended attributes: the destination does not take them.")
                     .arg(count);
}

} // namespace

// Only builds the window and keeps a reference to the action; the run starts in showEvent.
TDeleteFilesForm::TDeleteFilesForm(TFileAction& action, TPerformAction kind, QWidget* parent)
    : QDialog(parent), m_action(action), m_kind(kind)
{
    setObjectName(QStringLiteral("DeleteFilesForm"));
    setWindowTitle(Caption(kind));
    // No title-bar buttons: the run ends through Stop, not by closing the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(579, 336);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setAlignment(Qt::AlignCenter);
    // File names are shown here, and one that holds markup characters must appear as it is
    // written.
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setMinimumWidth(100);
    // The label's text does not count towards the width, so a long path cannot widen the window.
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* messages = new QLabel(QStringLiteral("Messages:"), this);
    ErrorMemo = new QPlainTextEdit(this);
    ErrorMemo->setObjectName(QStringLiteral("ErrorMemo"));
    ErrorMemo->setReadOnly(true);
    ErrorMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    messages->setBuddy(ErrorMemo);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A range of 0 to 0 shows as busy until showEvent knows the total.
    ProgressBar->setRange(0, 0);
    SaveLogButton = new QPushButton(QStringLiteral("Save Log..."), this);
    SaveLogButton->setObjectName(QStringLiteral("SaveLogButton"));
    SaveLogButton->setEnabled(false);
    ErrorCodesInfoButton = new QPushButton(QStringLiteral("Error Codes Information"), this);
    ErrorCodesInfoButton->setObjectName(QStringLiteral("ErrorCodesInfoButton"));
    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    connect(SaveLogButton, &QPushButton::clicked, this, &TDeleteFilesForm::SaveLogButtonClick);
    connect(ErrorCodesInfoButton, &QPushButton::clicked, this, &TDeleteFilesForm::ErrorCodesInfoButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TDeleteFilesForm::StopButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SaveLogButton);
    buttons->addWidget(ErrorCodesInfoButton);
    buttons->addStretch();
    buttons->addWidget(StopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addWidget(line);
    layout->addWidget(messages);
    layout->addWidget(ErrorMemo, 1);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &TDeleteFilesForm::Poll);
}

TDeleteFilesForm::~TDeleteFilesForm()
{
    // The action outlives the window; a run still going is stopped so nothing waits on us.
    if (Running()) {
        m_action.Stop();
        m_action.Wait();
    }
}

// True from the first show until Finish has waited for the action. The destructor, closeEvent,
// reject and the Escape key all decide by it.
bool TDeleteFilesForm::Running() const
{
    return m_started && !m_ended;
}

void TDeleteFilesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again comes here once more; the action must start only
    // once.
    if (m_started)
        return;
    m_started = true;
    // At least 1, because a total of 0 would give the range 0 to 0 and a bar that looks busy.
    ProgressBar->setRange(0, std::max(1, m_action.Total()));
    ProgressBar->setValue(0);
    m_action.Start();
    m_timer->start();
}

void TDeleteFilesForm::Poll()
{
    // The count shown so far is the index of the first new message: with 3 shown and 2 fresh ones,
    // the next poll asks from 5.
    const QStringList fresh = m_action.MessagesFrom(m_shownMessages);
    for (const QString& message : fresh)
        ErrorMemo->appendPlainText(message);
    m_shownMessages += static_cast<int>(fresh.size());
    ProgressBar->setValue(m_action.Position());
    if (m_action.Finished()) {
        Finish();
        return;
    }
    const QString current = m_action.CurrentFile();
    // After a stop the file in hand may still be running, so its name replaces the plain
    // "Stopping..." at the next poll.
    if (m_action.Stopped())
        StatusLabel->setText(QStringLiteral("Stopping after %1").arg(current));
    else if (!current.isEmpty())
        StatusLabel->setText(current);
}

void TDeleteFilesForm::Finish()
{
    // Stopped first, so that no further poll can enter Finish again.
    m_timer->stop();
    m_action.Wait();
    m_ended = true;
    // Messages may have come in after Poll read its batch and before it saw the action finished.
    // Read after the wait, this batch takes in the last of them.
    const QStringList rest = m_action.MessagesFrom(m_shownMessages);
    for (const QString& message : rest)
        ErrorMemo->appendPlainText(message);
    m_shownMessages += static_cast<int>(rest.size());
    ProgressBar->setValue(m_action.Position());
    StatusLabel->setText(SummaryText());
    SaveLogButton->setEnabled(true);
    // The same button now closes the window, since StopButtonClick looks at m_ended. It is enabled
    // again because a stop had disabled it.
    StopButton->setText(QStringLiteral("Close"));
    StopButton->setEnabled(true);
    // Nothing to tell beyond the count: the window goes; failures stay on screen to be read.
    if (m_action.FailedCount() == 0 && m_shownMessages == 0 && !m_action.Stopped())
        accept();
}

QString TDeleteFilesForm::SummaryText() const
{
    QString text = QStringLiteral("%1 of %2 files %3.")
                       .arg(m_action.DoneCount())
                       .arg(m_action.Total())
                       .arg(Verb(m_kind));
    if (m_action.FailedCount() > 0)
        text += QStringLiteral(" %1 failed, see the messages.").arg(m_action.FailedCount());
    // What was neither done nor failed was never reached: of 10 files with 6 done and 1 failed, 3
    // are reported as not touched.
    const int untouched = m_action.Total() - m_action.DoneCount() - m_action.FailedCount();
    if (untouched > 0)
        text += QStringLiteral(" Stopped: %1 files were not touched.").arg(untouched);
    if (!m_action.RemovedFolders().isEmpty())
        text += QStringLiteral(" %1 empty folders removed.").arg(m_action.RemovedFolders().size());
    return text + AttributesLostText(m_action.AttributesLostCount());
}

// A shorter form of SummaryText: it leaves out the total and the removed folders, and uses the
// singular for one file, as in "1 file copied."
QString TDeleteFilesForm::StatusLineText() const
{
    const int done = m_action.DoneCount();
    QString text = QStringLiteral("%1 %2 %3.")
                       .arg(done)
                       .arg(done == 1 ? QStringLiteral("file") : QStringLiteral("files"), Verb(m_kind));
    if (m_action.FailedCount() > 0)
        text += QStringLiteral(" %1 failed.").arg(m_action.FailedCount());
    const int untouched = m_action.Total() - done - m_action.FailedCount();
    if (untouched > 0)
        text += QStringLiteral(" Stopped: %1 not touched.").arg(untouched);
    return text + AttributesLostText(m_action.AttributesLostCount());
}

void TDeleteFilesForm::StopButtonClick()
{
    if (m_ended) {
        accept();
        return;
    }
    // This only asks for the end. The window stays and polling goes on until the action reports
    // that it has finished, so the summary still appears.
    m_action.Stop();
    StopButton->setEnabled(false);
    StatusLabel->setText(QStringLiteral("Stopping..."));
}

void TDeleteFilesForm::closeEvent(QCloseEvent* event)
{
    if (Running())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TDeleteFilesForm::keyPressEvent(QKeyEvent* event)
{
    // QDialog would turn Escape into reject, which does nothing during a run; here it works as the
    // Stop button. After the run it closes the window as usual.
    if (event->key() == Qt::Key_Escape && Running()) {
        StopButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDeleteFilesForm::reject()
{
    // Keeps the dialog open during a run when it is dismissed by a way other than the title bar or
    // the keyboard.
    if (Running())
        return;
    QDialog::reject();
}

void TDeleteFilesForm::SaveLogButtonClick()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Log"), QString(), QStringLiteral("Text files (*.txt);;All files (*)"));
    // The file dialog gives an empty name when it is cancelled.
    if (fileName.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // save leaves an earlier log as it was.
    QSaveFile file(fileName);
    // The button is enabled only by Finish, so the label holds the summary by now and becomes the
    // first line of the log.
    const QByteArray text =
        (StatusLabel->text() + QLatin1Char('\n') + ErrorMemo->toPlainText() + QLatin1Char('\n')).toUtf8();
    // The steps run in order and stop at the first that fails. A short write counts as a failure
    // too, and without commit nothing reaches the chosen name.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        ErrorBox(QStringLiteral("Cannot save the log to %1: %2").arg(fileName, file.errorString()), this);
}

QString TDeleteFilesForm::ErrorCodesText()
{
    // Keyed by the errno names, so the numbers printed are those of the system the program is
    // built for.
    const std::pair<int, const char*> codes[] = {
        {EPERM, "The file is protected (immutable or append-only) or the folder does not allow it."},
        {ENOENT, "The file or folder no longer exists: it was moved, renamed or deleted since the scan."},
        {EIO, "The disk could not be read or written."},
        {EACCES, "You have no permission to change the file's folder or the destination."},
        {EBUSY, "The file or folder is in use by the system."},
        {EEXIST, "A file of that name exists; files are never replaced."},
        {EXDEV, "The destination lies on another file system."},
        {ENOSPC, "The destination has no free space left."},
        {EROFS, "The file system is mounted read-only."},
        {ENAMETOOLONG, "The name or path is too long for the file system."},
        {EDQUOT, "Your disk quota is used up."},
    };
    QString text;
    // strerror answers in the locale's encoding while the meanings are literals of this source,
    // hence the two conversions. On Linux the line for EACCES begins with "13  Permission
    // denied:".
    for (const auto& [code, meaning] : codes)
        text += QStringLiteral("%1  %2: %3\n")
                    .arg(code)
                    .arg(QString::fromLocal8Bit(std::strerror(code)), QString::fromUtf8(meaning));
    return text;
}

void TDeleteFilesForm::ErrorCodesInfoButtonClick()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Error Codes Information"),
                    QStringLiteral("The numbers in the messages are the system's error codes:\n\n") +
                        ErrorCodesText(),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ErrorCodesBox"));
    // The box runs an event loop of its own, so the timer keeps polling the action while it is
    // open, and the run may finish behind it.
    box.exec();
}
