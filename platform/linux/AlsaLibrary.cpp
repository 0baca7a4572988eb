/*
 * Lets the program use ALSA without being linked against it: functions bearing ALSA's own names
 * are defined here, and each hands its call to a pointer looked up in libasound.so.2 at run time.
 * One list of names drives both the table of pointers and the lookup that fills it, while the
 * forwarding functions below are written out one by one. The first question about the library
 * loads it, and the answer, table or nothing, is kept in a function-local static. Callers must ask
 * alsaLibraryLoaded() before any forwarded call, because the forwarders themselves do not check.
 */
#include "platform/linux/AlsaLibrary.h"

#include "platform/linux/SoundLibrary.h"

#include <alsa/asoundlib.h>

#include <optional>

namespace {

// Every ALSA function the sound services call.
#define ZUMBETA_ALSA_FUNCTIONS(X)                                                                  \
    X(snd_lib_error_set_handler)                                                                   \
    X(snd_strerror)                                                                                \
    X(snd_pcm_open)                                                                                \
    X(snd_pcm_close)                                                                               \
    X(snd_pcm_set_params)                                                                          \
    X(snd_pcm_get_params)                                                                          \
    X(snd_pcm_hw_params_sizeof)                                                                    \
    X(snd_pcm_hw_params_any)                                                                       \
    X(snd_pcm_hw_params_set_access)                                                                \
    X(snd_pcm_hw_params_set_format)                                                                \
    X(snd_pcm_hw_params_set_channels)                                                              \
    X(snd_pcm_hw_params_set_rate_resample)                                                         \
    X(snd_pcm_hw_params_set_rate)                                                                  \
    X(snd_pcm_hw_params_set_period_time_near)                                                      \
    X(snd_pcm_hw_params_set_buffer_time_near)                                                      \
    X(snd_pcm_hw_params)                                                                           \
    X(snd_pcm_sw_params_sizeof)                                                                    \
    X(snd_pcm_sw_params_current)                                                                   \
    X(snd_pcm_sw_params_set_start_threshold)                                                       \
    X(snd_pcm_sw_params)                                                                           \
    X(snd_pcm_prepare)                                                                             \
    X(snd_pcm_start)                                                                               \
    X(snd_pcm_drop)                                                                                \
    X(snd_pcm_recover)                                                                             \
    X(snd_pcm_state)                                                                               \
    X(snd_pcm_avail_update)                                                                        \
    X(snd_pcm_delay)                                                                               \
    X(snd_pcm_wait)                                                                                \
    X(snd_pcm_writei)

// One pointer field per listed name, each called exactly like the function it stands for. A
// forwarder whose name is missing from the list fails to compile, since its field does not exist
// here.
struct AlsaFunctions {
// decltype takes the type from ALSA's header without evaluating the expression, so no reference to
// the real symbol is left for the linker. The leading :: names the global function rather than the
// field of the same name being declared.
#define ZUMBETA_ALSA_POINTER(name) decltype(&::name) name;
    ZUMBETA_ALSA_FUNCTIONS(ZUMBETA_ALSA_POINTER)
#undef ZUMBETA_ALSA_POINTER
};

// Gives a table only when loadSoundLibrary() reports success, otherwise an empty optional, so a
// partly filled table never gets out of here.
std::optional<AlsaFunctions> load()
{
    // The braces start every pointer as null, so a name that is not found does not leave an
    // indeterminate value behind.
    AlsaFunctions functions{};
    // Captures the local table by reference, so it may only be run while load() is still active;
    // it must not be stored for later.
    const auto resolve = [&functions](void* library) {
        bool complete = true;
// The lookup stands left of && so that it runs for each name even after an earlier one failed; the
// other way round, the first miss would skip the rest. With the second of three names missing,
// complete goes true, false, false: a later success cannot turn it back to true.
#define ZUMBETA_ALSA_RESOLVE(name)                                                                 \
    complete = resolveFunction(library, #name, functions.name) && complete;
        ZUMBETA_ALSA_FUNCTIONS(ZUMBETA_ALSA_RESOLVE)
#undef ZUMBETA_ALSA_RESOLVE
        return complete;
    };
    // Asks for the name with the major version, which is what the run-time package installs; the
    // plain libasound.so usually comes with the development files only.
    if (!loadSoundLibrary("libasound.so.2", "sound card", resolve))
        return std::nullopt;
    return functions;
}

// Loaded once, kept for the life of the process.
const std::optional<AlsaFunctions>& library()
{
    // Initialisation of a local static runs once even if several threads arrive together; the
    // others wait for it. A failure is kept as well: an empty result is not tried again until the
    // program is restarted.
    static const std::optional<AlsaFunctions> loaded = load();
    return loaded;
}

// The loaded library's functions; only reached once alsaLibraryLoaded() said yes, since every
// other call needs the device snd_pcm_open gave.
const AlsaFunctions& alsa()
{
    // Dereferencing an empty optional is undefined behaviour, and nothing is tested here, so the
    // library must be known to be loaded by now.
    return *library();
}

} // namespace

// The first call may be the slow one, as it does the loading; later calls only read the kept
// result.
bool alsaLibraryLoaded()
{
    return library().has_value();
}

// Each function passes the call on to the library's own.
#define ZUMBETA_ALSA_FORWARD(result, name, parameters, arguments)                                  \
    result name parameters                                                                         \
    {                                                                                              \
        return alsa().name arguments;                                                              \
    }

// The parameter and argument lists are passed in their own parentheses, which keep their commas
// inside one macro argument and then serve as the parentheses of the definition and the call. So
// snd_pcm_wait(pcm, 100) becomes return alsa().snd_pcm_wait(pcm, 100), and ALSA's negative error
// codes come back unchanged. The signatures must match the header's declarations. The two sizeof
// functions are needed even where no code names them, because ALSA's snd_pcm_hw_params_alloca and
// snd_pcm_sw_params_alloca macros call them.
ZUMBETA_ALSA_FORWARD(int, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler))
ZUMBETA_ALSA_FORWARD(const char*, snd_strerror, (int errnum), (errnum))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_open,
                     (snd_pcm_t * *pcm, const char* name, snd_pcm_stream_t stream, int mode),
                     (pcm, name, stream, mode))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_close, (snd_pcm_t * pcm), (pcm))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_set_params,
                     (snd_pcm_t * pcm, snd_pcm_format_t format, snd_pcm_access_t access,
                      unsigned int channels, unsigned int rate, int soft_resample,
                      unsigned int latency),
                     (pcm, format, access, channels, rate, soft_resample, latency))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_get_params,
                     (snd_pcm_t * pcm, snd_pcm_uframes_t* buffer_size,
                      snd_pcm_uframes_t* period_size),
                     (pcm, buffer_size, period_size))
