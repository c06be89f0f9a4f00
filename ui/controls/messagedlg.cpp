// The program's message box component: properties, Execute, the remembered answer, the
// countdown and the layout of its window.
#include "ui/controls/messagedlg.h"

#include "platform/settingsstore.h"
#include "ui/controls/messageform.h"
#include "ui/messageboxwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// What the code needs to know of one button kind.
struct TButtonInfo
{
    // Becomes the button widget's object name.
    const char* Name;
    const char* Caption;
    int Result;
    // The time-out answer that stands for this button; trNone when it cannot be chosen by a
    // time-out.
    TTimeOutResult TimeOut;
};
// The button value itself is the index, so the rows must stand in the order of TMsgDlgBtn. Help
// carries mrNone and trNone: it gives no answer, and CheckTimeOutResult never falls back on it.
constexpr std::array<TButtonInfo, MsgDlgBtnCount> ButtonInfo{{
    {"Yes", "&Yes", mrYes, trYes},
    {"No", "&No", mrNo, trNo},
    {"OK", "OK", mrOk, trOk},
    {"Cancel", "Cancel", mrCancel, trCancel},
    {"Abort", "&Abort", mrAbort, trAbort},
    {"Retry", "&Retry", mrRetry, trRetry},
    {"Ignore", "&Ignore", mrIgnore, trIgnore},
    {"All", "&All", mrAll, trAll},
    {"NoToAll", "N&o to All", mrNoToAll, trNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll, trYesToAll},
    {"Help", "Help", mrNone, trNone},
    // Close answers Cancel, so a time-out may stand for it as Cancel.
    {"Close", "Close", mrCancel, trCancel},
}};

const QString ReservedItem = QStringLiteral("MsgDlgValue");

// a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c)
{
    // Multiplied as double, so a * b cannot overflow an int; halves go away from zero, so 10 * 7 /
    // 4 gives 18. c must not be 0.
    return static_cast<int>(std::lround(double(a) * b / c));
}

} // namespace

const char* MsgDlgButtonName(TMsgDlgBtn button)
{
    // The index is not checked: the value must be a real button, below MsgDlgBtnCount.
    return ButtonInfo[button].Name;
}

QString MsgDlgButtonCaption(TMsgDlgBtn button)
{
    return QString::fromUtf8(ButtonInfo[button].Caption);
}

int MsgDlgButtonResult(TMsgDlgBtn button)
{
    return ButtonInfo[button].Result;
}

int TimeOutModalResult(TTimeOutResult result)
{
    // Indexed by TTimeOutResult, so the order here has to follow that type.
    constexpr std::array<int, 11> Results{mrNone, mrOk, mrCancel, mrAbort,   mrRetry,   mrIgnore,
                                          mrYes,  mrNo, mrAll,    mrNoToAll, mrYesToAll};
    return Results[result];
}

TMessageDlg::TMessageDlg(QObject* parent)
    : QObject(parent), m_checkBoxCaption(DefaultCheckBoxCaption()), m_font(QStringLiteral("Tahoma"), 8),
      m_buttonFont(QStringLiteral("Tahoma"), 8), m_countdownTimer(new QTimer(this))
{
    m_gaugeBackColor = QApplication::palette().color(QPalette::Base);
    m_color = QApplication::palette().color(QPalette::Base);
    // One tick a second, which makes the time-out a number of seconds unless SetTickInterval
    // changes the pace.
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &TMessageDlg::Tick);
}

TMessageDlg::~TMessageDlg()
{
    // A modeless window can still be open when its component goes, and it is taken down with it.
    delete m_form;
}

QString TMessageDlg::DefaultCheckBoxCaption()
{
    return QStringLiteral("&Don't show this message again.");
}

QString TMessageDlg::StoredResultName(const QString& item)
{
    // For the item Save the answer is kept as Save.MsgDlgValue, beside Save itself, which holds
    // the tick of the box.
    return item + QLatin1Char('.') + ReservedItem;
}

void TMessageDlg::SetMsg(const QString& msg)
{
    m_msg = msg;
    // Changes the text of an open window too, but not its size, which was measured for the earlier
    // text.
    if (m_form && m_form->MessageLabel)
        m_form->MessageLabel->setText(msg);
}

void TMessageDlg::SetButtons(TMsgDlgButtons buttons)
{
    // A change of buttons can remove the one that the time-out stood for, so that choice is
    // checked again.
    m_buttons = buttons;
    CheckTimeOutResult();
}

