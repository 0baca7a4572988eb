#include "app/CommandLine.h"

#include "resources/Version.h"

#include <string_view>

std::optional<int> answerInformationRequest(int argc, char* argv[], std::FILE* out)
{
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs("Uso: zumbeta [MINUTOS]\n"
                   "Reloj despertador: muestra la hora y hace sonar la alarma a la hora elegida.\n"
                   "\n"
                   "  MINUTOS      de 1 a 1439: temporizador de apagado; la computadora se apaga\n"
                   "               en silencio pasados esos minutos\n"
                   "  --help       muestra esta ayuda y termina\n"
                   "  --version    muestra la versión y termina\n",
                   out);
        return 0;
    }
    if (first == "--version") {
        std::fputs("zumbeta " ZUMBETA_VERSION "\n", out);
        return 0;
    }
    return std::nullopt;
}
