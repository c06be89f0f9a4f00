// The window's form of the program's error, warning and yes/no boxes: Qt message boxes,
// centred over the active window.
#pragma once

class QMessageBox;
class QObject;
class QWidget;

// Makes ErrorBox, WarningBox and ConfirmBox show message boxes from now on (the window calls
// it when it is created). RemoveWindowMessageBoxes goes back to standard error.
void InstallWindowMessageBoxes();
void RemoveWindowMessageBoxes();

// The box's owner: the owner given when it is a widget, else the active window, else the
// window named "MainForm"; null when there is none of them.
QWidget* DialogOwner(QObject* owner);
