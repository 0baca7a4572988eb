#pragma once

#include "platform/linux/PlaybackStream.h"

#include <QString>

#include <memory>

// A stream through ALSA, where no sound server answers: its "default" device, else the
// "pipewire" and "pulse" devices where they are defined (a desktop whose default is the bare
// card, or nothing). Which device plays is said once. ALSA's own error printer becomes debug
// lines of the sound category: left on, it would print at every note of a looping alarm that
// has no device.
std::unique_ptr<PlaybackStream> openAlsaPlayback(const PlaybackStream::Format& format,
                                                 PlaybackFailure& failure);