ZUMBETA_ALSA_FORWARD(size_t, snd_pcm_hw_params_sizeof, (), ())
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_any, (snd_pcm_t * pcm, snd_pcm_hw_params_t* params),
                     (pcm, params))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_access,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access),
                     (pcm, params, access))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_format,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t val),
                     (pcm, params, val))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_channels,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int val),
                     (pcm, params, val))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_rate_resample,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int val),
                     (pcm, params, val))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_rate,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int val, int dir),
                     (pcm, params, val, dir))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_period_time_near,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int* val, int* dir),
                     (pcm, params, val, dir))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params_set_buffer_time_near,
                     (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, unsigned int* val, int* dir),
                     (pcm, params, val, dir))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_hw_params, (snd_pcm_t * pcm, snd_pcm_hw_params_t* params),
                     (pcm, params))
ZUMBETA_ALSA_FORWARD(size_t, snd_pcm_sw_params_sizeof, (), ())
ZUMBETA_ALSA_FORWARD(int, snd_pcm_sw_params_current, (snd_pcm_t * pcm, snd_pcm_sw_params_t* params),
                     (pcm, params))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_sw_params_set_start_threshold,
                     (snd_pcm_t * pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t val),
                     (pcm, params, val))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_sw_params, (snd_pcm_t * pcm, snd_pcm_sw_params_t* params),
                     (pcm, params))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_prepare, (snd_pcm_t * pcm), (pcm))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_start, (snd_pcm_t * pcm), (pcm))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_drop, (snd_pcm_t * pcm), (pcm))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_recover, (snd_pcm_t * pcm, int err, int silent),
                     (pcm, err, silent))
ZUMBETA_ALSA_FORWARD(snd_pcm_state_t, snd_pcm_state, (snd_pcm_t * pcm), (pcm))
ZUMBETA_ALSA_FORWARD(snd_pcm_sframes_t, snd_pcm_avail_update, (snd_pcm_t * pcm), (pcm))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_delay, (snd_pcm_t * pcm, snd_pcm_sframes_t* delayp),
                     (pcm, delayp))
ZUMBETA_ALSA_FORWARD(int, snd_pcm_wait, (snd_pcm_t * pcm, int timeout), (pcm, timeout))
ZUMBETA_ALSA_FORWARD(snd_pcm_sframes_t, snd_pcm_writei,
                     (snd_pcm_t * pcm, const void* buffer, snd_pcm_uframes_t size),
                     (pcm, buffer, size))
