"""The mutations of the pass: single plausible changes, each applied alone by mutate.py.
Part "P1" holds the changes behind the tests written first; the rest is the wider pass.
An entry whose text no longer occurs is reported as not applied."""

G = "AddMatch|ComparerTest|AtThreshold|CompareTable|ThresholdTest|PreFilter|DirectCompare|ImageSearch|SortGroups|PyxGroup|RemoveImage|GetStats|ScanThreadTest|CommandLineSearch"
ST = "StorageTest|StorageName|StorageKey|DamagedCache|RenameCache|UnreadableCache|ChangedCachedFile|CachedRescan|SecondRunWithTheSameCache|CheckCacheWritable"
FT = "FileTime|ImageTime|Exif|Camera|BerlinTime|Zones|Readings|DateTime|AutoCheck|Rules|DirectCompare"
FI = "Filter|FindFile|Masks|WordList|ExtensionLists|IsInFolder|IsInFlaggedFolder|Exclude|Flag|Rules|QuickCheck|CleanUp|LargeTree|Names"
PR = "Project|Settings|Store|Options|Values|Levels|Keys|Typed|Stores|FloatToStr|Scramble"
CL = "CommandLine|Switch|IsAllDigits|Requests|Lines|FindingsText|RunProgram|Sources|HasSwitch|Startup"
UI = "MainForm|DupGrid|AutoCheck|QuickCheck|Commands|Dialogs|Folders|Buttons|Clicks"
M = []
def add(i, f, old, new, tests): M.append(dict(Id=i, File=f, Old=old, New=new, Tests=tests))

