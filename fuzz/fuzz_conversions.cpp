// The framework's conversions on any UTF-16 text: they either convert or raise the conversion
// error, and what they accept comes back unchanged through the time text.
#include "forms/Convert.h"
#include "fuzz/FuzzInput.h"

#include <QStringList>
#include <limits>

namespace {

void checkInteger(const QString& text)
{
    constexpr int FirstFallback = std::numeric_limits<int>::min();
    constexpr int SecondFallback = std::numeric_limits<int>::max();
    try {
        const int value = StrToInt(text);
        FUZZ_CHECK(StrToIntDef(text, FirstFallback) == value);
        FUZZ_CHECK(StrToIntDef(text, SecondFallback) == value);
    } catch (const EConvertError& error) {
        FUZZ_CHECK(StrToIntDef(text, FirstFallback) == FirstFallback);
        FUZZ_CHECK(StrToIntDef(text, SecondFallback) == SecondFallback);
        FUZZ_CHECK(QString::fromStdString(error.what())
                       .endsWith(QStringLiteral("' is not a valid integer value")));
    }
}

void checkTime(const QString& text)
{
    QTime time;
    try {
        time = StrToTime(text);
    } catch (const EConvertError& error) {
        FUZZ_CHECK(
            QString::fromStdString(error.what()).endsWith(QStringLiteral("' is not a valid time")));
        return;
    }
    FUZZ_CHECK(time.isValid());
    const QString shown = TimeText(time.hour(), time.minute());
    FUZZ_CHECK(shown.size() >= 3 && shown.size() <= 5);
    const QTime again = StrToTime(shown);
    FUZZ_CHECK(again.hour() == time.hour() && again.minute() == time.minute());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::utf16Text(data, size);
    checkInteger(text);
    checkTime(text);
    if (size >= 8) {
        int hour = 0;
        int minute = 0;
        std::memcpy(&hour, data, sizeof hour);
        std::memcpy(&minute, data + 4, sizeof minute);
        // Any pair of numbers, the extremes included, reads back from its time text.
        const QStringList parts = TimeText(hour, minute).split(QLatin1Char(':'));
        FUZZ_CHECK(parts.size() == 2);
        FUZZ_CHECK(StrToInt(parts[0]) == hour && StrToInt(parts[1]) == minute);
    }
    return 0;
}
