// A one-line edit with a small "..." button inside its right edge.
#include "ui/controls/buttonedit.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

// The three dots drawn as the button's picture: a trailing action shows only an icon.
QIcon DotsIcon(const QWidget& edit)
{
    QIcon icon;
    // Two sizes, so that the dots stay sharp on a normal and on a double-density screen.
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(edit.palette().color(QPalette::Active, QPalette::Text));
        // For side 16 the radius is about 1.3 and the centres lie at x 4, 8 and 12, y 9.6; side 32
        // doubles them all.
        const qreal r = side / 12.0;
        for (int i = -1; i <= 1; ++i)
            painter.drawEllipse(QPointF(side / 2.0 + i * side / 4.0, side * 0.6), r, r);
        // Ended before the pixmap is handed to the icon, as a pixmap should not be copied while a
        // painter is active on it.
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
    }
    return icon;
}

} // namespace

TButtonEdit::TButtonEdit(QWidget* parent) : QLineEdit(parent)
{
    m_button = new QAction(DotsIcon(*this), QStringLiteral("..."), this);
    m_button->setToolTip(QStringLiteral("Browse..."));
    addAction(m_button, QLineEdit::TrailingPosition);
    connect(m_button, &QAction::triggered, this, &TButtonEdit::ButtonClicked);
    // QLineEdit creates the tool button inside addAction, so it can be looked up only from here
    // on. Without focus of its own, the button stays out of the tab order.
    if (QToolButton* button = ButtonWidget()) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QStringLiteral("..."));
    }
}

QToolButton* TButtonEdit::ButtonWidget() const
{
    // The action is also associated with the edit itself, hence the cast to pick out the button.
    for (QObject* object : m_button->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(object))
            return button;
    return nullptr;
}

void TButtonEdit::DoButtonClick()
{
    emit ButtonClick(this);
}

void TButtonEdit::ButtonClicked()
{
    setFocus(Qt::OtherFocusReason);
    DoButtonClick();
}
