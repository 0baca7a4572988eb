/*
 * Loads a shared library at run time, keeping it open only if the caller's resolver succeeds.
 */
#include "platform/linux/SoundLibrary.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")
}

void* loadSoundLibrary(const char* soname, const char* description,
                       const std::function<bool(void* library)>& resolve)
{
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcSound) << "cannot load the" << description << "library:" << dlerror();
        return nullptr;
    }
    if (!resolve(library)) {
        qCWarning(lcSound) << "the" << description << "library lacks a function it should have";
        // Pointers that resolve already filled in may dangle after this, so a null return voids
        // them.
        dlclose(library);
        return nullptr;
    }
    return library;
}
