#pragma once

#include <QString>
#include <QTime>
#include <stdexcept>

// The conversion error of the form framework: its text is the one the user sees.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hour, colon, minute, with no leading zeros: 07:05 is "7:5".
QString TimeText(int hour, int minute);

// Accepts "h:m" (and "h:m:s") with hour 0..23, minute and second 0..59, blanks around; throws
// EConvertError "'text' is not a valid time" otherwise.
QTime StrToTime(const QString& text);

// Decimal integer with optional sign and surrounding blanks; throws EConvertError
// "'text' is not a valid integer value" otherwise.
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int fallback);
