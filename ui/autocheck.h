// The auto-check rules: which copies of one group are checked as the worse ones.
//
// Pure functions over one group's image records; the results grid calls them on the UI
// thread while no scan runs, so no lock is taken.
#pragma once

#include "core/types.h"

#include <QString>

#include <cstdint>
#include <functional>

class TPyxFinder;
class TPyxGroup;
class TPyxImage;
class TSettings;

constexpr int AutoCheckTypeCount = 12;

// The text the rule chooser lists for a rule; empty for a value outside the rules.
QString AutoCheckTypeText(int type);

// Every image of the group has the first image's width and height (true for an empty group).
bool DimensionsEqual(const TPyxGroup& group);

// Sets both exclusion flags of every member from the two tests.
void MarkAutoCheckExclusions(const TPyxGroup& group,
                             const std::function<bool(const TPyxImage&)>& excludedByRules,
                             const std::function<bool(const TPyxImage&)>& inExcludedFolder);

// Unchecks every member, then checks the worse copies by the rule, reading the members'
// exclusion flags: an image excluded by the rules is never checked, one in an excluded folder
// is never checked as worse, and at least one member always stays unchecked.
void ApplyAutoCheckRule(const TPyxGroup& group, TAutoCheckType rule);

// Both steps with the program's tests: the exclusion rules of settings and the folder entries
// of finder flagged to be spared from the auto-check.
void AutoCheckGroup(const TPyxGroup& group, TAutoCheckType rule, const TSettings& settings,
                    const TPyxFinder& finder);

// How many entries of the folder list lie in a folder flagged to be spared (an entry's own
// flag counts).
std::int32_t FlaggedFolderEntryCount(const TPyxFinder& finder);

// Some exclusion rule of the settings is on (the folder-word rule alone does not count).
bool AnyExclusionRuleOn(const TSettings& settings);
// The Exclude button's caption for that state.
QString ExcludeButtonCaption(bool on);

// The rule can be chosen with the compare method ("100% Identical Files (Fast)" compares no
// sizes, so the two pure file-size rules make no sense there).
bool AutoCheckTypeAllowed(TFindMode mode, TAutoCheckType rule);

// The texts of the questions and refusals around an auto-check.
extern const char* const AutoCheckConfirmText;
extern const char* const AutoCheckNothingToSelectText;
extern const char* const AutoCheckNotApplicableText;
