// The engine, settings and enumerator a scan needs, and running one scan thread to its end.
#pragma once

#include "core/findfile.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "scan_testtree.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

constexpr std::uint32_t ScanTestImageTypes =
    (1u << itJPEG) | (1u << itPNG) | (1u << itGIF) | (1u << itBMP) | (1u << itTIF);

class TScanFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.IsValid());
        AbortScan = false;
        Settings = new TSettings;
        Settings->ImageTypes = ScanTestImageTypes;
        Settings->FindMode = fmVisualCompare;
        Settings->Similarity = 90.0f;
        Settings->Recurse = true;
        Settings->EnableLog = false;
        Settings->Filter.Enabled = false;
        Settings->CacheFolder = TestHomeDir() + QStringLiteral("signature-cache/");
        QDir().mkpath(Settings->CacheFolder);
        Finder = std::make_unique<TPyxFinder>();
        FileFinder = new TFindFile;
        Settings->FillMasks(FileFinder->Filters);
        FileFinder->Recurse = true;
    }

    void TearDown() override
    {
        delete FileFinder;
        FileFinder = nullptr;
        Finder.reset();
        delete Settings;
        Settings = nullptr;
        AbortScan = false;
    }

    void AddFolder(const QString& relative, std::uint32_t flags = 0)
    {
        Finder->Folders.push_back({tree.Path(relative), flags});
    }

    // Runs one scan on its own thread and serves its hand-overs until the completion handler
    // has run. whileRunning, when given, is called on this thread while the scan runs (with the
    // thread object, which stays valid until the handler) until it returns false.
    bool RunScan(const QString& cacheName = QString(),
                 const std::function<bool(TPyxFinderThread*)>& whileRunning = {})
    {
        auto* thread = new TPyxFinderThread(true);
        thread->CacheName = cacheName;
        bool done = false;
        QEventLoop loop;
        thread->OnTerminate = [&](TPyxFinderThread* sender) {
            EXPECT_EQ(sender, thread);
            EXPECT_TRUE(sender->Finished());
            done = true;
            loop.quit();
        };
        thread->Start();
        if (whileRunning) {
            while (!thread->Finished() && whileRunning(thread)) {
            }
        }
        QTimer::singleShot(180000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        EXPECT_TRUE(done) << "the scan did not end";
        return done;
    }

    // The groups as sorted lists of names relative to the tree, the lists sorted too.
    QList<QStringList> Groups() const
    {
        QList<QStringList> groups;
        for (const auto& group : Finder->Groups) {
            QStringList names;
            for (const TPyxImage* image : *group)
                names.append(Relative(image->FullName()));
            names.sort();
            groups.append(names);
        }
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    // Every grouped name once per group it stands in, sorted. Where one set of look-alikes
    // splits over two groups (an image joins the first group it matches), this still shows
    // what was found.
    QStringList GroupedNames() const
    {
        QStringList names;
        for (const QStringList& group : Groups())
            names.append(group);
        names.sort();
        return names;
    }

    QStringList ImageNames() const
    {
        QStringList names;
        for (const auto& image : Finder->Images)
            names.append(Relative(image->FullName()));
        names.sort();
        return names;
    }

    QString Relative(const QString& name) const
    {
        return name.startsWith(tree.Path()) ? name.mid(tree.Path().size()) : name;
    }

    QStringList Relative(const QStringList& names) const
    {
        QStringList out;
        for (const QString& name : names)
            out.append(Relative(name));
        out.sort();
        return out;
    }

    TScanTree tree;
};

inline std::string Show(const QList<QStringList>& groups)
{
    QStringList parts;
    for (const QStringList& group : groups)
        parts.append(QLatin1Char('{') + group.join(QStringLiteral(", ")) + QLatin1Char('}'));
    return parts.join(QLatin1Char(' ')).toStdString();
}

// Clears the file-permission overrides of root for this thread and the threads it starts, so
// that a file without read permission really cannot be read. Restores them when it ends.
class TNoPermissionOverride
{
public:
    TNoPermissionOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~TNoPermissionOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
