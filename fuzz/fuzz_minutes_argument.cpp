// The first command-line parameter, as the main window's first pass takes it, at any time of
// day: either nothing is armed, or a valid alarm 1 to 1439 minutes ahead that shuts the system
// down once, silently, when its minute comes.
#include "forms/Convert.h"
#include "fuzz/FuzzInput.h"
#include "tests/fakes/FakeProgram.h"

#include <QLineEdit>
#include <QRadioButton>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QTime now = fuzz::timeOfDay(data[0], data[1]);
    FakeProgram program(fuzz::utf16Text(data + 2, size - 2), now);
    TForm1& form1 = *program.form1;
    const auto& boxes = program.fake.dialogs.messageBoxes;

    if (!form1.CheckBox1->isChecked()) {
        FUZZ_CHECK(form1.Label4->text() == QStringLiteral("???"));
        FUZZ_CHECK(!program.form3->RadioButtonApagar->isChecked());
        // Only the refusal of a count beyond a day says anything.
        FUZZ_CHECK(boxes.size() <= 1);
        FUZZ_CHECK(boxes.empty() || boxes.front().caption == QStringLiteral("Error"));
        return 0;
    }
    FUZZ_CHECK(boxes.empty());
    FUZZ_CHECK(program.form3->RadioButtonApagar->isChecked());
    const QTime alarm = StrToTime(form1.Label4->text());
    FUZZ_CHECK(form1.Label4->text() == program.form2->hora->text().trimmed() + QLatin1Char(':') +
                                           program.form2->minutos->text().trimmed());
    const int minutesAhead =
        ((alarm.hour() - now.hour()) * 60 + alarm.minute() - now.minute() + 24 * 60) % (24 * 60);
    FUZZ_CHECK(minutesAhead >= 1 && minutesAhead <= 1439);

    program.tickAt(now);
    FUZZ_CHECK(program.fake.power.exitRequests.empty());
    for (int second : {1, 5, 9}) {
        program.tickAt(QTime(alarm.hour(), alarm.minute(), second));
        FUZZ_CHECK(program.fake.power.exitRequests ==
                   std::vector<UINT>{EWX_SHUTDOWN | EWX_POWEROFF});
    }
    FUZZ_CHECK(program.fake.kernel.notes.empty());
    return 0;
}
