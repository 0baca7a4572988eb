#pragma once

#include "platform/Shell.h"

// ShellExecute of the system. An existing file is named by its full path, so a program is
// started as that program and nothing in the text is read as a command; an address must carry
// its scheme and goes out percent-encoded.
class WindowsShell final : public Shell {
public:
    bool ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                      const QString& parameters, const QString& directory,
                      int showCommand) override;

    // The text handed to the system for `file`, or nothing when it names neither an existing
    // file nor an address.
    static QString target(const QString& file);
};