# ---- comparing and grouping
add("G01", "core/pyxfinder_grouping.cpp", "        a->Similarity = 1.0f;\n        b->Similarity = similarity;\n", "        b->Similarity = similarity;\n", G)
add("G02", "core/pyxfinder_grouping.cpp", "        if (!keepBFree)\n            b->Group.store(group.get());\n", "        b->Group.store(group.get());\n", G)
add("G03", "core/pyxfinder_grouping.cpp", "        groupB->Add(a);\n        a->Group.store(groupB);\n", "        groupB->Add(a);\n", G)
add("G04", "core/pyxfinder_grouping.cpp", "Groups.back()->ID = static_cast<std::int32_t>(Groups.size());", "Groups.back()->ID = static_cast<std::int32_t>(Groups.size() - 1);", G)
add("G05", "core/comparer.cpp", "                if (a->CheckState == 1 && b->CheckState == 1 && a->FolderIndex == b->FolderIndex)\n                    continue;\n                Other = b;\n                aGrouped", "                Other = b;\n                aGrouped", G)
add("G06", "core/pyxfinderthread_compare.cpp", "if (finder.Groups[i]->Count() < 2) {", "if (finder.Groups[i]->Count() < 1) {", G)
add("G07", "core/pyxfinderthread_direct.cpp", "apart && *apart <= settings.Duration)", "apart && *apart < settings.Duration)", G + "|Exif")
add("G08", "core/pyxfinderthread_direct.cpp", "            if (s >= double(settings.Similarity) / 100.0)", "            if (s > double(settings.Similarity) / 100.0)", G + "|Exif")
add("G09", "core/pyxfinderthread_direct.cpp", "        groupA->Add(b);\n        b->Group = groupA;\n", "        groupA->Add(b);\n", G)
add("G10", "core/pyxfinder_sorting.cpp", "return Sign(l.FileSize - r.FileSize); };", "return Sign(r.FileSize - l.FileSize); };", G)
add("G11", "core/pyxfinder_sorting.cpp", "return SortDescending ? r->ID < l->ID : l->ID < r->ID;", "return l->ID < r->ID;", G)
add("G12", "core/pyxfinder_sorting.cpp", "return Sign(std::int64_t(l.Width) * l.Height - std::int64_t(r.Width) * r.Height);", "return Sign(std::int64_t(l.Width) * l.Width - std::int64_t(r.Width) * r.Height);", G)
add("G13", "core/pyxfinderthread_direct.cpp", "        if (!sample->IsSample || sample->Group.load())\n            continue;", "        if (!sample->IsSample)\n            continue;", G)
# ---- hashes and signatures
H = "GradientHash|Signature|Golden|Hamming|Routines|Murmur|Crc32c|PyxImageContent|Content|Comparer|CompareTable|ScanThread|Resampler"
add("H01", "core/gradienthash.cpp", "h = (h << 1) | (p[r][c] >= p[r][c - 1] ? 1u : 0u);", "h = (h << 1) | (p[r][c] > p[r][c - 1] ? 1u : 0u);", H)
add("H02", "core/gradienthash.cpp", "        for (int r = 1; r < 8; ++r)\n            v = (v << 1)", "        for (int r = 1; r < HashSide; ++r)\n            v = (v << 1)", H)
add("H03", "core/signature.cpp", "const uchar* p = line + 12 * c;", "const uchar* p = line + 4 * c;", H)
add("H04", "core/signature.cpp", "    if (b.Count != a.Count || a.Count == 0)\n        return 0.0f;\n    if (a.SumSq", "    if (a.Count == 0)\n        return 0.0f;\n    if (a.SumSq", H)
add("H05", "core/signature.cpp", "    SumSq = qFromLittleEndian<double>(tail + 4);\n    Correction = static_cast<double>(Sum) * static_cast<double>(Sum) / Count;\n", "    SumSq = qFromLittleEndian<double>(tail + 4);\n", H + "|" + ST)
add("H06", "core/pyximage_content.cpp", "return k == 0 ? 0 : FirstChunkSize + std::int64_t{k - 1} * ChunkSize;", "return k == 0 ? 0 : FirstChunkSize + std::int64_t{k} * ChunkSize;", H + "|Identical|Files")
add("H07", "core/contenthash.cpp", "        k ^= std::uint32_t{tail[2]} << 16;", "        k ^= std::uint32_t{tail[2]} << 8;", H)
add("H08", "core/gradienthash.cpp", "return static_cast<float>(1.0 - HammingDistance128()(a, b) / 128.0);", "return static_cast<float>(1.0 - HammingDistance128()(a, b) / 127.0);", H)
# ---- the cache
add("C01", "core/storage.cpp", "        entry->Width = width;\n        entry->Height = height;\n        entry->Hash.Low", "        entry->Width = width;\n        entry->Hash.Low", ST)
add("C02", "core/storage.cpp", "if (keysPerOffset[entry->DataOffset] > 1)", "if (keysPerOffset[entry->DataOffset] > 2)", ST)
add("C03", "core/storage.cpp", "           offset <= m_dataEnd - m_recordSize;", "           offset <= m_dataEnd;", ST)
add("C04", "core/storage.cpp", "(m_indexStream.size() <= m_indexEnd || m_indexStream.resize(m_indexEnd)) &&", "", ST)
add("C05", "core/storage.cpp", "!AppendIndexRecord(newKey, entry->DataOffset) || !AppendIndexRecord(oldKey, -1)", "!AppendIndexRecord(newKey, entry->DataOffset)", ST + "|Rename")
add("C06", "core/storage.cpp", "    if (entry == nullptr || entry->SignatureOffset != entry->DataOffset + RecordHeadSize ||\n        !IsRecordOffset(entry->DataOffset))", "    if (entry == nullptr || !IsRecordOffset(entry->DataOffset))", ST)
add("C07", "core/storage.cpp", "if (ReadLe<std::int32_t>(p + RecordHeadSize) != cellCount || width < 0 || height < 0)", "if (width < 0 || height < 0)", ST)
add("C08", "core/storage.cpp", "        if (keyLength == 0 || keyLength % 2 != 0)\n            continue;", "        if (keyLength == 0)\n            continue;", ST)
add("C09", "core/pyxfinderthread.cpp", "                            e->Hash.Low != 0)\n", "                            true)\n", ST)
# ---- EXIF and file times
add("T01", "core/filetimehelper.cpp", "        fa.Milliseconds - fb.Milliseconds,\n", "", FT)
add("T02", "core/filetimehelper.cpp", "    if (sinceEpoch % TicksPerMillisecond < 0)\n        --ms;\n", "", FT)
add("T03", "core/filetimehelper.cpp", "a > b ? std::uint64_t(a) - std::uint64_t(b) : std::uint64_t(b) - std::uint64_t(a);", "std::uint64_t(a) - std::uint64_t(b);", FT)
add("T04", "core/filetimehelper.cpp", "if (localOffsetMs(instant) == offset && (!ms || instant < *ms))", "if (localOffsetMs(instant) == offset && (!ms || instant > *ms))", FT)
add("T05", "platform/exifreader.cpp", "        if (!time.isValid())\n            return std::nullopt;\n", "", FT)
add("T06", "core/imagetime.cpp", "        if (a.ClockTime == 0 || b.ClockTime == 0)\n            return std::nullopt;\n", "", FT)
add("T07", "core/imagetime.cpp", "return image.ClockFromCamera ? image.ClockTime != 0 : image.LastWriteTime != 0;", "return image.LastWriteTime != 0;", FT)
add("T08", "core/imagetime.cpp", "return image.ClockTime != 0 ? image.ClockTime : image.LastWriteTime;", "return image.LastWriteTime;", FT + "|Sort")
add("T09", "core/filetimehelper.cpp", "    times.LastAccess = fromTimespec(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);", "    times.LastAccess = fromTimespec(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);", FT + "|Project|FindFile")
# ---- scan filter and exclusions
add("F01", "core/filter.cpp", "const bool holds = FiltSmallerFileSize > 0 && limit && rec.Size < *limit;", "const bool holds = FiltSmallerFileSize > 0 && limit && rec.Size <= *limit;", FI)
add("F02", "core/filter.cpp", "const bool holds = ms && *ms < DateTimeMilliseconds(FiltOlderFilesDate64);", "const bool holds = ms && *ms <= DateTimeMilliseconds(FiltOlderFilesDate64);", FI)
add("F03", "core/filter.cpp", "    case 0:\n        return rec.CreationTime;", "    case 0:\n        return rec.LastWriteTime;", FI)
add("F04", "core/filter.cpp", "holds = MatchesAnyWord(FolderNameWordsList, folder.toLower());", "holds = MatchesAnyWord(FileNameWordsList, folder.toLower());", FI)
add("F05", "core/findfile.cpp", "            if (matches)\n                for (const QString& f : Filter->Folders)", "            for (const QString& f : Filter->Folders)", FI)
add("F06", "core/findfile.cpp", "        if (!run.takeHidden && name.startsWith(QLatin1Char('.')))\n            continue;\n", "", FI)
add("F07", "core/filemask.cpp", "        if (word.isEmpty())\n            continue;\n", "", FI)
add("F08", "core/filemask.cpp", "        if (item.compare(text, Qt::CaseInsensitive) == 0)", "        if (item.compare(text, Qt::CaseSensitive) == 0)", FI)
add("F09", "core/filemask.cpp", "    if (dot < 0 || dot < slash)\n        return QStringLiteral(\"*\");", "    if (dot < 0)\n        return QStringLiteral(\"*\");", FI)
add("F10", "core/fileutils.cpp", "return path.startsWith(IncludeTrailingPathDelimiter(folder), Qt::CaseSensitive);", "return path.startsWith(folder, Qt::CaseSensitive);", FI)
add("F11", "core/pyxfinder.cpp", "return path.startsWith(f) || WithTrailingSlash(path) == f;", "return path.startsWith(f);", FI)
add("F12", "core/filter.cpp", "        const bool holds = limit && rec.Size > *limit;", "        const bool holds = limit && rec.Size >= *limit;", FI)
# ---- rules and Quick Check
R = "Rules|AutoCheck|QuickCheck|Exclude|Flag|Settings|MainFormChecks|Commands"
add("R01", "core/settings_rules.cpp", "if (DoNotMarkFileNames && DoNotMarkFolders && MatchesExcludeFolderWords(image.Path))", "if (DoNotMarkFolders && MatchesExcludeFolderWords(image.Path))", R)
add("R02", "core/settings_rules.cpp", "        return false;\n    return anyEnabled;\n", "        return false;\n    return true;\n", R)
add("R03", "core/settings_rules.cpp", "!require(ListContainsText(QuickCheckExtList, QLatin1Char('*') + image.Ext)))", "!require(ListContainsText(QuickCheckExtList, image.Ext)))", R)
add("R04", "core/settings_rules.cpp", "    return ms && *ms > DateTimeMilliseconds(limit);", "    return ms && *ms >= DateTimeMilliseconds(limit);", R)
add("R05", "ui/autocheck.cpp", "const bool tie = pass.SizePass ? k > a : k > 0;", "const bool tie = k > 0;", R)
add("R06", "ui/autocheck.cpp", "    return std::llround(local * 86400000.0);\n}\n\nstd::int64_t LatestDateKey", "    return static_cast<std::int64_t>(local * 86400000.0);\n}\n\nstd::int64_t LatestDateKey", R)
add("R07", "ui/quickcheckform.cpp", "image->CheckState = image == group.Item(0) ? icsUnchecked : icsUserChecked;", "image->CheckState = image == group.Item(0) ? icsUnchecked : icsAutoChecked;", R)
add("R08", "ui/quickcheckform.cpp", "    StoreQuickCheckRules();\n    std::vector<TPyxImage*> matching;", "    std::vector<TPyxImage*> matching;", R)
add("R09", "core/settings_rules.cpp", "    if (DoNotMarkSmallerFileSize && SmallerFileSize > 0 &&\n        isSmaller(image.FileSize, SmallerFileSize, SmallerFileSizeType))", "    if (DoNotMarkSmallerFileSize && SmallerFileSize > 0 &&\n        isSmaller(image.FileSize, SmallerFileSize, BiggerFileSizeType))", R)
add("R10", "ui/autocheckpanel.cpp", "    if (!AutoCheckTypeAllowed(m_settings->FindMode, chosen)) {", "    if (false) {", R)
# ---- project and settings files
add("P01", "core/project.cpp", "attribute(\"FD64\", TFileTimeHelper::ToString(image.LastWriteTime));", "attribute(\"FD64\", TFileTimeHelper::ToString(image.CreationTime));", PR)
add("P02", "core/projectreader.cpp", "const bool unchanged = now->Size == savedSize && TFileTimeHelper::Compare(now->LastWrite, lastWrite) == 0;", "const bool unchanged = TFileTimeHelper::Compare(now->LastWrite, lastWrite) == 0;", PR)
add("P03", "core/projectreader.cpp", "                if (QFileInfo(sample.Text).isFile())\n", "", PR)
add("P04", "core/projectreader.cpp", "            if (group->Count() > 0)\n                loaded.Groups", "            loaded.Groups", PR)
add("P05", "core/settings_p.h", "return value >= field.Min && value <= field.Max; };", "return value >= field.Min && value < field.Max; };", PR)
add("P06", "core/settings_p.h", "target = value >= MinDateTime && value <= MaxDateTime ? value : now;", "target = value;", PR)
add("P07", "core/settings_p.h", "        if (folders ? info.isDir() : info.isFile())\n", "        if (info.exists())\n", PR)
add("P08", "core/settings.cpp", "IntField(\"EXIFTagIndex\", &S::EXIFTagIndex, 0, 0, 71),", "IntField(\"EXIFTagIndex\", &S::EXIFTagIndex, 0, 0, 72),", PR)
add("P09", "core/projectreader.cpp", "    image->CheckState = static_cast<std::uint8_t>(unchanged ? checkState : icsUnchecked);", "    image->CheckState = static_cast<std::uint8_t>(checkState);", PR)
add("P10", "core/projectreader.cpp", "    if (checkState < icsUnchecked || checkState > icsUserChecked)", "    if (checkState < icsUnchecked)", PR)
# ---- the command line
add("L01", "core/startup.cpp", "if (!hasSource || value.isEmpty() || !source.exists() || source.isDir())", "if (!hasSource || value.isEmpty() || !source.exists())", CL)
add("L02", "core/startup.cpp", "if (!ok || number > std::numeric_limits<std::int32_t>::max())", "if (!ok || number >= std::numeric_limits<std::int32_t>::max())", CL)
add("L03", "core/startup.cpp", "if (!hasLog || value.trimmed().isEmpty())", "if (!hasLog || value.isEmpty())", CL)
add("L04", "core/commandline.cpp", "withTargets ? TComparer(source, -1, &Images, true)", "withTargets ? TComparer(source, -1, &Images, false)", CL)
add("L05", "core/commandline.cpp", "if (line.size() < 2 || !line.startsWith(quote) || !line.endsWith(quote))", "if (line.size() < 1 || !line.startsWith(quote) || !line.endsWith(quote))", CL)
add("L06", "core/commandline.cpp", "            if (name.contains(QChar(0))) {\n                names.removeAt(i);\n                continue;\n            }\n", "", CL)
add("L07", "core/commandline.cpp", "const bool amongSources = targetLines.isEmpty() && Images.empty();", "const bool amongSources = Images.empty();", CL)
add("L08", "core/startup.cpp", "            if (i + 1 < params.size())\n                value = params.at(i + 1);", "            if (i + 1 <= params.size())\n                value = params.value(i + 1);", CL)
# ---- the window's commands and enabled states
add("U01", "ui/dupgrid.cpp", "    for (QAction* action : CheckMenu->actions())\n        action->setEnabled(selected);\n", "", UI)
add("U02", "ui/mainform_layout.cpp", "        for (QAction* item : FoldersGridPopupMenu->actions())\n            item->setEnabled(any);\n", "", UI)
add("U03", "ui/mainform_scan.cpp", "         {ActionOpenProject, ActionSaveProject, ActionSaveAsProject, ActionNewScan, ActionOptions})", "         {ActionOpenProject, ActionSaveProject, ActionSaveAsProject, ActionNewScan})", UI)
add("U04", "ui/mainform_stop.cpp", "    ActionStopScan->setEnabled(false);\n    PauseAction->setEnabled(false);", "    PauseAction->setEnabled(false);", UI)
add("U05", "ui/mainform_panel.cpp", "    TagNames->setEnabled(method == fmExifTag);", "    TagNames->setEnabled(true);", UI)
add("U06", "ui/mainform_panel.cpp", "    DeleteCacheButton->setEnabled(method == fmVisualCompare);", "    DeleteCacheButton->setEnabled(true);", UI)
add("U07", "ui/mainform_project.cpp", "        AutoCheckPanel->setEnabled(false);\n        ClearButton->setEnabled(false);", "        ClearButton->setEnabled(false);", UI)

