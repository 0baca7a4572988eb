/*
 * Picks a fixed text by exact comparison of the first argument, then writes it to the given
 * stream; later arguments are ignored.
 */
#include "app/CommandLine.h"

#include "resources/Version.h"

#include <string_view>

const char* informationText(int argc, char* argv[])
{
    // Without an argument argv[1] is null, which a string_view must not be built from.
    if (argc < 2)
        return nullptr;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h")
        return "Uso: zumbeta [MINUTOS]\n"
               "Reloj despertador: muestra la hora y hace sonar la alarma a la hora elegida.\n"
               "\n"
               "  MINUTOS      de 1 a 1439: temporizador de apagado; la computadora se apaga\n"
               "               en silencio pasados esos minutos\n"
               "  --help       muestra esta ayuda y termina\n"
               "  --version    muestra la versión y termina\n";
    if (first == "--version")
        return "zumbeta " ZUMBETA_VERSION "\n";
    return nullptr;
}

std::optional<int> answerInformationRequest(int argc, char* argv[], std::FILE* out)
{
    const char* text = informationText(argc, argv);
    if (!text)
        return std::nullopt;
    // fputs adds no newline, so each text ends with its own.
    std::fputs(text, out);
    return 0;
}
