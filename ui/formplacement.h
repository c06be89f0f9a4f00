// Window placements kept in the settings store, and bringing a window back onto the screen.
//
// A placement is a 16-byte binary value named after the form's object name, in the key
// RegistryPath + key: left, top, right and bottom as little-endian 32-bit integers, the top
// being -999 for a maximised form. The rectangle is the form's geometry (without the frame
// the window manager adds), saved and restored alike so that a placement does not drift.
#pragma once

#include <QByteArray>
#include <QRect>
#include <optional>

class QString;
class QWidget;

// The top edge stored for a maximised form.
constexpr int MaximisedTop = -999;

struct TStoredPlacement
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

QByteArray EncodePlacement(const QRect& bounds, bool maximised);
// nullopt unless the value holds exactly 16 bytes.
std::optional<TStoredPlacement> DecodePlacement(const QByteArray& value);

// Writes the form's current bounds (its maximised bounds when maximised). Nothing happens when
// the store refuses the write.
void SaveFormPlacement(const QWidget& form, const QString& key);

// Applies a saved placement. Without the key, a form named "MainForm" is maximised and any
// other is left alone; a key without a readable value leaves the form as designed.
void RestoreFormPlacement(QWidget& form, const QString& key);

// What RestoreFormPlacement makes of a stored value on a desktop (the virtual screen of all
// monitors): each edge is taken on its own when it still reaches the desktop, the others stay
// as in current. A width or height that is not positive is not taken.
QRect PlacedBounds(const TStoredPlacement& stored, const QRect& current, const QRect& desktop);

// Fits the form to the primary monitor's work area: it takes the work area's size and lies
// on it.
void CenterFormOnPrimaryMonitor(QWidget& form);
