#pragma once

// Read before anything else in every source of the program built for Windows (the build passes
// it with -include). Qt for Windows declares the system's window and icon handles HWND and HICON
// for its own Windows-only functions; the program's handles of those names are its own objects
// (platform/Messages.h, platform/NotifyArea.h). Defining the names first keeps Qt from declaring
// them, and QImage's HICON conversions, which the program never calls, take the program's type.
// Only Win32Calls.cpp, which is built without this file, sees the system's handles.

class QIcon;
class QObject;

#define HWND ZumbetaWindowHandle
#define HICON ZumbetaIconHandle
using ZumbetaWindowHandle = QObject*;
using ZumbetaIconHandle = const QIcon*;
