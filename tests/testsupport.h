// Helpers shared by the test programs: test data, the program under test, temp folders.
#pragma once

#include <QByteArray>
#include <QString>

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
