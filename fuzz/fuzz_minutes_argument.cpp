// The first command-line parameter, as the main window's first pass takes it, at any time of
// day: either nothing is armed, or a valid alarm 1 to 1439 minutes ahead that shuts the system
// down once, silently, when its minute comes.
#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "forms/Application.h"
#include "forms/Convert.h"
#include "forms/KeyboardAccess.h"
#include "forms/Timer.h"
#include "fuzz/FuzzInput.h"
#include "tests/fakes/FakePlatform.h"

#include <QCheckBox>
#include <QRadioButton>
#include <memory>

namespace {

struct Program {
    FakePlatform fake;
    TApplication application{fake.dialogs};
};

Program* program = nullptr;

void tickAt(TForm1& form1, QTime time)
{
    program->fake.clock.now = time;
    form1.Timer1->Tick();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    program = new Program;
    program->application.setTitle(QStringLiteral("Zumbeta"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QTime now = fuzz::timeOfDay(data[0], data[1]);
    FakePlatform& fake = program->fake;
    fake.dialogs.messageBoxes.clear();
    fake.power.exitRequests.clear();
    fake.kernel.notes.clear();
    fake.clock.now = now;
    const auto form1 = std::make_unique<TForm1>(program->application, fake.platform,
                                                fuzz::utf16Text(data + 2, size - 2));
    form1->TimerINI->Tick();
    const auto& boxes = fake.dialogs.messageBoxes;

    if (!form1->CheckBox1->isChecked()) {
        FUZZ_CHECK(form1->Label4->text() == QStringLiteral("???"));
        // Nothing to set: the settings dialogs are not even built.
        FUZZ_CHECK(form1->findChildren<QDialog*>().isEmpty());
        // Only the refusal of a count beyond a day says anything.
        FUZZ_CHECK(boxes.size() <= 1);
        FUZZ_CHECK(boxes.empty() || boxes.front().caption == QStringLiteral("Error"));
        return 0;
    }
    FUZZ_CHECK(boxes.empty());
    FUZZ_CHECK(form1->actionDialog().RadioButtonApagar->isChecked());
    FUZZ_CHECK(!form1->actionDialog().CheckBoxSpeaker->isChecked());
    const QTime alarm = StrToTime(form1->Label4->text());
    FUZZ_CHECK(form1->Label4->text() == form1->timeDialog().alarmTimeText());
    const int minutesAhead =
        ((alarm.hour() - now.hour()) * 60 + alarm.minute() - now.minute() + 24 * 60) % (24 * 60);
    FUZZ_CHECK(minutesAhead >= 1 && minutesAhead <= 1439);

    tickAt(*form1, now);
    FUZZ_CHECK(fake.power.exitRequests.empty());
    for (int second : {1, 5, 9}) {
        tickAt(*form1, QTime(alarm.hour(), alarm.minute(), second));
        FUZZ_CHECK(fake.power.exitRequests == std::vector<UINT>{EWX_SHUTDOWN | EWX_POWEROFF});
    }
    FUZZ_CHECK(fake.kernel.notes.empty());
    return 0;
}
