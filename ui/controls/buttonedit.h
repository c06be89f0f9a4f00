// A one-line edit with a small "..." button inside its right edge, for folder fields that
// are typed or picked.
#pragma once

#include <QLineEdit>

class QAction;
class QToolButton;

// UI thread only.
class TButtonEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);

    // The trailing action that draws the button; its widget is the button.
    QAction* Button() const { return m_button; }
    QToolButton* ButtonWidget() const;

signals:
    // The button was clicked; the keyboard focus is back in the edit when it is heard.
    void ButtonClick(TButtonEdit* sender);

protected:
    // A hook for subclasses; raises ButtonClick.
    virtual void DoButtonClick();

private:
    void ButtonClicked();

    QAction* m_button = nullptr;
};