add('P1-scan-size', 'core/pyxfinderthread.cpp', 'if (e && e->FileSize == image->FileSize &&', 'if (e &&', 'ChangedCachedFile|ScanThread')
add('P1-scan-time', 'core/pyxfinderthread.cpp', '                            TFileTimeHelper::Compare(e->FileTime, image->LastWriteTime) == 0 &&\n', '', 'ChangedCachedFile|ScanThread')
add('P1-cmd-size', 'core/commandline.cpp', 'entry != nullptr && entry->FileSize == rec->FileSize &&', 'entry != nullptr &&', 'ChangedCachedFile|CommandLine')
add('P1-cmd-time', 'core/commandline.cpp', '                            TFileTimeHelper::Compare(entry->FileTime, rec->LastWriteTime) == 0 &&\n', '', 'ChangedCachedFile|CommandLine')
add('P1-match-first', 'core/comparer.cpp', '        if (static_cast<double>(d) >= static_cast<double>(threshold))\n            return d;', '        if (static_cast<double>(d) > static_cast<double>(threshold))\n            return d;', 'Comparer|Threshold|CompareTable|PreFilter')
add('P1-job-cells', 'core/comparer.cpp', 'if (static_cast<double>(d) < static_cast<double>(threshold))\n                    continue;', 'if (static_cast<double>(d) <= static_cast<double>(threshold))\n                    continue;', 'Comparer|Threshold|CompareTable|PreFilter')
add('P1-job-records', 'core/comparer.cpp', 'if (static_cast<double>(d) >= static_cast<double>(threshold)) {\n                    Record', 'if (static_cast<double>(d) > static_cast<double>(threshold)) {\n                    Record', 'Comparer|Threshold|CompareTable|PreFilter')
add('P1-dim-folder-step2', 'ui/autocheck.cpp', 'if (c < n - 1 && imageArea < largest && !image->InExcludedFolder) {', 'if (c < n - 1 && imageArea < largest) {', 'AutoCheck')
add('P1-dim-folder-step3', 'ui/autocheck.cpp', 'if (imageArea > largest || image->InExcludedFolder)', 'if (imageArea > largest)', 'AutoCheck')
add('P1-dim-rules', 'ui/autocheck.cpp', '        if (image->ExcludedByRules)\n            continue;\n        if (c < n - 1 && imageArea', '        if (c < n - 1 && imageArea', 'AutoCheck')
add('P1-dim-count-excluded', 'ui/autocheck.cpp', '            ++k;\n            continue;\n', '            ++k;\n', 'AutoCheck')
add('P1-project-height', 'core/projectreader.cpp', '    image->Height = height;\n', '', 'Project')
add('P1-project-height-attr', 'core/projectreader.cpp', 'ToInt32(node.Attribute("H"), "H")', 'ToInt32(node.Attribute("W"), "H")', 'Project')
add('P1-enable-rows', 'ui/mainform_scan.cpp', 'const bool results = on && DupGridRowCount() > 0;', 'const bool results = on;', 'EveryRowGone|MainForm')
add('P1-enable-follow-rows', 'ui/mainform_actions.cpp', '    connect(DupGrid->Model(), &QAbstractItemModel::modelReset, this, followRows);\n', '', 'EveryRowGone|MainForm')
add('P1-enable-follow-removed', 'ui/mainform_actions.cpp', '    connect(DupGrid->Model(), &QAbstractItemModel::rowsRemoved, this, followRows);\n', '', 'EveryRowGone|MainForm')
MUTATIONS = M