void TMessageDlg::SetCheckBox(bool on)
{
    // A modeless box has no "don't show" check box, so the request is ignored while m_modeless is
    // set. SetModeless(true) clears the box as well, and going back to modal does not bring it
    // back.
    m_checkBox = on && !m_modeless;
}

void TMessageDlg::SetCheckBoxCaption(const QString& caption)
{
    m_checkBoxCaption = caption.isEmpty() ? DefaultCheckBoxCaption() : caption;
}

void TMessageDlg::SetIniItem(const QString& item)
{
    if (item.compare(ReservedItem, Qt::CaseInsensitive) == 0)
        throw TMessageDlgError("MsgDlgValue is reserved for internal use by this component.\n"
                               "Please select another name for the IniItem property.");
    m_iniItem = item;
}

void TMessageDlg::SetTimeOutResult(TTimeOutResult result)
{
    m_timeOutResult = result;
    CheckTimeOutResult();
}

void TMessageDlg::SetModeless(bool on)
{
    m_modeless = on;
    if (on)
        m_checkBox = false;
}

void TMessageDlg::SetTickInterval(int milliseconds)
{
    // At least 1, because a QTimer with interval 0 fires whenever the event loop is free.
    m_countdownTimer->setInterval(std::max(1, milliseconds));
}

// Keeps the time-out answer to one that a present button could give. If none matches, the first
// present button in table order that can time out is taken: with Yes and No shown and trOk set,
// the answer becomes trYes. If no button qualifies, the setting stays.
void TMessageDlg::CheckTimeOutResult()
{
    if (m_timeOut == 0 || m_timeOutResult == trNone)
        return;
    for (int b = 0; b < MsgDlgBtnCount; ++b)
        if (HasButton(m_buttons, TMsgDlgBtn(b)) && ButtonInfo[b].TimeOut == m_timeOutResult)
            return;
    for (int b = 0; b < MsgDlgBtnCount; ++b)
        if (HasButton(m_buttons, TMsgDlgBtn(b)) && ButtonInfo[b].TimeOut != trNone) {
            m_timeOutResult = ButtonInfo[b].TimeOut;
            return;
        }
}

bool TMessageDlg::Remembering() const
{
    // All three are asked for in registry mode too, although the store there is opened by the
    // section alone.
    return !m_iniFile.isEmpty() && !m_iniSection.isEmpty() && !m_iniItem.isEmpty();
}

void TMessageDlg::ReadStored(bool& dontShow, int& result) const
{
    dontShow = false;
    result = mrNone;
    const QString resultName = StoredResultName(m_iniItem);
    if (m_useRegistry) {
        // Values that are missing read as 0, and a store that cannot be read resets both outputs,
        // so the doubtful case ends with the message being shown.
        try {
            const TSettingsStore store(m_iniSection);
            dontShow = store.ReadDWord(m_iniItem).value_or(0) != 0;
            result = static_cast<int>(store.ReadDWord(resultName).value_or(0));
        } catch (const std::exception&) {
            dontShow = false;
            result = mrNone;
        }
        return;
    }
    QSettings ini(m_iniFile, QSettings::IniFormat);
    ini.beginGroup(m_iniSection);
    dontShow = ini.value(m_iniItem, false).toBool();
    result = ini.value(resultName, 0).toInt();
}

void TMessageDlg::WriteStored(bool dontShow, int result)
{
    const QString resultName = StoredResultName(m_iniItem);
    if (m_useRegistry) {
        // A key that cannot be opened or written stores nothing.
        try {
            TSettingsStore store(m_iniSection);
            store.WriteDWord(m_iniItem, dontShow ? 1 : 0);
            store.WriteDWord(resultName, static_cast<std::uint32_t>(result));
        } catch (const std::exception&) {
        }
        return;
    }
    QSettings ini(m_iniFile, QSettings::IniFormat);
    ini.beginGroup(m_iniSection);
    ini.setValue(m_iniItem, dontShow);
    ini.setValue(resultName, result);
    ini.endGroup();
    // Written out at once, so the answer is on disk before the caller goes on.
    ini.sync();
}

int TMessageDlg::Execute(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    // Message and buttons go through their setters, so the time-out answer is checked against the
    // new buttons. All four values remain set for a later Execute without arguments.
    SetMsg(message);
    m_dlgType = type;
    SetButtons(buttons);
    m_helpContext = helpContext;
    return Execute();
}

