// The first command-line parameter, as the main window's first pass takes it, at any time of
// day: either nothing is armed, or a valid alarm 1 to 1439 minutes ahead that shuts the system
// down once, silently, when its minute comes.
#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "forms/Application.h"
#include "forms/Convert.h"
#include "forms/Label.h"
#include "forms/Timer.h"
#include "fuzz/FuzzInput.h"
#include "sound/BTOdeum.h"
#include "tests/fakes/FakePlatform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

namespace {

// The dialogs are built once: only the main window takes the parameter, so only it is built for
// each input (building the dialogs each time too would make the harness, not the program, the
// slow part).
struct SettingsDialogs {
    FakePlatform fake;
    TApplication application{fake.dialogs};
    TBTBeeper beeper{nullptr, fake.platform};
    TForm2 form2{nullptr, fake.platform};
    TForm3 form3{nullptr, fake.platform, beeper};

    // What the first pass of a parameter changes, put back as a fresh start has it.
    void reset()
    {
        form2.hora->clear();
        form2.minutos->clear();
        form3.RadioButtonNinguna->setChecked(true);
        form3.CheckBoxLoop->setChecked(true);
        form3.CheckBoxSpeaker->setChecked(true);
        fake.dialogs.messageBoxes.clear();
        fake.power.exitRequests.clear();
        fake.kernel.notes.clear();
    }
};

SettingsDialogs* dialogs = nullptr;

void tickAt(TForm1& form1, QTime time)
{
    dialogs->fake.clock.now = time;
    form1.Timer1->Tick();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    dialogs = new SettingsDialogs;
    dialogs->application.setTitle(QStringLiteral("Zumbeta"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QTime now = fuzz::timeOfDay(data[0], data[1]);
    dialogs->reset();
    dialogs->fake.clock.now = now;
    const auto form1 = std::make_unique<TForm1>(dialogs->application, dialogs->fake.platform,
                                                fuzz::utf16Text(data + 2, size - 2));
    form1->attachDialogs(dialogs->form2, dialogs->form3);
    form1->TimerINI->Tick();
    const auto& boxes = dialogs->fake.dialogs.messageBoxes;

    if (!form1->CheckBox1->isChecked()) {
        FUZZ_CHECK(form1->Label4->text() == QStringLiteral("???"));
        FUZZ_CHECK(!dialogs->form3.RadioButtonApagar->isChecked());
        // Only the refusal of a count beyond a day says anything.
        FUZZ_CHECK(boxes.size() <= 1);
        FUZZ_CHECK(boxes.empty() || boxes.front().caption == QStringLiteral("Error"));
        return 0;
    }
    FUZZ_CHECK(boxes.empty());
    FUZZ_CHECK(dialogs->form3.RadioButtonApagar->isChecked());
    FUZZ_CHECK(!dialogs->form3.CheckBoxSpeaker->isChecked());
    const QTime alarm = StrToTime(form1->Label4->text());
    FUZZ_CHECK(form1->Label4->text() == dialogs->form2.hora->text().trimmed() + QLatin1Char(':') +
                                            dialogs->form2.minutos->text().trimmed());
    const int minutesAhead =
        ((alarm.hour() - now.hour()) * 60 + alarm.minute() - now.minute() + 24 * 60) % (24 * 60);
    FUZZ_CHECK(minutesAhead >= 1 && minutesAhead <= 1439);

    tickAt(*form1, now);
    FUZZ_CHECK(dialogs->fake.power.exitRequests.empty());
    for (int second : {1, 5, 9}) {
        tickAt(*form1, QTime(alarm.hour(), alarm.minute(), second));
        FUZZ_CHECK(dialogs->fake.power.exitRequests ==
                   std::vector<UINT>{EWX_SHUTDOWN | EWX_POWEROFF});
    }
    FUZZ_CHECK(dialogs->fake.kernel.notes.empty());
    return 0;
}
