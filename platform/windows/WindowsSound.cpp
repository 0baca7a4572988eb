/*
 * Turns a sound name into a full native path, plays it through the win32 wrapper and reports
 * failure as a logged FALSE.
 */
#include "platform/windows/WindowsSound.h"

#include "platform/windows/Logging.h"
#include "platform/windows/Win32Calls.h"

#include <QCoreApplication>
#include <QDir>

QString WindowsSound::resolve(const QString& soundName)
{
    // Without this check an empty name would resolve to the program's own folder.
    if (soundName.isEmpty())
        return {};
    return QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(soundName));
}

BOOL WindowsSound::sndPlaySound(const QString& soundName, UINT flags)
{
    const QString file = resolve(soundName);
    if (!win32::playSound(file.toStdWString(), flags)) {
        qCWarning(windowsSoundLog, "sndPlaySound could not play %ls", qUtf16Printable(file));
        return FALSE;
    }
    return TRUE;
}
