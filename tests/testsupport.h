// Helpers shared by the test programs: test data, the program under test, temp folders.
#pragma once

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <cctype>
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
