/*
 * Chooses the route by the kind of standard output: a file or pipe takes the UTF-8 text through
 * stdio, flushed at once, a console takes wide characters.
 */
#include "platform/windows/Console.h"

#include "platform/windows/Win32Calls.h"

#include <QString>
#include <cstdio>

void printInParentConsole(const char* utf8Text)
{
    switch (win32::standardOutput()) {
    case win32::StandardOutput::FileOrPipe:
        std::fputs(utf8Text, stdout);
        std::fflush(stdout);
        return;
    case win32::StandardOutput::None:
        if (!win32::attachParentConsole())
            return;
        break;
    case win32::StandardOutput::Console:
        break;
    }
    win32::writeConsole(QString::fromUtf8(utf8Text).toStdWString());
}
