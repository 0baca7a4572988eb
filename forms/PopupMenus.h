#pragma once

class QMenu;

// Keeps a menu a popup of its window on Wayland. A compositor ties a popup that takes the
// pointer and keyboard to an input event of the program; Qt makes a menu opened before the
// program has had any (through an assistive technology's action, say) a separate window of its
// own instead, titled and decorated like the main window. Until the first input event such a
// menu opens as a popup of its window that takes no grab; afterwards as the usual popup.
void keepPopupOfItsWindow(QMenu& menu);
