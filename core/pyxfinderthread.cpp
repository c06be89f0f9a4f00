// The scan thread: builds the file list, preprocesses, compares and prepares the results.
#include "core/pyxfinderthread.h"

#include "core/bytearraypool.h"
#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/imagetime.h"
#include "core/log.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread_p.h"
#include "core/pyximage.h"
#include "core/resampler.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "core/storage.h"
#include "core/threadpool.h"
#include "platform/exifreader.h"
#include "platform/heapmemory.h"
#include "platform/imageloader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr std::int32_t BufferSize = 1048576;

// Variants other than the normal one, in the order the cache and the jobs walk them.
constexpr int ExtraVariants[] = {ivRotate90,       ivRotate180,    ivRotate270,
                                 ivFlipHorizontal, ivFlipVertical, ivAutoCrop};

bool VariantEnabled(const TSettings& settings, int variant)
{
    switch (variant) {
    case ivRotate90:
        return settings.Rotate90;
    case ivRotate180:
        return settings.Rotate180;
    case ivRotate270:
        return settings.Rotate270;
    case ivFlipHorizontal:
        return settings.FlipHorizontal;
    case ivFlipVertical:
        return settings.FlipVertical;
    case ivAutoCrop:
        return settings.AutoCrop;
    default:
        return variant == ivNormal;
    }
}

// Compare methods 1 and 2 use only the pixel size of a header. The image loader's header
// read gives it on any number of threads at once; the EXIF library's calls run one at a
// time under its lock, which every header read of the scan would wait for.
TExifHeader ReadSizeHeader(const QString& name)
{
    TExifHeader header;
    if (const std::optional<QSize> size = ReadImageSize(name))
        header.PixelSize = *size;
    return header;
}

// Nice values for the thread-priority indexes, idle first. Raising above normal needs a
// privilege; a refused change leaves the thread as it is.
constexpr int PriorityNice[] = {19, 10, 5, 0, -5, -10, -20};

void ApplyPriority(int index)
{
    if (index < 0 || index >= int(std::size(PriorityNice)))
        return;
    ::setpriority(PRIO_PROCESS, ::gettid(), PriorityNice[index]);
}

// Whether two names lead to one file: a link or a hard link must not bring it in twice.
bool FileIdOf(const QString& name, std::pair<std::uint64_t, std::uint64_t>& id)
{
    struct stat st;
    if (::stat(QFile::encodeName(name).constData(), &st) != 0)
        return false;
    id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

void AddToSizeGroup(TPyxImage* image)
{
    auto& group = Finder->SizeIndex[image->FileSize];
    if (!group)
        group = std::make_unique<TPyxGroup>();
    group->Add(image);
}

void SetFolderFields(TPyxImage* image)
{
    const QString name = image->FullName();
    image->CheckState = Finder->IsInFlaggedFolder(image->Path, 1) ? 1 : 0;
    image->FolderIndex = Finder->FolderIndex(name);
}

} // namespace

TPyxFinderThread::TPyxFinderThread(bool createSuspended) : m_context(new QObject)
{
    if (!createSuspended)
        Start();
}

TPyxFinderThread::~TPyxFinderThread()
{
    if (m_thread.joinable())
        m_thread.join();
    delete BufferPool;
    // Hand-overs still queued for a deleted object are dropped with their context.
    delete m_context;
}

void TPyxFinderThread::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread = std::thread([this] { Run(); });
}

void TPyxFinderThread::Run()
{
    ApplyPriority(Priority);
    try {
        Execute();
    } catch (...) {
        LogCaughtError(QStringLiteral("The scan"));
    }
    // The owner may delete the object once the finish is published, so the context pointer is
    // copied before; the hand-over acquires the finish, which orders this thread's last reads
    // before the owner's writes (Qt's queue does too, out of the thread checker's sight).
    QObject* context = m_context;
    m_finished.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        context,
        [this] {
            (void)m_finished.load(std::memory_order_acquire);
            if (OnTerminate)
                OnTerminate(this);
            if (FreeOnTerminate) {
                // The context is delivering this very call; it goes once the call has returned.
                m_context->deleteLater();
                m_context = nullptr;
                delete this;
            }
        },
        Qt::QueuedConnection);
}

void TPyxFinderThread::WaitFor()
{
    while (!m_finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_thread.joinable())
        m_thread.join();
}

void TPyxFinderThread::WaitWhilePaused() const
{
    if (!Paused || AbortScan)
        return;
    ++m_heldAtPause;
    while (Paused && !AbortScan)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --m_heldAtPause;
}

