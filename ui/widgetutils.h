// Helpers on the window's controls and the keyboard state.
#pragma once

class QWidget;

// The Alt key is held down now.
bool IsAltKeyDown();

// Every widget paints through the window's back buffer (none paints straight onto the
// screen): the control and everything inside it.
void SetDoubleBufferedDeep(QWidget& control);

// Enables or disables the control and, one by one, every widget inside it.
void SetEnabledDeep(QWidget& control, bool enabled);
