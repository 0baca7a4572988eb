#pragma once

#include <pulse/pulseaudio.h>

// The PulseAudio client library, which speaks the protocol that PulseAudio and PipeWire's
// pipewire-pulse both serve. Loaded at the first sound, as ALSA's is: an idle clock maps none of
// it. Its functions are called through the table, by their names without the "pa_" prefix.
#define ZUMBETA_PULSE_FUNCTIONS(X)                                                                 \
    X(threaded_mainloop_new)                                                                       \
    X(threaded_mainloop_start)                                                                     \
    X(threaded_mainloop_stop)                                                                      \
    X(threaded_mainloop_free)                                                                      \
    X(threaded_mainloop_lock)                                                                      \
    X(threaded_mainloop_unlock)                                                                    \
    X(threaded_mainloop_wait)                                                                      \
    X(threaded_mainloop_signal)                                                                    \
    X(threaded_mainloop_get_api)                                                                   \
    X(proplist_new)                                                                                \
    X(proplist_free)                                                                               \
    X(proplist_sets)                                                                               \
    X(context_new_with_proplist)                                                                   \
    X(context_ref)                                                                                 \
    X(context_unref)                                                                               \
    X(context_connect)                                                                             \
    X(context_disconnect)                                                                          \
    X(context_get_state)                                                                           \
    X(context_set_state_callback)                                                                  \
    X(context_errno)                                                                               \
    X(context_get_server_info)                                                                     \
    X(context_get_sink_info_by_name)                                                               \
    X(context_get_sink_info_by_index)                                                              \
    X(context_set_sink_mute_by_index)                                                              \
    X(context_set_sink_volume_by_index)                                                            \
    X(context_set_sink_input_mute)                                                                 \
    X(context_set_sink_input_volume)                                                               \
    X(context_rttime_new)                                                                          \
    X(operation_unref)                                                                             \
    X(operation_cancel)                                                                            \
    X(operation_get_state)                                                                         \
    X(operation_set_state_callback)                                                                \
    X(stream_new_with_proplist)                                                                    \
    X(stream_unref)                                                                                \
    X(stream_connect_playback)                                                                     \
    X(stream_disconnect)                                                                           \
    X(stream_get_state)                                                                            \
    X(stream_set_state_callback)                                                                   \
    X(stream_set_write_callback)                                                                   \
    X(stream_writable_size)                                                                        \
    X(stream_write)                                                                                \
    X(stream_get_latency)                                                                          \
    X(stream_update_timing_info)                                                                   \
    X(stream_flush)                                                                                \
    X(stream_cork)                                                                                 \
    X(stream_get_index)                                                                            \
    X(stream_get_context)                                                                          \
    X(stream_set_name)                                                                             \
    X(strerror)                                                                                    \
    X(rtclock_now)

struct PulseFunctions {
#define ZUMBETA_PULSE_POINTER(name) decltype(&::pa_##name) name;
    ZUMBETA_PULSE_FUNCTIONS(ZUMBETA_PULSE_POINTER)
#undef ZUMBETA_PULSE_POINTER
};

// The library's functions, loading it at the first call; null when it cannot be loaded (said
// once), and the sound then goes to ALSA.
const PulseFunctions* pulseLibrary();
