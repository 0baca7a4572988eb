#pragma once

#include <alsa/asoundlib.h>

#include <QString>

// ALSA's default playback device, opened for the tone stream and the sound file player.
// The library's own error printer is turned into debug lines of the sound category first: left
// on, it would print to the terminal and the journal at every note of a looping alarm that has
// no device.

// The opened device, or null with `error` set to ALSA's (negative) error code.
snd_pcm_t* openDefaultPlayback(int mode, int& error);

// ALSA's text for an error code it returned.
QString alsaErrorText(int error);
