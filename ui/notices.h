// The two notices with a "don't show this message again" box: after a scan of a Lightroom
// catalog, and after a sort that keeps the groups together.
#pragma once

class QObject;

// UI thread only. Each shows its notice modally over the main window, with one OK button and
// the box; it returns whether the box was ticked. Nothing is stored here: the caller keeps the
// answer (in a setting, or in a flag for the rest of the run).
bool ShowLightroomWarning(QObject* owner);
bool ShowPreserveGroupsNotice(QObject* owner);
