#include "platform/linux/PulseLibrary.h"

#include "platform/linux/SoundLibrary.h"

#include <optional>

namespace {

std::optional<PulseFunctions> load()
{
    PulseFunctions functions{};
    const auto resolve = [&functions](void* library) {
        bool complete = true;
#define ZUMBETA_PULSE_RESOLVE(name)                                                                \
    complete = resolveFunction(library, "pa_" #name, functions.name) && complete;
        ZUMBETA_PULSE_FUNCTIONS(ZUMBETA_PULSE_RESOLVE)
#undef ZUMBETA_PULSE_RESOLVE
        return complete;
    };
    if (!loadSoundLibrary("libpulse.so.0", "sound server", resolve))
        return std::nullopt;
    return functions;
}

} // namespace

const PulseFunctions* pulseLibrary()
{
    // Loaded once, kept for the life of the process.
    static const std::optional<PulseFunctions> loaded = load();
    return loaded ? &*loaded : nullptr;
}
