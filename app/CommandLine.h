#pragma once

#include <cstdio>
#include <optional>

// `zumbeta --help` and `zumbeta --version`, answered before the application exists: no display
// and no running copy are needed for them. Gives the exit code when the first argument asked for
// one of them; any other argument is left to the program.
std::optional<int> answerInformationRequest(int argc, char* argv[], std::FILE* out);
// The text either of them prints (UTF-8), or null for any other first argument.
const char* informationText(int argc, char* argv[]);
