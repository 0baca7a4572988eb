#pragma once

#include "sound/BTOdeum.h"

#include <QDialog>
#include <QString>

#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
struct Platform;

// What the alarm does when it goes off, as the action dialog's controls say at the moment asked.
struct AlarmAction {
    bool loop = false;
    bool speaker = false;
    bool wav = false;
    // The reminder, when one is chosen and says something.
    std::optional<QString> message;
    // The program to run, when running one is chosen.
    std::optional<QString> programPath;
    bool shutdown = false;
    bool forcedShutdown = false;
    bool closeAfterwards = false;

    bool operator==(const AlarmAction&) const = default;
};

// The action dialog: its controls are the stored sound and action settings, changed in place.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(QWidget* owner, Platform& platform, TBTBeeper& beeper);

    // What the controls say when the dialog is built, before anyone changes them.
    static AlarmAction actionAtStart();
    static constexpr TPresetSound PresetAtStart = psWhisle;

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBoxSpeaker;
    QComboBox* ComboBox1;
    QCheckBox* CheckBoxWav;
    QCheckBox* CheckBoxLoop;
    QGroupBox* GroupBox2;
    QRadioButton* RadioButtonProg;
    QLabel* StaticText1;
    QRadioButton* RadioButtonApagar;
    QRadioButton* RadioButtonMsg;
    QRadioButton* RadioButtonNinguna;
    QCheckBox* Check_cerrarProg;
    QMenu* PopupMenu1;
    QAction* Apagadonormal1;
    QAction* Forzarapagado1;

    // The reminder message.
    QString AlarmMessage;

    AlarmAction alarmAction() const;
    // The minutes argument's choice: no speaker melody, the system shut down.
    void chooseSilentShutdown();

    void ComboBox1Change();
    void ComboBox1ContextPopup();
    void FormActivate();
    void BitBtn2Click();
    void StaticText1Click();
    void RadioButtonProgClick();
    void RadioButtonApagarClick();
    void RadioButtonNingunaClick();
    void RadioButtonMsgMouseDown();
    void Check_cerrarProgClick();
    void Apagadonormal1Click();
    void Forzarapagado1Click();

    // Esc, the Cancel button and a close request from the window system all cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What Cancel puts back, as it was when the dialog was shown.
    struct Snapshot {
        bool speaker = false;
        bool wav = false;
        bool loop = false;
        bool program = false;
        QString programPath;
        bool shutdown = false;
        int listPosition = 0;
    };

    Platform& m_platform;
    TBTBeeper& m_beeper;
    Snapshot m_snapshot;
};
