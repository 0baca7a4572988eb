#pragma once

#include <QApplication>
#include <QString>
#include <QTime>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// A broken expectation is a finding like a crash: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// Every two bytes are one UTF-16 code unit, lone surrogates and zeros included: any text a field,
// a label or the command line can hold.
inline QString utf16Text(const uint8_t* data, size_t size)
{
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);
    return text;
}

// Two texts: the first byte tells how many code units the first one takes.
inline std::pair<QString, QString> twoTexts(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    const QString all = utf16Text(data + 1, size - 1);
    const qsizetype split = all.isEmpty() ? 0 : data[0] % (all.size() + 1);
    return {all.left(split), all.mid(split)};
}

// A wall-clock time from two bytes: any minute of the day, any second.
inline QTime timeOfDay(uint8_t high, uint8_t low)
{
    const int value = (high << 8) | low;
    const int minuteOfDay = value % (24 * 60);
    return QTime(minuteOfDay / 60, minuteOfDay % 60, (value / (24 * 60)) % 60);
}

// The widgets need an application object; it lives as long as the fuzzing process.
inline void startOffscreenApplication(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ACCESSIBILITY", "0");
    static QApplication* application = new QApplication(*argc, *argv);
    Q_UNUSED(application);
}

} // namespace fuzz
