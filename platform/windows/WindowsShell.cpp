#include "platform/windows/WindowsShell.h"

#include "platform/windows/Logging.h"
#include "platform/windows/NativeWindow.h"
#include "platform/windows/Win32Calls.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString WindowsShell::target(const QString& file)
{
    const QFileInfo path(file);
    if (!file.isEmpty() && path.exists())
        return QDir::toNativeSeparators(path.absoluteFilePath());
    // A one-letter scheme is a drive ("c:\..."), and a missing file is not an address.
    const QUrl address(file, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().size() < 2)
        return {};
    return address.toString(QUrl::FullyEncoded);
}

bool WindowsShell::ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                                const QString& parameters, const QString& directory,
                                int showCommand)
{
    // As on the other systems: only the default verb, and no command line to split.
    if (!operation.isEmpty() && operation.compare(u"open", Qt::CaseInsensitive) != 0)
        return false;
    if (!parameters.isEmpty())
        return false;
    const QString opened = target(file);
    if (opened.isEmpty())
        return false;
    if (!win32::shellExecute(nativeWindow(owner), operation.toStdWString(), opened.toStdWString(),
                             {}, QDir::toNativeSeparators(directory).toStdWString(), showCommand)) {
        qCWarning(windowsShellLog, "ShellExecute could not open %ls", qUtf16Printable(opened));
        return false;
    }
    return true;
}
