// Any alarm time text the main window may hold, checked by the clock tick at any time of day:
// the tick fires only at the text's own hour and minute, or reports the conversion error.
#include "fuzz/FuzzInput.h"
#include "tests/fakes/FakeProgram.h"

#include <QStringList>

namespace {

FakeProgram* program = nullptr;

// Whether the text names this hour and minute, read the plain way: two fields of decimal digits.
bool namesMinute(const QString& text, QTime time)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return false;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    return hourOk && minuteOk && hour == time.hour() && minute == time.minute();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    program = new FakeProgram;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QTime now = fuzz::timeOfDay(data[0], data[1]);
    const QString text = fuzz::utf16Text(data + 2, size - 2);
    TForm1& form1 = *program->form1;
    auto& fake = program->fake;
    fake.dialogs.messageBoxes.clear();
    fake.kernel.notes.clear();

    program->armFor(text);
    program->tickAt(now);

    const bool fired = form1.TimerLoop->Enabled();
    const auto& boxes = fake.dialogs.messageBoxes;
    if (fired) {
        FUZZ_CHECK(namesMinute(text, now));
        FUZZ_CHECK(boxes.empty());
        FUZZ_CHECK(!form1.Timer1->Enabled());
        FUZZ_CHECK(!fake.kernel.notes.empty());
    } else if (!boxes.empty()) {
        FUZZ_CHECK(boxes.size() == 1);
        FUZZ_CHECK(boxes.front().caption == QStringLiteral("Zumbeta"));
        FUZZ_CHECK(boxes.front().type == (MB_OK | MB_ICONERROR));
        FUZZ_CHECK(boxes.front().text.endsWith(QStringLiteral("' is not a valid time.")));
        FUZZ_CHECK(form1.Timer1->Enabled());
    } else {
        FUZZ_CHECK(!namesMinute(text, now) || text.count(QLatin1Char(':')) > 2);
        FUZZ_CHECK(fake.kernel.notes.empty());
    }
    // Answered: back to the clock, unarmed, for the next input.
    form1.CheckBox1->setChecked(false);
    FUZZ_CHECK(form1.Timer1->Enabled() && !form1.TimerLoop->Enabled());
    return 0;
}