void TPyxFinderThread::ShowError(const QString& message)
{
    ErrorBox(message);
}

void TPyxFinderThread::FileFinderNewPath(TFindFile*, const QString&, std::int32_t, bool& abort)
{
    WaitWhilePaused();
    abort = AbortScan;
}

void TPyxFinderThread::FileFinderNewFile(const QString& path, const TSearchRec& searchRec)
{
    const QString fullName = IncludeTrailingPathDelimiter(path) + searchRec.Name;
    if (!m_listedFiles.empty()) {
        std::pair<std::uint64_t, std::uint64_t> id;
        if (FileIdOf(fullName, id) && m_listedFiles.count(id))
            return; // already in the scan from the catalog or as a sample
    }
    auto image = std::make_unique<TPyxImage>(path, searchRec);
    if (m_findMode == fmIdenticalFiles || m_findMode == fmEqualFileSize)
        AddToSizeGroup(image.get());
    Finder->Images.push_back(std::move(image));
    Finder->ImageCount = std::int32_t(Finder->Images.size());
}

void TPyxFinderThread::AddLightroomFiles()
{
    for (const QString& name : Finder->LightroomFiles) {
        WaitWhilePaused();
        if (AbortScan)
            break;
        std::pair<std::uint64_t, std::uint64_t> id;
        if (!QFileInfo(name).isFile() || !FileIdOf(name, id) || !m_listedFiles.insert(id).second)
            continue;
        auto image = std::make_unique<TPyxImage>(name, 0, 0);
        image->FileSize = FileSizeByName(name);
        if (m_findMode == fmIdenticalFiles || m_findMode == fmEqualFileSize)
            AddToSizeGroup(image.get());
        Finder->Images.push_back(std::move(image));
        Finder->ImageCount = std::int32_t(Finder->Images.size());
    }
}

void TPyxFinderThread::Execute()
{
    TPyxFinder& finder = *Finder;

    finder.Groups.clear();
    finder.SizeIndex.clear();
    finder.Images.clear();
    {
        std::scoped_lock lock(FailureListLock);
        CorruptFiles.clear();
        AccessDeniedFiles.clear();
        UnreadableNameFiles.clear();
        UnreadableFolders.clear();
        UndecodableImages.clear();
    }
    finder.ImageCount = 0;
    finder.Progress = 0;
    m_listedFiles.clear();

    if (finder.Folders.empty() && !finder.LightroomMode)
        return;

    finder.Phase = spBuildingFileList;
    // Whatever fails on the way, the scan ends through the final steps: the phase reaches its
    // end, the log closes and the cache files are let go for the next scan.
    try {
        RunPhases();
    } catch (const std::exception& e) {
        AbandonScan(QString::fromUtf8(e.what()));
    } catch (...) {
        AbandonScan(QStringLiteral("The scan stopped after an unexpected error."));
    }

    finder.Phase = spPreparingResults;
    if (AbortScan)
        LogLine(QStringLiteral("Aborted by user"));
    AppLog.reset();
    // Every pool's workers have ended; what they decoded and freed would otherwise stay
    // resident while the window shows the results.
    ReleaseFreeHeapMemory();
}

void TPyxFinderThread::RunPhases()
{
    TPyxFinder& finder = *Finder;
    const TSettings& settings = *Settings;
    m_findMode = settings.FindMode;
    const bool visual = m_findMode == fmVisualCompare;
    const int n = LogicalProcessorCount();

    if (settings.EnableLog) {
        const QString documents = MyDocumentsFolder();
        // Without a Documents folder there is nowhere sensible to put the log.
        if (!documents.isEmpty()) {
            AppLog = std::make_unique<TLog>();
            AppLog->SetMessageMode(lmmSimple);
            AppLog->SetFileName(documents + QStringLiteral("KELDA_Log.txt"));
            LogLine(SystemInfoText());
        }
    }

    if (visual)
        Pool = new TThreadPool(ScanPoolWorkers(), settings.Priority);
    m_sigSize = settings.GetThumbSize();

    if (visual && !CacheName.isEmpty()) {
        try {
            SignatureCache = std::make_unique<TStorage>(CacheName);
        } catch (const std::exception& e) {
            SignatureCache.reset();
            ShowError(QString::fromUtf8(e.what()));
            delete Pool;
            Pool = nullptr;
            return;
        }
    }

    BuildFileList();
    finder.ImageCount = std::int32_t(finder.Images.size());
    finder.Progress = 0;
    if (!AbortScan)
        LogLine(QStringLiteral("Starting scan..."));

    if (!BufferPool)
        BufferPool = new TByteArrayPool(n + 1, BufferSize);
    finder.Phase = spPreprocessing;
    if (FaultHook)
        FaultHook(spPreprocessing);

    if (visual)
        PreprocessVisual();
    else
        PreprocessHeaders(m_findMode);

    if (AbortScan)
        LogLine(QStringLiteral("Aborted by user"));
    if (visual) {
        JoinAndLogLostWork(*Pool, "preprocessing");
        delete Pool;
        Pool = nullptr;
        std::vector<TPyxImage*> failed;
        {
            std::scoped_lock lock(FailureListLock);
            failed.swap(UndecodableImages);
        }
        for (TPyxImage* image : failed)
            finder.RemoveImage(image);
    }
    if (SignatureCache) {
        SignatureCache->Flush();
        SignatureCache.reset();
    }

    if (Terminated())
        return;
    if (finder.ImageSearchMode) {
        ImageSearchCompare();
    } else {
        ComparePhase();
        PrepareResults();
    }
}

