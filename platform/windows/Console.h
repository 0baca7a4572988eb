#pragma once

// A program of the GUI subsystem gets no console of its own. Started with its output redirected
// (to a file or a pipe) it prints there; started from a console (cmd, PowerShell) it attaches to
// its parent's console and prints there, as text the console shows whatever its code page;
// started from Explorer it has neither and prints nothing.
void printInParentConsole(const char* utf8Text);
