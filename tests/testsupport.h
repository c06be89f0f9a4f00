// Helpers shared by the test programs: test data, the program under test, temp folders.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <type_traits>

// Folder of the committed test files, ending with "/".
inline QString TestDataDir()
{
    return QStringLiteral(TEST_DATA_DIR);
}
inline QString TestDataFile(const char* name)
{
    return TestDataDir() + QString::fromUtf8(name);
}

// Full name of the built nimbrel program, for end-to-end tests.
inline QString ProgramFile()
{
    return QStringLiteral(NIMBREL_PROGRAM);
}

// This test program's private home folder (also HOME), ending with "/". Made fresh per
// process by the test main; every XDG folder lies below it.
QString TestHomeDir();

// Empties this test program's settings store (it lies in the private home).
void ClearUserSettings();

// A copy of a committed test file in this program's private home, made on first use. Code that
// opens files without sharing (the preprocessing job) must work on copies: other test programs
// run at the same time and open the committed files too.
QString PrivateTestDataFile(const char* name);
// The folder of those copies, ending with "/".
QString PrivateTestDataDir();

// Sets the local time zone (TZ, a zone name such as "Europe/Berlin") for the object's life and
// restores the previous one after. Set it before a scan starts, never while threads run.
class TLocalZone
{
public:
    explicit TLocalZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        if (m_hadZone)
            m_oldZone = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TLocalZone()
    {
        if (m_hadZone)
            ::setenv("TZ", m_oldZone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TLocalZone(const TLocalZone&) = delete;
    TLocalZone& operator=(const TLocalZone&) = delete;

private:
    bool m_hadZone = false;
    std::string m_oldZone;
};

// Names each case of a parameterised test after its Name field, so that CTest's list and a
// failing case say which case it is: INSTANTIATE_TEST_SUITE_P(..., ValuesIn(Cases), CaseName).
// Characters that a test name cannot hold become '_'.
struct TCaseName
{
    template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        std::string name;
        if constexpr (std::is_convertible_v<decltype(info.param.Name), QString> &&
                      !std::is_convertible_v<decltype(info.param.Name), std::string>)
            name = QString(info.param.Name).toStdString();
        else
            name = info.param.Name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};
inline constexpr TCaseName CaseName{};

// Writes a file whole, making its folder first.
inline void WriteTestFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file's bytes, or "<missing>" when it cannot be read.
inline QByteArray ReadTestFile(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}
