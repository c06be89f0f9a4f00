#include "ui/formplacement.h"

#include "core/apptexts.h"
#include "platform/settingsstore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

namespace {

constexpr int PlacementBytes = 16;

// Where a desktop's size or the primary screen cannot be had (no screen at all), nothing is
// moved.
std::optional<QRect> VirtualDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->virtualGeometry();
}

} // namespace

QByteArray EncodePlacement(const QRect& bounds, bool maximised)
{
    QByteArray value(PlacementBytes, '\0');
    const qint32 edges[4] = {bounds.left(), maximised ? MaximisedTop : bounds.top(),
                             bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(edges[i], value.data() + 4 * i);
    return value;
}

std::optional<TStoredPlacement> DecodePlacement(const QByteArray& value)
{
    if (value.size() != PlacementBytes)
        return std::nullopt;
    const char* data = value.constData();
    return TStoredPlacement{qFromLittleEndian<qint32>(data), qFromLittleEndian<qint32>(data + 4),
                            qFromLittleEndian<qint32>(data + 8), qFromLittleEndian<qint32>(data + 12)};
}

void SaveFormPlacement(const QWidget& form, const QString& key)
{
    try {
        TSettingsStore store(RegistryPath + key);
        store.WriteBinary(form.objectName(), EncodePlacement(form.geometry(), form.isMaximized()));
    } catch (const TSettingsStoreError&) {
        // A placement that cannot be kept is no reason to stop the window from closing.
    }
}

QRect PlacedBounds(const TStoredPlacement& stored, const QRect& current, const QRect& desktop)
{
    QRect bounds = current;
    if (stored.Left + 10 < desktop.width())
        bounds.moveLeft(stored.Left);
    if (stored.Top + 10 < desktop.height())
        bounds.moveTop(stored.Top);
    // A damaged value could give a negative size, which no window can take.
    if (stored.Right > desktop.left() && stored.Right - stored.Left > 0)
        bounds.setWidth(stored.Right - stored.Left);
    if (stored.Bottom > desktop.top() && stored.Bottom - stored.Top > 0)
        bounds.setHeight(stored.Bottom - stored.Top);
    return bounds;
}

void RestoreFormPlacement(QWidget& form, const QString& key)
{
    const TSettingsStore store(RegistryPath + key);
    if (!store.KeyExists()) {
        if (form.objectName() == QLatin1String("MainForm"))
            form.setWindowState(form.windowState() | Qt::WindowMaximized);
        return;
    }
    const std::optional<QByteArray> value = store.ReadBinary(form.objectName());
    const std::optional<TStoredPlacement> stored = value ? DecodePlacement(*value) : std::nullopt;
    if (!stored)
        return;
    if (stored->Top == MaximisedTop) {
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        return;
    }
    if (const std::optional<QRect> desktop = VirtualDesktop())
        form.setGeometry(PlacedBounds(*stored, form.geometry(), *desktop));
}

void CenterFormOnPrimaryMonitor(QWidget& form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A form narrower or lower than the work area takes its width or height, and one that is
    // larger is shrunk to it, so the form then covers the work area and lies on the monitor.
    form.setGeometry(screen->availableGeometry());
}
