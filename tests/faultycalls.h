// Stand-ins for the calls of the no-replace rename and of the removal of a name
// (NoReplaceCalls): each can fail with a given error, or do its work and then answer an error,
// as a soft NFS mount or a FUSE file system may. Every call is counted, so a test knows that
// the way it means to test was taken. Put back when the object goes.
#pragma once

#include "platform/posixfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

struct TCallFault
{
    int Error = 0;     // 0: the call works as the system's does
    bool Done = false; // the call is carried out before it answers Error
    // Only calls whose first name contains this text are touched; empty: every call.
    const char* Only = "";
    // How many calls answer Error; the rest work. Below 0: every call.
    int Times = -1;
    // Run on the first name just before a faulty call answers: another program at work.
    void (*Before)(const char* name) = nullptr;
};

struct TCallFaults
{
    TCallFault RenameNoReplace;
    TCallFault Link;
    TCallFault Rename;
    TCallFault Unlink;
};

struct TCallCounts
{
    int RenameNoReplace = 0;
    int Link = 0;
    int Rename = 0;
    int Unlink = 0;
    int Faulted = 0; // calls that answered the error given
};

// The calls of one kind that answered their error.
struct TFaultedCounts
{
    int RenameNoReplace = 0;
    int Link = 0;
    int Rename = 0;
    int Unlink = 0;
};

class TFaultyCalls
{
public:
    explicit TFaultyCalls(const TCallFaults& faults) : m_saved(NoReplaceCalls)
    {
        s_faults = faults;
        s_calls = {};
        s_faulted = {};
        NoReplaceCalls = {RenameNoReplace, Link, Rename, Unlink};
    }
    ~TFaultyCalls() { NoReplaceCalls = m_saved; }
    TFaultyCalls(const TFaultyCalls&) = delete;
    TFaultyCalls& operator=(const TFaultyCalls&) = delete;

    static const TCallCounts& Calls() { return s_calls; }

private:
    template <class Call>
    static int Apply(const TCallFault& fault, const char* name, int& count, int& faulted, Call call)
    {
        ++count;
        if (fault.Error == 0 || std::strstr(name, fault.Only) == nullptr ||
            (fault.Times >= 0 && faulted >= fault.Times))
            return call();
        if (fault.Done && call() != 0)
            return -1;
        if (fault.Before != nullptr)
            fault.Before(name);
        ++faulted;
        ++s_calls.Faulted;
        errno = fault.Error;
        return -1;
    }
    static int RenameNoReplace(const char* from, const char* to)
    {
        return Apply(s_faults.RenameNoReplace, from, s_calls.RenameNoReplace, s_faulted.RenameNoReplace,
                     [&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
    }
    static int Link(const char* from, const char* to)
    {
        return Apply(s_faults.Link, from, s_calls.Link, s_faulted.Link, [&] { return ::link(from, to); });
    }
    static int Rename(const char* from, const char* to)
    {
        return Apply(s_faults.Rename, from, s_calls.Rename, s_faulted.Rename,
                     [&] { return ::rename(from, to); });
    }
    static int Unlink(const char* name)
    {
        return Apply(s_faults.Unlink, name, s_calls.Unlink, s_faulted.Unlink, [&] { return ::unlink(name); });
    }

    TNoReplaceCalls m_saved;
    static inline TCallFaults s_faults;
    static inline TCallCounts s_calls;
    static inline TFaultedCounts s_faulted;
};
