// A caption drawn turned by 90 degrees, reading from bottom to top, with a raised look.
#include "ui/controls/verticalcaption.h"

#include <QPainter>

TVerticalCaption::TVerticalCaption(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setPixelSize(13);
    captionFont.setBold(true);
    setFont(captionFont);
    setFixedWidth(16);
    setAccessibleName(text);
}

QSize TVerticalCaption::sizeHint() const
{
    return QSize(16, fontMetrics().horizontalAdvance(m_text) + 8);
}

void TVerticalCaption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(0, height());
    painter.rotate(-90);
    const QRect area(0, 0, height(), width());
    // A light copy one pixel up and left gives the raised look.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(area.translated(-1, -1), Qt::AlignCenter, m_text);
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignCenter, m_text);
}
