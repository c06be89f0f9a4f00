// The "Perform" command: the chosen file action on every checked image, with its warnings,
// the progress window, and the results brought in line with the disk afterwards.
#pragma once

#include <QString>

#include <functional>

class QWidget;
class TPyxFinder;
class TSettings;

// What a Perform did to the results.
struct TPerformResult
{
    bool Ran = false;      // the action ran (the user did not back out)
    int RemovedImages = 0; // results taken out because their files were handled
    QString Summary;       // for the status line: what the run did
};

// UI thread, while no scan runs. beforeRemoval runs just before handled images are freed, so
// that views holding them let go. The caller refills the grid, updates the checked-files line
// and marks the project modified when RemovedImages > 0.
TPerformResult PerformFileAction(TPyxFinder& finder, TSettings& settings, QWidget* owner,
                                 const std::function<void()>& beforeRemoval = {});
