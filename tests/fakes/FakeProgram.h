#pragma once

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "forms/Application.h"
#include "forms/KeyboardAccess.h"
#include "forms/Timer.h"
#include "tests/fakes/FakePlatform.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <QTime>
#include <QTimer>
#include <memory>

// Whether a test reaches the settings dialogs, which the program builds when first needed.
enum class SettingsDialogs { Reached, LeftUnbuilt };

// The windows as the entry builds them, over the fake platform, with the first pass run; then,
// unless left unbuilt, the settings dialogs for the test to reach.
// Header only: it needs the program's units, which the fakes library does not link.
struct FakeProgram {
    explicit FakeProgram(const QString& parameter = {}, QTime now = {10, 0},
                         SettingsDialogs dialogs = SettingsDialogs::Reached)
    {
        fake.clock.now = now;
        application.setTitle(QStringLiteral("Zumbeta"));
        form1 = std::make_unique<TForm1>(application, fake.platform, parameter);
        form1->TimerINI->Tick();
        if (dialogs == SettingsDialogs::Reached) {
            form2 = &form1->timeDialog();
            form3 = &form1->actionDialog();
        }
    }

    // One clock tick at the given time, as Timer1 would run it.
    void tickAt(QTime time)
    {
        fake.clock.now = time;
        form1->Timer1->Tick();
    }

    // The alarm time entered in its dialog, opened through the action, and confirmed.
    void setAlarmTimeInItsDialog(const QString& hour, const QString& minute)
    {
        QTimer::singleShot(0, form2, [this, hour, minute] {
            form2->hora->setText(hour);
            form2->minutos->setText(minute);
            form2->accept();
        });
        form1->ConfigurarAlarma->trigger();
    }

    // A looping alarm answered by a click on the tray icon or on the armed box.
    void answerLoop(bool byTray)
    {
        if (byTray)
            form1->WinTaskbarClick();
        else
            form1->CheckBox1->setChecked(false);
    }

    void armFor(const QString& alarm)
    {
        form1->Label4->setText(alarm);
        form1->CheckBox1->setChecked(true);
    }

    FakePlatform fake;
    TApplication application{fake.dialogs};
    std::unique_ptr<TForm1> form1;
    TForm2* form2 = nullptr;
    TForm3* form3 = nullptr;
};
