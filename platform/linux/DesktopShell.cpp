#include "platform/linux/DesktopShell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool DesktopShell::ShellExecute(QWidget* /*owner*/, const QString& operation, const QString& file,
                                const QString& parameters, const QString& directory,
                                int /*showCommand*/)
{
    // Only the default verb has a meaning here; a command line is never parsed, so parameters
    // are refused rather than split.
    if (!operation.isEmpty() && operation.compare(u"open", Qt::CaseInsensitive) != 0)
        return false;
    if (!parameters.isEmpty())
        return false;

    const QFileInfo target(file);
    if (!file.isEmpty() && target.exists()) {
        // The absolute path keeps a leading '-' from reading as an option and skips the PATH.
        if (target.isFile() && target.isExecutable())
            return QProcess::startDetached(target.absoluteFilePath(), {}, directory);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(target.absoluteFilePath()));
    }

    // Text that is neither a file nor an address (the prompt shown before a program is chosen)
    // opens nothing.
    const QUrl address(file, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(address);
}