int TMessageDlg::Execute()
{
    m_dontShowState = false;
    int result = mrCancel;
    if (m_checkBox) {
        // A check box without a section or item is a programming error and throws. A missing file
        // name is not: the box is then shown, but nothing is read or stored.
        if (m_iniSection.isEmpty())
            throw TMessageDlgError("IniSection property not specified");
        if (m_iniItem.isEmpty())
            throw TMessageDlgError("IniItem property not specified");
        if (Remembering())
            ReadStored(m_dontShowState, result);
    }
    // The user once ticked the box, so the stored answer is returned and no window is created.
    if (m_dontShowState)
        return result;

    // A window left from an earlier modeless call is removed first; one component has one window
    // at a time.
    delete m_form;
    TMessageForm* form = CreateForm();
    if (QWidget* owner = DialogOwner(nullptr); owner && owner != form) {
        const QRect frame = owner->frameGeometry();
        form->move(frame.center() - QPoint(form->width() / 2, form->height() / 2));
    }
    // Started before exec(), which does not return until the box is answered; the ticks arrive
    // through its event loop.
    if (m_timeOut > 0) {
        if (m_showCountdown)
            ShowCountdownText(m_timeOut);
        m_remaining = m_timeOut;
        m_countdownTimer->start();
    }
    // Returns mrCancel at once, as no answer exists yet. The repaint draws the window even if the
    // caller goes on working without returning to the event loop.
    if (m_modeless) {
        form->show();
        form->repaint();
        return result;
    }
    result = form->exec();
    // Read while the form still exists; StoreAnswer uses the state after the form is deleted.
    if (form->DontShowCheckBox)
        m_dontShowState = form->DontShowCheckBox->isChecked();
    delete form;
    StoreAnswer(result == mrCancel || m_onCancelStoredResult == mrCancel ? m_onCancelStoredResult : result);
    return result;
}

void TMessageDlg::StoreAnswer(int modalResult)
{
    // Done whether or not the answer is kept, otherwise ticks would go on after the window has
    // closed.
    if (m_timeOut > 0)
        m_countdownTimer->stop();
    // Stored with the box unticked as well, in which case the next Execute reads false and shows
    // the message again.
    if (m_checkBox && Remembering())
        WriteStored(m_dontShowState, modalResult);
}

void TMessageDlg::Tick()
{
    // With a time-out of 3 the window opens at 3, the ticks show 2, 1 and 0, and the third one
    // gives the answer. Listeners of CountdownTick hear the 0 before the window is answered.
    if (m_remaining > 0)
        --m_remaining;
    if (m_showCountdown)
        ShowCountdownText(m_remaining);
    emit CountdownTick(m_remaining);
    if (m_remaining == 0) {
        m_countdownTimer->stop();
        // A modal form gets its result here, and Execute then stores the answer. For a modeless
        // one Execute returned long ago, so the answer is stored here; with trNone that window
        // stays open.
        if (m_form && !m_form->Modeless)
            m_form->SetModalResult(TimeOutModalResult(m_timeOutResult));
        else if (m_form && m_timeOutResult != trNone) {
            m_form->close();
            StoreAnswer(TimeOutModalResult(m_timeOutResult));
        }
    }
}

// The label's right edge stays 10 pixels before the window's; the text grows to the left.
void TMessageDlg::ShowCountdownText(int value)
{
    if (!m_countdownLabel)
        return;
    m_countdownLabel->setText(QString::number(value));
    if (QWidget* parent = m_countdownLabel->parentWidget()) {
        // The width is measured anew for each number: in a window 300 wide a text of 12 pixels
        // starts at 278 and ends at 290.
        const int width = m_countdownLabel->fontMetrics().horizontalAdvance(m_countdownLabel->text());
        m_countdownLabel->setGeometry(parent->width() - 10 - width, m_countdownLabel->y(), width,
                                      m_countdownLabel->height());
    }
}

