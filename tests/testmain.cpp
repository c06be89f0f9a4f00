// Test main: isolates every test program in a private home before anything runs.
#include "testsupport.h"

#include <QCoreApplication>
#ifdef NIMBREL_TEST_WIDGETS
#include <QApplication>
#endif
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {
// Set by isolateHome and released at the end of main; the path helpers below dereference it, so
// they work only between those two points.
std::unique_ptr<QTemporaryDir> testHome;

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QDir::toNativeSeparators(value).toLocal8Bit().constData(), 1);
}

void isolateHome()
{
    testHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/nimbrel-test-XXXXXX");
    // Going on without a folder would let the tests write into the user's real home.
    if (!testHome->isValid())
        std::abort();
    const QString home = testHome->path() + "/";
    for (const char* sub :
         {"config", "data", "cache", "state", "runtime", "Documents", "Pictures", "Downloads"})
        QDir().mkpath(home + sub);
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home + "runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home + "config");
    setEnv("XDG_DATA_HOME", home + "data");
    setEnv("XDG_CACHE_HOME", home + "cache");
    setEnv("XDG_STATE_HOME", home + "state");
    setEnv("XDG_RUNTIME_DIR", home + "runtime");
    setEnv("XDG_DOCUMENTS_DIR", home + "Documents");
    setEnv("XDG_PICTURES_DIR", home + "Pictures");
    setEnv("XDG_DOWNLOAD_DIR", home + "Downloads");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
} // namespace

QString TestHomeDir()
{
    return testHome->path() + "/";
}

QString PrivateTestDataDir()
{
    return TestHomeDir() + "testdata/";
}

QString PrivateTestDataFile(const char* name)
{
    const QString copy = PrivateTestDataDir() + QString::fromUtf8(name);
    // Later calls return the same copy, including any change a test has made to it.
    if (!QFileInfo::exists(copy)) {
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(TestDataFile(name), copy);
    }
    return copy;
}

void ClearUserSettings()
{
    // The user-scope INI path follows XDG_CONFIG_HOME, so this clears the private store only
    // because isolateHome ran first.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                       QStringLiteral("Orvalis"));
    settings.clear();
    settings.sync();
}

int main(int argc, char** argv)
{
    // Runs before the application object exists, so Qt sees the private folders and the offscreen
    // platform from the start.
    isolateHome();
#ifdef NIMBREL_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Removes the folder while the application object still exists, not during static destruction.
    testHome.reset();
    return result;
}