void TPyxFinderThread::AbandonScan(const QString& message)
{
    TPyxFinder& finder = *Finder;
    // The jobs of preprocessing still use the images; the join waits for them.
    if (Pool)
        JoinAndLogLostWork(*Pool, "preprocessing");
    delete Pool;
    Pool = nullptr;
    {
        std::scoped_lock lock(FailureListLock);
        UndecodableImages.clear();
    }
    if (SignatureCache) {
        // What the jobs stored is kept when the headers can still be written.
        try {
            SignatureCache->Flush();
        } catch (...) {
            LogCaughtError(QStringLiteral("Saving the signature cache"));
        }
        SignatureCache.reset();
    }
    // Half-built groups would show a partial result as if it were whole: the scan leaves
    // none, as when the cache cannot be opened.
    finder.FreeMemberSimilarities.clear();
    finder.Groups.clear();
    finder.SizeIndex.clear();
    finder.Images.clear();
    finder.ImageCount = 0;
    try {
        LogLine(QStringLiteral("*** Error: ") + message);
        ShowError(message);
    } catch (...) {
        // Neither the log nor the box could take it: nothing is left to tell it through.
    }
}

void TPyxFinderThread::BuildFileList()
{
    TPyxFinder& finder = *Finder;
    const TSettings& settings = *Settings;

    LogLine(QStringLiteral("Retreiving file list..."));
    finder.ImageCount = 0;
    if (finder.LightroomMode)
        AddLightroomFiles();

    // The main window owns the enumerator; a run without one (a headless driver) gets its own.
    std::unique_ptr<TFindFile> ownFinder;
    TFindFile* fileFinder = FileFinder;
    if (!fileFinder) {
        ownFinder = std::make_unique<TFindFile>();
        settings.FillMasks(ownFinder->Filters);
        fileFinder = ownFinder.get();
    }
    fileFinder->Recurse = settings.Recurse;
    fileFinder->Abort = false;
    fileFinder->OnNewPath = [this](TFindFile* sender, const QString& newPath, std::int32_t filesCount,
                                   bool& abort) { FileFinderNewPath(sender, newPath, filesCount, abort); };

    if (finder.ImageSearchMode) {
        for (qsizetype i = finder.SearchImages.size() - 1; i >= 0; --i) {
            const QString name = finder.SearchImages[i];
            std::pair<std::uint64_t, std::uint64_t> id;
            // A sample named twice, or by two names of one file, is one sample.
            if (!QFileInfo(name).isFile() || !FileIdOf(name, id) || !m_listedFiles.insert(id).second) {
                finder.SearchImages.removeAt(i);
                continue;
            }
            auto image = std::make_unique<TPyxImage>(name, 0, 0);
            image->IsSample = true;
            AddToSizeGroup(image.get());
            finder.Images.push_back(std::move(image));
        }
    }

    fileFinder->Folders = CleanFolderList(finder.Folders);
    fileFinder->Filter = &Settings->Filter;
    fileFinder->SkipSystemFolders = false;
    fileFinder->SkipEmptyFiles = true;
    fileFinder->OnNewFileEvent = [this](const QString& path, const TSearchRec& rec) {
        FileFinderNewFile(path, rec);
    };
    fileFinder->Attributes &= TAttrOptions(~AttrBit(ffSystem));
    if (!fileFinder->Folders.isEmpty())
        fileFinder->Execute();
    for (const QString& name : fileFinder->SkippedFiles)
        LogLine(QStringLiteral("Skipped, the name is not valid UTF-8: ") + name);
    for (const QString& folder : fileFinder->UnreadableFolders)
        LogLine(QStringLiteral("Skipped, the folder cannot be read: ") + folder);
    {
        std::scoped_lock lock(FailureListLock);
        UnreadableNameFiles = fileFinder->SkippedFiles;
        UnreadableFolders = fileFinder->UnreadableFolders;
    }

    fileFinder->OnNewPath = nullptr;
    fileFinder->OnNewFileEvent = nullptr;
    fileFinder->Files.clear();
    LogLine(QStringLiteral("File list retreived."));
}