// Lays the window out by hand, without Qt layouts. The text and the buttons are measured first,
// the window size follows from them, and only then are the widgets placed, so a new element must
// be added to the size sums as well as positioned.
TMessageForm* TMessageDlg::CreateForm()
{
    auto* form = new TMessageForm(this);
    m_form = form;
    form->Modeless = m_modeless;
    form->HelpFile = m_helpFile;
    form->HelpContext = m_helpContext;
    QFont font = QApplication::font("QMessageBox");
    // What m_font sets explicitly wins; the rest comes from the system's message box font.
    font = m_font.resolve(font);
    form->setFont(font);
    QPalette palette = form->palette();
    if (m_color.isValid())
        palette.setColor(QPalette::Window, m_color);
    form->setPalette(palette);
    form->setAutoFillBackground(true);
    form->setLayoutDirection(QApplication::layoutDirection());

    // Distances are in dialog units, a quarter of the average character width and an eighth of its
    // height, so they grow with the font. With characters of 6 x 13 the margins hm and vm are 12
    // and 13, the gaps hs and vs 15 and 16, and a button is at least 75 wide, 23 high and 6 from
    // the next.
    const QSize chars = form->AverageCharSize();
    const int x = chars.width();
    const int y = chars.height();
    const int hm = MulDiv(8, x, 4);
    const int vm = MulDiv(8, y, 8);
    const int hs = MulDiv(10, x, 4);
    int vs = MulDiv(10, y, 8);
    int bw = MulDiv(50, x, 4);
    const int bs = MulDiv(4, x, 4);
    int count = 0;
    const QFontMetrics buttonMetrics(m_buttonFont);
    // All buttons share the width of the widest caption. The ampersand only marks the shortcut
    // letter and is not drawn, so it is removed before measuring.
    for (int b = 0; b < MsgDlgBtnCount; ++b)
        if (HasButton(m_buttons, TMsgDlgBtn(b))) {
            ++count;
            const QString caption = MsgDlgButtonCaption(TMsgDlgBtn(b)).remove(QLatin1Char('&'));
            bw = std::max(bw, buttonMetrics.horizontalAdvance(caption) + 8);
        }
    const int bh = count > 0 ? MulDiv(14, y, 8) : 0;

    const QFontMetrics metrics(font);
    const QScreen* screen = QApplication::primaryScreen();
    // Long text wraps at half the primary screen's width, or at 640 pixels when there is no
    // screen; the height of 100000 is there so as not to limit the text.
    const int boxWidth = screen ? screen->geometry().width() / 2 : 640;
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, boxWidth, 100000), Qt::TextWordWrap | Qt::TextExpandTabs, m_msg);
    const int tw = textRect.width();
    const int th = textRect.height();

    QIcon icon;
    QString caption;
    QStyle* style = QApplication::style();
    switch (m_dlgType) {
    case mtWarning:
        caption = QStringLiteral("Warning");
        icon = style->standardIcon(QStyle::SP_MessageBoxWarning);
        break;
    case mtError:
        caption = QStringLiteral("Error");
        icon = style->standardIcon(QStyle::SP_MessageBoxCritical);
        break;
    case mtInformation:
        caption = QStringLiteral("Information");
        icon = style->standardIcon(QStyle::SP_MessageBoxInformation);
        break;
    case mtConfirmation:
        caption = QStringLiteral("Confirm");
        icon = style->standardIcon(QStyle::SP_MessageBoxQuestion);
        break;
    case mtCustom:
        // A custom box without a caption takes the application's name, and without an icon it has
        // no picture column.
        caption = m_customCaption.isEmpty() ? QApplication::applicationDisplayName() : m_customCaption;
        icon = m_customIcon;
        break;
    }
    const bool hasIcon = !icon.isNull();
    // Continuing with the 6 x 13 font, a text of 200 x 13 with an icon makes a block 200 + 32 + 15
    // = 247 wide and 32 high.
    const int itw = hasIcon ? tw + 32 + hs : tw;
    const int ith = hasIcon ? std::max(th, 32) : th;
    // There is one gap fewer than there are buttons: two of them need 2 * 75 + 6 = 156.
    const int bg = count > 0 ? count * bw + (count - 1) * bs : 0;
    // Room for the check box row, added to the gap between text and buttons. It must come before
    // the height is summed up and the buttons are placed.
    if (m_checkBox)
        vs += 26;
    // The wider of text block and button row decides: 247 + 24 = 271 wide, and 32 + 23 + 16 + 26 =
    // 97 high, or 123 with the check box.
    const int clientWidth = std::max(itw, bg) + 2 * hm;
    const int clientHeight = ith + bh + vs + 2 * vm;
    form->setFixedSize(clientWidth, clientHeight);
    form->setWindowTitle(caption);

    if (hasIcon) {
        auto* image = new QLabel(form);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(icon.pixmap(32, 32));
        image->setGeometry(hm, vm, 32, 32);
    }
    auto* message = new QLabel(m_msg, form);
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    // Shown as typed, so text containing angle brackets is not taken for markup and keeps the size
    // measured above.
    message->setTextFormat(Qt::PlainText);
    int messageLeft = itw - tw + hm;
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        messageLeft = clientWidth - messageLeft - tw;
    message->setGeometry(messageLeft, vm, tw, th);
    form->MessageLabel = message;

    // OK comes before Yes, and Yes before Retry; if none of them is present, no button matches in
    // the loop and the form has no default.
    const TMsgDlgBtn defaultButton = HasButton(m_buttons, mbOK)    ? mbOK
                                     : HasButton(m_buttons, mbYes) ? mbYes
                                                                   : mbRetry;
    // Cancel comes before No, and No before OK, so in a box with OK alone the same button is both
    // default and cancel.
    const TMsgDlgBtn cancelButton = HasButton(m_buttons, mbCancel) ? mbCancel
                                    : HasButton(m_buttons, mbNo)   ? mbNo
                                                                   : mbOK;
    // Centres the row: (271 - 156) / 2 puts the first button at 57.
    int left = (clientWidth - bg) / 2;
    QWidget* lastInTabOrder = nullptr;
    QPushButton* firstButton = nullptr;
    for (int b = 0; b < MsgDlgBtnCount; ++b) {
        const auto kind = TMsgDlgBtn(b);
        if (!HasButton(m_buttons, kind))
            continue;
        auto* button = new QPushButton(MsgDlgButtonCaption(kind), form);
        button->setObjectName(QString::fromLatin1(MsgDlgButtonName(kind)));
        button->setFont(m_buttonFont);
        // The answer travels with the button as a property, so the form can learn it from the
        // button that was clicked.
        button->setProperty("modalResult", MsgDlgButtonResult(kind));
        button->setGeometry(left, ith + vm + vs, bw, bh);
        // Otherwise QDialog would make whichever button has the focus the default, and Enter would
        // not stay with the one chosen above.
        button->setAutoDefault(false);
        left += bw + bs;
        if (kind == defaultButton) {
            button->setDefault(true);
            form->DefaultButton = button;
        }
        if (kind == cancelButton)
            form->CancelButton = button;
        // Tested before the mode, so Help goes to the help handler in modal and modeless boxes
        // alike.
        if (kind == mbHelp)
            connect(button, &QPushButton::clicked, form, &TMessageForm::HelpButtonClick);
        else if (m_modeless)
            connect(button, &QPushButton::clicked, form,
                    [form, button] { form->ModelessButtonClick(button); });
        else
            connect(button, &QPushButton::clicked, form, [form, button] { form->ModalButtonClick(button); });
        // Tab follows the order in which the buttons stand; the check box is chained on after the
        // last one.
        if (lastInTabOrder)
            QWidget::setTabOrder(lastInTabOrder, button);
        lastInTabOrder = button;
        if (!firstButton)
            firstButton = button;
    }
    if (form->DefaultButton)
        form->DefaultButton->setFocus();
    if (m_checkBox) {
        auto* box = new QCheckBox(m_checkBoxCaption, form);
        box->setObjectName(QStringLiteral("DontShowAgain"));
        const QString plain = QString(m_checkBoxCaption).remove(QLatin1Char('&'));
        // The row freed by the extra 26 pixels in vs, directly above the buttons: with the sample
        // numbers these stand at 87 and the box at 61. Without buttons the same height is
        // computed.
        const int top = (firstButton ? firstButton->y() : ith + vm + vs) - 26;
        box->setGeometry(54, top, metrics.horizontalAdvance(plain) + 10 + 20, metrics.height() + 10);
        if (lastInTabOrder)
            QWidget::setTabOrder(lastInTabOrder, box);
        form->DontShowCheckBox = box;
    }
    if (m_gaugeMaxValue > 0) {
        auto* gauge = new QProgressBar(form);
        gauge->setObjectName(QStringLiteral("Gauge"));
        gauge->setRange(0, m_gaugeMaxValue);
        gauge->setValue(0);
        gauge->setTextVisible(m_gaugeShowText);
        QPalette gaugePalette = gauge->palette();
        gaugePalette.setColor(QPalette::Highlight, m_gaugeForeColor);
        gaugePalette.setColor(QPalette::Base, m_gaugeBackColor);
        gauge->setPalette(gaugePalette);
        // Lies over the last 12 pixels of the window, which the height sum does not count
        // separately; with the sample font that is inside the bottom margin of 13.
        gauge->setGeometry(0, clientHeight - 12, clientWidth, 12);
        form->Gauge = gauge;
    }
    // Cleared for each new form, so ShowCountdownText does nothing when this one has no countdown.
    m_countdownLabel = nullptr;
    if (m_timeOut > 0 && m_showCountdown) {
        auto* label = new QLabel(form);
        label->setObjectName(QStringLiteral("Countdown"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Starts without width at the right margin; ShowCountdownText gives it the width of its
        // number when Execute sets the first value.
        label->setGeometry(clientWidth - 10, clientHeight - 20, 0, 13);
        m_countdownLabel = label;
    }
    return form;
}
