#pragma once

#include <QString>

class QWidget;

// Opens a program, a document or an address. Only an absolute path is taken as a file, and a
// program is started directly, never through a command interpreter; an address goes to the
// desktop's default handler.
class Shell {
public:
    virtual ~Shell() = default;
    // Returns whether the request could be handed on; callers ignore it.
    virtual bool ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                              const QString& parameters, const QString& directory,
                              int showCommand) = 0;
};
