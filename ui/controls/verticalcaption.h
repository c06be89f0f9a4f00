// A caption drawn turned by 90 degrees along the edge of a preview panel.
#pragma once

#include <QString>
#include <QWidget>

class TVerticalCaption : public QWidget
{
    Q_OBJECT

public:
    explicit TVerticalCaption(const QString& text, QWidget* parent = nullptr);
    const QString& Text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
