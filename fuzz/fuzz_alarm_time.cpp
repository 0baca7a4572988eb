// Any alarm time text the main window may hold, armed at one moment and checked by the clock
// tick at another (later, earlier, or the next day), for a sounding alarm or a shutdown: the
// tick fires on the text's own hour and minute, or late by at most 30 minutes after the clock
// moved forward over that minute, never after a move back, and a shutdown is never carried out
// late; otherwise it reports the conversion error or does nothing.
#include "fuzz/FuzzInput.h"
#include "tests/fakes/FakeProgram.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace {

// One program with the default sounding alarm, one set up as a silent shutdown timer.
FakeProgram* programs[2] = {nullptr, nullptr};

// The hour and minute the text names, read the plain way: two fields of decimal digits.
std::optional<std::pair<int, int>> namedMinute(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        return std::nullopt;
    return std::pair{hour, minute};
}

// Whether the named minute began after the arming and at least a minute before the tick, and
// how late the tick then is, in whole minutes.
std::optional<qint64> minutesLate(std::pair<int, int> named, const QDateTime& armed,
                                  const QDateTime& tick)
{
    const QTime minute(named.first, named.second);
    if (!minute.isValid())
        return std::nullopt;
    QDateTime start(tick.date(), minute, QTimeZone::utc());
    if (start > tick)
        start = start.addDays(-1);
    const qint64 seconds = start.secsTo(tick);
    if (armed >= start || seconds < 60)
        return std::nullopt;
    return seconds / 60;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    for (FakeProgram*& program : programs)
        program = new FakeProgram;
    programs[1]->form3->chooseSilentShutdown();
    return 0;
}

// Bytes 0-1: the tick's time of day; 2-3: the arming's time of day; 4: bit 0 a shutdown
// timer, bit 1 the tick a day after the arming; the rest: the alarm text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const bool shutdown = data[4] & 1;
    const QDate today = QDate(2026, 12, 15);
    // Read as the wall clock shows them, without a zone, as the late-minute check reads them.
    const QDateTime tick(today.addDays(data[4] & 2 ? 1 : 0), fuzz::timeOfDay(data[0], data[1]),
                         QTimeZone::utc());
    const QDateTime armed(today, fuzz::timeOfDay(data[2], data[3]), QTimeZone::utc());
    const QString text = fuzz::utf16Text(data + 5, size - 5);
    FakeProgram& program = *programs[shutdown ? 1 : 0];
    TForm1& form1 = *program.form1;
    auto& fake = program.fake;
    fake.dialogs.messageBoxes.clear();
    fake.kernel.notes.clear();
    fake.power.exitRequests.clear();

    fake.clock.today = armed.date();
    fake.clock.now = armed.time();
    program.armFor(text);
    fake.clock.today = tick.date();
    program.tickAt(tick.time());

    const std::optional<std::pair<int, int>> named = namedMinute(text);
    const bool onTime =
        named && named->first == tick.time().hour() && named->second == tick.time().minute();
    const std::optional<qint64> late = named ? minutesLate(*named, armed, tick) : std::nullopt;
    // A text with more fields than hour, minute and second may read otherwise to the program.
    const bool plainlyRead = text.count(QLatin1Char(':')) <= 2;

    const bool fired = shutdown ? !fake.power.exitRequests.empty() : form1.TimerLoop->Enabled();
    const auto& boxes = fake.dialogs.messageBoxes;
    if (fired) {
        FUZZ_CHECK(onTime || (!shutdown && late && *late <= LateAlarm::BoundMinutes));
        FUZZ_CHECK(boxes.empty());
        FUZZ_CHECK(shutdown ? fake.power.exitRequests.size() == 1 && !form1.CheckBox1->isChecked()
                            : !form1.Timer1->Enabled() && !fake.kernel.notes.empty());
    } else if (!boxes.empty()) {
        FUZZ_CHECK(boxes.size() == 1);
        FUZZ_CHECK(boxes.front().caption == QStringLiteral("Zumbeta"));
        FUZZ_CHECK(boxes.front().type == (MB_OK | MB_ICONERROR));
        FUZZ_CHECK(boxes.front().text.endsWith(QStringLiteral("' is not a valid time.")));
        FUZZ_CHECK(form1.Timer1->Enabled());
    } else {
        FUZZ_CHECK(!plainlyRead || !onTime);
        FUZZ_CHECK(!plainlyRead || shutdown || !late || *late > LateAlarm::BoundMinutes);
        FUZZ_CHECK(fake.kernel.notes.empty());
        // A shutdown minute passed unseen disarms the timer rather than waiting a day.
        FUZZ_CHECK(!plainlyRead || !shutdown || !late || !form1.CheckBox1->isChecked());
    }
    // Answered: back to the clock, unarmed, for the next input.
    form1.CheckBox1->setChecked(false);
    FUZZ_CHECK(form1.Timer1->Enabled() && !form1.TimerLoop->Enabled());
    return 0;
}
