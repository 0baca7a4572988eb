/*
 * Opens ALSA's default playback device with the library's messages going to the debug log, and
 * turns error codes into text even when the library could not be loaded.
 */
#include "platform/linux/AlsaOutput.h"

#include "platform/linux/AlsaLibrary.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The library's messages are debug lines, shown only when asked for
// (QT_LOGGING_RULES="zumbeta.sound.debug=true").
Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound", QtInfoMsg)

void libraryMessage(const char* file, int line, const char* function, int error, const char* format,
                    ...)
{
    if (!lcSound().isDebugEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCDebug(lcSound).nospace() << "ALSA " << file << ":" << line << " " << function << ": " << text
                               << (error ? " (" + alsaErrorText(error) + ")" : QString());
}

} // namespace

snd_pcm_t* openDefaultPlayback(int mode, int& error)
{
    if (!alsaLibraryLoaded()) {
        // Negative like ALSA's own codes, so callers test for one sign; alsaErrorText() negates it
        // again for strerror().
        error = -ELIBACC;
        return nullptr;
    }
    static std::once_flag quieted;
    // Installed before the open below, which may itself report errors, and once only, whichever
    // thread comes first.
    std::call_once(quieted, [] { snd_lib_error_set_handler(libraryMessage); });
    snd_pcm_t* pcm = nullptr;
    error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, mode);
    return error < 0 ? nullptr : pcm;
}

QString alsaErrorText(int error)
{
    return QString::fromLocal8Bit(alsaLibraryLoaded() ? snd_strerror(error)
                                                      : std::strerror(-error));
}
