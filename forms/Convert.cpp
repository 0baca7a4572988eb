/*
 * Turns times into text and text into times or integers, for input typed by a user. StrToTime
 * splits at the colons and lets parseField check each part's digits and upper limit, while the
 * integer functions rely on Qt's parser. Bad input raises EConvertError with a message that quotes
 * it, except in StrToIntDef, which returns the fallback.
 */
#include "forms/Convert.h"

#include <QStringList>

QString TimeText(int hour, int minute)
{
    return QString::number(hour) + QLatin1Char(':') + QString::number(minute);
}

namespace {

// The value is written before the limit is tested: "75" with limit 59 stores 75 and returns false,
// so a caller may use the value only after true.
bool parseField(const QString& field, int limit, int& value)
{
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 2)
        return false;
    for (QChar c : trimmed) {
        // isDigit also accepts digits of other scripts, which the ASCII bound keeps out. Signs
        // fail here too, so no lower limit is needed.
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    value = trimmed.toInt();
    return value <= limit;
}

// The error report reads the message as a C string, where a zero in the text would end it.
QString shownInMessage(const QString& text)
{
    QString shown = text;
    shown.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    return shown;
}

} // namespace

QTime StrToTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The count is tested first because parts[0] and parts[1] are read only if it holds. " 7:5 "
    // gives hour 7 and minute 5, with second left at 0.
    const bool valid = (parts.size() == 2 || parts.size() == 3) && parseField(parts[0], 23, hour) &&
                       parseField(parts[1], 59, minute) &&
                       (parts.size() == 2 || parseField(parts[2], 59, second));
    if (!valid)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid time").arg(shownInMessage(text)).toStdString());
    return QTime(hour, minute, second);
}

int StrToInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value")
                                .arg(shownInMessage(text))
                                .toStdString());
    return value;
}

int StrToIntDef(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}
