#pragma once

#include <dlfcn.h>
#include <functional>

// The sound libraries are loaded at the first sound, not at start: an idle clock maps none of
// them. Opens `soname` and hands it to `resolve`, which fills in the functions and says whether
// all were there; says why not in the sound category and returns null then.
void* loadSoundLibrary(const char* soname, const char* description,
                       const std::function<bool(void* library)>& resolve);

// One function of a loaded library, by the name of its declaration.
template <typename Function> bool resolveFunction(void* library, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}
