// The program's own message box component: icon, word-wrapped message, standard buttons,
// an optional "don't show again" box whose answer can be remembered, a time-out with a
// countdown, and a progress gauge.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

class QLabel;
class QTimer;
class TMessageForm;

enum TMsgDlgType : std::uint8_t
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

enum TMsgDlgBtn : std::uint8_t
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
constexpr int MsgDlgBtnCount = 12;

// A set of buttons, one bit per TMsgDlgBtn.
using TMsgDlgButtons = std::uint16_t;
constexpr TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
{
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn button : buttons)
        set = static_cast<TMsgDlgButtons>(set | (1u << button));
    return set;
}
constexpr bool HasButton(TMsgDlgButtons set, TMsgDlgBtn button)
{
    return (set >> button) & 1u;
}

enum TTimeOutResult : std::uint8_t
{
    trNone,
    trOk,
    trCancel,
    trAbort,
    trRetry,
    trIgnore,
    trYes,
    trNo,
    trAll,
    trNoToAll,
    trYesToAll
};

// Answers of a dialog, numbered as the stored answers are.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// A property set to a value the component refuses, or a remembered answer asked for
// without the section or item that names it. The message is ready for an error box.
class TMessageDlgError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Per button: its object name, caption and answer.
const char* MsgDlgButtonName(TMsgDlgBtn button);
QString MsgDlgButtonCaption(TMsgDlgBtn button);
int MsgDlgButtonResult(TMsgDlgBtn button);
int TimeOutModalResult(TTimeOutResult result);

// UI thread only. One component per notice: set it up, Execute, read DontShowState.
class TMessageDlg : public QObject
{
    Q_OBJECT

public:
    explicit TMessageDlg(QObject* parent = nullptr);
    ~TMessageDlg() override;

    // Sets Msg, DlgType, Buttons and HelpContext, then Execute().
    int Execute(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
    // Shows the dialog, or answers without showing it when the user asked not to see it
    // again; returns the answer (a TModalResult).
    int Execute();
    // Stops the countdown and remembers the answer with the box's state, where the
    // component is told where to.
    void StoreAnswer(int modalResult);

    bool DontShowState() const { return m_dontShowState; }
    std::uint8_t Remaining() const { return m_remaining; }
    // The window while it exists (modal: during Execute; modeless: after it).
    TMessageForm* Form() const { return m_form; }

    const QString& Msg() const { return m_msg; }
    void SetMsg(const QString& msg);
    TMsgDlgType DlgType() const { return m_dlgType; }
    void SetDlgType(TMsgDlgType type) { m_dlgType = type; }
    TMsgDlgButtons Buttons() const { return m_buttons; }
    void SetButtons(TMsgDlgButtons buttons);
    const QString& CustomCaption() const { return m_customCaption; }
    void SetCustomCaption(const QString& caption) { m_customCaption = caption; }
    const QIcon& CustomIcon() const { return m_customIcon; }
    void SetCustomIcon(const QIcon& icon) { m_customIcon = icon; }
    bool CheckBox() const { return m_checkBox; }
    // Stays off while Modeless is on.
    void SetCheckBox(bool on);
    const QString& CheckBoxCaption() const { return m_checkBoxCaption; }
    // Empty restores the default caption.
    void SetCheckBoxCaption(const QString& caption);
    const QString& IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& section) { m_iniSection = section; }
    const QString& IniItem() const { return m_iniItem; }
    // Raises TMessageDlgError for the reserved name, in any letter case.
    void SetIniItem(const QString& item);
    const QString& IniFile() const { return m_iniFile; }
    void SetIniFile(const QString& file) { m_iniFile = file; }
    bool UseRegistry() const { return m_useRegistry; }
    void SetUseRegistry(bool on) { m_useRegistry = on; }
    int OnCancelStoredResult() const { return m_onCancelStoredResult; }
    void SetOnCancelStoredResult(int result) { m_onCancelStoredResult = result; }
    std::uint8_t TimeOut() const { return m_timeOut; }
    void SetTimeOut(std::uint8_t seconds) { m_timeOut = seconds; }
    TTimeOutResult TimeOutResult() const { return m_timeOutResult; }
    void SetTimeOutResult(TTimeOutResult result);
    bool ShowCountdown() const { return m_showCountdown; }
    void SetShowCountdown(bool on) { m_showCountdown = on; }
    bool Modeless() const { return m_modeless; }
    // Turning it on turns CheckBox off.
    void SetModeless(bool on);
    const QString& HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    int GaugeMaxValue() const { return m_gaugeMaxValue; }
    void SetGaugeMaxValue(int value) { m_gaugeMaxValue = value; }
    QColor GaugeForeColor() const { return m_gaugeForeColor; }
    void SetGaugeForeColor(const QColor& color) { m_gaugeForeColor = color; }
    QColor GaugeBackColor() const { return m_gaugeBackColor; }
    void SetGaugeBackColor(const QColor& color) { m_gaugeBackColor = color; }
    bool GaugeShowText() const { return m_gaugeShowText; }
    void SetGaugeShowText(bool on) { m_gaugeShowText = on; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color) { m_color = color; }
    const QFont& Font() const { return m_font; }
    void SetFont(const QFont& font) { m_font = font; }
    const QFont& ButtonFont() const { return m_buttonFont; }
    void SetButtonFont(const QFont& font) { m_buttonFont = font; }

    // The countdown's tick; one second unless a test makes it quicker.
    void SetTickInterval(int milliseconds);

    // Builds the window (Execute does it).
    TMessageForm* CreateForm();

    static QString DefaultCheckBoxCaption();
    // Name of the value that holds the remembered answer of the notice item. Each notice
    // keeps its own, so two notices in one section never answer for each other.
    static QString StoredResultName(const QString& item);

signals:
    // Each second of the countdown, with the seconds left.
    void CountdownTick(int remaining);
    void HelpRequested(const QString& helpFile, int helpContext);

private:
    void CheckTimeOutResult();
    void Tick();
    void ShowCountdownText(int value);
    void ReadStored(bool& dontShow, int& result) const;
    void WriteStored(bool dontShow, int result);
    bool Remembering() const;

    QString m_msg;
    TMsgDlgType m_dlgType = mtWarning;
    TMsgDlgButtons m_buttons = MsgDlgButtons({mbOK});
    QString m_customCaption;
    QIcon m_customIcon;
    bool m_checkBox = false;
    QString m_checkBoxCaption;
    QString m_iniSection;
    QString m_iniItem;
    QString m_iniFile;
    bool m_useRegistry = false;
    int m_onCancelStoredResult = mrNone;
    std::uint8_t m_timeOut = 0;
    TTimeOutResult m_timeOutResult = trCancel;
    bool m_showCountdown = false;
    bool m_modeless = false;
    QString m_helpFile;
    int m_helpContext = 0;
    int m_gaugeMaxValue = 0;
    QColor m_gaugeForeColor = Qt::blue;
    QColor m_gaugeBackColor;
    bool m_gaugeShowText = true;
    QColor m_color;
    QFont m_font;
    QFont m_buttonFont;

    bool m_dontShowState = false;
    std::uint8_t m_remaining = 0;
    QTimer* m_countdownTimer = nullptr;
    QPointer<QLabel> m_countdownLabel;
    QPointer<TMessageForm> m_form;
};