QStringList TPyxFinderThread::CleanFolderList(const std::vector<TFolderEntry>& folders)
{
    QStringList list;
    for (const TFolderEntry& entry : folders)
        list.append(IncludeTrailingPathDelimiter(entry.Path));

    // Links and bind mounts lead to the folder they stand for, so a folder listed under two
    // names is walked once.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QString resolved = ResolveFinalPath(list[i]);
        if (resolved.isEmpty() || resolved == list[i])
            continue;
        if (list.contains(resolved))
            list.removeAt(i);
        else
            list[i] = resolved;
    }
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        for (qsizetype j = list.size() - 1; j >= 0; --j) {
            if (j != i && IsInFolder(list[i], list[j])) {
                list.removeAt(i);
                break;
            }
        }
    }
    // A folder that is gone is dropped; one that is there but cannot be looked at (a mount
    // gone bad, a parent that may not be passed through) stays, for the walk to name it.
    QStringList existing;
    for (const QString& folder : list) {
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0 ? S_ISDIR(st.st_mode)
                                                                    : errno != ENOENT && errno != ENOTDIR)
            existing.append(folder);
    }
    return existing;
}

void TPyxFinderThread::PreprocessVisual()
{
    TPyxFinder& finder = *Finder;
    const TSettings& settings = *Settings;

    std::uint16_t allVariants = VariantBit(ivNormal);
    for (int v : ExtraVariants)
        if (VariantEnabled(settings, v))
            allVariants |= VariantBit(v);

    std::size_t i = 0;
    while (i < finder.Images.size() && !AbortScan) {
        WaitWhilePaused();
        if (AbortScan)
            break;
        TPyxImage* image = finder.Images[i].get();
        try {
            const QString name = image->FullName();
            if (SignatureCache) {
                std::uint16_t missing = 0;
                {
                    std::scoped_lock lock(CacheLock);
                    for (int v = 0; v <= ivAutoCrop; ++v) {
                        if (!(allVariants & VariantBit(v)))
                            continue;
                        const THashImage* e = SignatureCache->Find(name, m_sigSize, v);
                        if (e && e->FileSize == image->FileSize &&
                            TFileTimeHelper::Compare(e->FileTime, image->LastWriteTime) == 0 &&
                            e->Hash.Low != 0)
                            image->GradientHashes[std::size_t(v)] = e->Hash;
                        else
                            missing |= VariantBit(v);
                    }
                }
                if (missing == 0) {
                    std::scoped_lock lock(CacheLock);
                    // A signature that cannot be read is not in the cache: a zero one would
                    // match every other zero one. The pixel size, which lets the image be
                    // compared, comes only once every signature is read.
                    for (int v = 0; v <= ivAutoCrop; ++v) {
                        const int slot = SignatureSlotOf(v);
                        if (slot < 0 || !(allVariants & VariantBit(v)))
                            continue;
                        auto& signature = image->Signatures[std::size_t(slot)];
                        if (!signature)
                            signature = std::make_unique<TSignature>(m_sigSize);
                        if (!SignatureCache->LoadSignature(*image, m_sigSize, v)) {
                            // Half read is worse than none: the job makes it anew.
                            signature.reset();
                            missing |= VariantBit(v);
                        }
                    }
                    // Otherwise the job decodes the file, and takes the pixel size from it.
                    if (missing == 0)
                        if (const THashImage* e = SignatureCache->Find(name, m_sigSize, ivNormal)) {
                            image->Width = e->Width;
                            image->Height = e->Height;
                        }
                }
                if (missing == 0) {
                    ++finder.Progress;
                    SetFolderFields(image);
                } else {
                    {
                        std::scoped_lock lock(CacheLock);
                        for (int v : ExtraVariants) {
                            if (!(allVariants & VariantBit(v)) || (missing & VariantBit(v)))
                                continue;
                            auto& slot = image->Signatures[std::size_t(SignatureSlotOf(v))];
                            slot = std::make_unique<TSignature>(m_sigSize);
                            if (!SignatureCache->LoadSignature(*image, m_sigSize, v)) {
                                slot.reset();
                                missing |= VariantBit(v);
                            }
                        }
                    }
                    Dispatch(image, missing);
                }
            } else {
                Dispatch(image, allVariants);
            }
        } catch (...) {
            // One image's failure never stops the scan; the image stays in the list.
            LogCaughtError([image] { return QStringLiteral("Preprocessing ") + image->FullName(); });
        }
        ++i;
    }
}

