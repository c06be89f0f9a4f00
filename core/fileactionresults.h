// What the file action takes from the engine's results and what it gives back to them.
#pragma once

#include "core/fileactions.h"

#include <QStringList>

#include <unordered_set>
#include <vector>

class TPyxFinder;
class TPyxImage;
class TPyxGroup;

// The checked images (check state not 0) of every group, each once, in group order, with
// their full names in the same order. UI thread, while no scan runs.
std::vector<TPyxImage*> CheckedImages(const TPyxFinder& finder);
QStringList FullNames(const std::vector<TPyxImage*>& images);
// The same with the size and last-write time each record holds from the scan, so that the
// action leaves alone a file that changed since.
std::vector<TScannedFile> ScannedFiles(const std::vector<TPyxImage*>& images);
// The files of the results that are not checked: kept, so never taken along as sidecars.
QStringList UncheckedFileNames(const TPyxFinder& finder);
// Groups whose every member is checked.
std::vector<const TPyxGroup*> FullyCheckedGroups(const TPyxFinder& finder);

// Takes out of the results (their groups, the engine's image list) every image whose file
// the action handled for good: trashed, deleted or moved. images and items are the lists the
// action was made from, index by index. An image no longer in the engine's list is passed
// over without being touched; groups left without members go. Returns the images removed.
int RemoveHandledImages(TPyxFinder& finder, const std::vector<TPyxImage*>& images,
                        const std::vector<TFileActionItem>& items, TPerformAction action);
// Takes the given images out of the results: out of every group that holds them (groups left
// without members go), the size index, the free-member similarities and the engine's image
// list, which frees them. An image the engine no longer owns is passed over. Returns the
// images removed.
int RemoveImagesFromResults(TPyxFinder& finder, const std::unordered_set<const TPyxImage*>& images);
