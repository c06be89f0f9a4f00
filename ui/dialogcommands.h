// The main window's commands that open the dialogs: options, exclusion rules, scan filter,
// quick check, image search, compare folders and Lightroom catalog.
#pragma once

class TMainForm;

// Connects the window's actions and buttons to the dialogs; called once while the window is
// made, after its panels exist. UI thread.
void ConnectDialogCommands(TMainForm& form);