void TPyxFinderThread::Dispatch(TPyxImage* image, std::uint16_t variants)
{
    // The work item, and with it the file read, is made on the worker: many files read at
    // once keep up with the decoders, where this one thread reading them in turn would not.
    const std::int32_t sigSize = m_sigSize;
    Pool->Run([image, sigSize, variants] {
        TResampler item(image, sigSize, variants);
        item.Execute();
    });
}

void TPyxFinderThread::PreprocessHeaders(int findMode)
{
    TPyxFinder& finder = *Finder;
    const TSettings& settings = *Settings;
    const int tagIndex = settings.EXIFTagIndex;

    // The first chunk hash and the header of every file that may stay are read on workers
    // first; the pass below then finds them ready and makes the same choices, in the same
    // order, as when it reads them itself. A read that failed there is simply tried again.
    const bool bySize = findMode == fmIdenticalFiles || findMode == fmEqualFileSize;
    const std::size_t total = finder.Images.size();
    std::vector<std::optional<TExifHeader>> headers(bySize ? total : 0);
    std::vector<char> headerRead(headers.size(), 0);
    if (bySize)
        ForEachInParallel(total, LogicalProcessorCount(), std::uint8_t(settings.Priority), "header reading",
                          [&](std::size_t k) {
                              WaitWhilePaused();
                              if (AbortScan)
                                  return;
                              TPyxImage* image = finder.Images[k].get();
                              const TPyxGroup* group = SizeGroupOf(image);
                              if (group && group->Count() < 2)
                                  return;
                              try {
                                  if (!image->EnsureChunkHash(*BufferPool, 0))
                                      return;
                                  headers[k] = ReadSizeHeader(image->FullName());
                                  headerRead[k] = 1;
                              } catch (...) {
                                  // The pass below reads it again.
                                  LogCaughtError([image] {
                                      return QStringLiteral("Reading ahead the header of ") +
                                             image->FullName();
                                  });
                              }
                          });

    std::size_t i = 0;
    // Every turn of the loop handles the next image of the original list, whether it stays
    // or is removed.
    for (std::size_t original = 0; i < finder.Images.size() && !AbortScan; ++original) {
        WaitWhilePaused();
        if (AbortScan)
            break;
        TPyxImage* image = finder.Images[i].get();
        bool removed = false;
        try {
            const QString name = image->FullName();
            finder.Progress = std::int32_t(i);
            if (findMode == fmIdenticalFiles || findMode == fmEqualFileSize) {
                const TPyxGroup* group = SizeGroupOf(image);
                if (group && group->Count() < 2) {
                    finder.RemoveImage(image);
                    removed = true;
                } else {
                    LogLine(QStringLiteral("Processing file: ") + name);
                    if (!image->EnsureChunkHash(*BufferPool, 0)) {
                        finder.RemoveImage(image);
                        removed = true;
                    }
                }
            }
            if (!removed) {
                const std::optional<TExifHeader> header = original < headerRead.size() && headerRead[original]
                                                              ? std::move(headers[original])
                                                          : bySize ? ReadSizeHeader(name)
                                                                   : ReadExifHeader(name);
                SetFolderFields(image);
                if (header && header->PixelSize.isValid()) {
                    image->Width = header->PixelSize.width();
                    image->Height = header->PixelSize.height();
                }
                if (header && header->HasExif) {
                    if (findMode == fmExifDateTime) {
                        SetImageClockTime(*image, header->DateTimeOriginal);
                    } else if (findMode == fmExifTag) {
                        const QString s = tagIndex >= 0 && tagIndex < ExifFieldCount
                                              ? header->Fields[std::size_t(tagIndex)]
                                              : QString();
                        if (s.trimmed().isEmpty()) {
                            finder.RemoveImage(image);
                            removed = true;
                        } else {
                            image->ExifValue = s;
                        }
                    }
                } else if (findMode == fmExifDateTime || findMode == fmExifTag) {
                    finder.RemoveImage(image);
                    removed = true;
                }
            }
        } catch (...) {
            // The image stays in the list, as far as it got; one removed already is freed.
            LogCaughtError([image, removed] {
                return QStringLiteral("Reading ") + (removed ? QStringLiteral("a file") : image->FullName());
            });
        }
        if (!removed)
            ++i;
    }
}
