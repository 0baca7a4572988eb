#pragma once

// ALSA's library is loaded at the first sound, not at start: an idle clock does not map it. The
// snd_* functions the sound services call are defined beside this and pass the call on to it.

// Whether the library could be loaded (loading it at the first call); a library that cannot be
// loaded is logged once and every sound is then a silent wait.
bool alsaLibraryLoaded();
