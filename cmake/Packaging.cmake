# The Debian package: `cpack` in a build folder writes zumbeta_<version>_<arch>.deb.
# Library dependencies are found by dpkg-shlibdeps from the installed binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zumbeta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZUMBETA_MAKER_NAME}")
set(CPACK_PACKAGE_CONTACT "${ZUMBETA_CONTACT_ADDRESS}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUMBETA_MAKER_NAME} <${ZUMBETA_CONTACT_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZUMBETA_PROGRAMS_URL}")
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window system's Qt plugins (X11 and
# Wayland), the sound file library (opened at the first WAV), ALSA's library (opened at the first
# sound), the desktop's default event sound played for a missing WAV, and the ALSA plugins through
# which the default device reaches PulseAudio or PipeWire.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, libsndfile1, libasound2, libpulse0, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins")

# The window activation uses Qt's private platform interface, whose layout may change with any Qt
# release. Its calls are virtual, so an optimised build refers to no private symbol and
# dpkg-shlibdeps adds nothing for it: the package asks for what a private symbol brings, the
# dependency Qt's own symbols file names (the exact Qt of the build).
find_program(ZUMBETA_DPKG_QUERY dpkg-query)
get_target_property(zumbeta_qt_gui Qt6::Gui LOCATION)
file(REAL_PATH "${zumbeta_qt_gui}" zumbeta_qt_gui)
if(ZUMBETA_DPKG_QUERY)
    execute_process(COMMAND ${ZUMBETA_DPKG_QUERY} --search "${zumbeta_qt_gui}"
                    OUTPUT_VARIABLE zumbeta_qt_owner ERROR_QUIET)
    string(REGEX MATCH "^[^ ]+" zumbeta_qt_package "${zumbeta_qt_owner}")
    string(REGEX REPLACE ":$" "" zumbeta_qt_package "${zumbeta_qt_package}")
endif()
if(zumbeta_qt_package)
    execute_process(COMMAND ${ZUMBETA_DPKG_QUERY} --control-show ${zumbeta_qt_package} symbols
                    OUTPUT_VARIABLE zumbeta_qt_symbols ERROR_QUIET)
    # "| libqt6gui6 #MINVER#, qt6-base-abi (= 6.4.2)": the alternative for private symbols.
    if(zumbeta_qt_symbols MATCHES "\n\\| [^,\n]+, ([^\n]+)")
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
    endif()
endif()
# CPack puts the summary first and indents the rest as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zumbeta muestra la hora en una ventana pequeña y, a la hora elegida, hace sonar
una de trece melodías o un archivo de sonido, una vez o cada cinco segundos
hasta que se la atienda. Puede además abrir un programa, mostrar un
recordatorio o apagar la computadora. Se oculta en el área de notificación,
donde su icono parpadea mientras la alarma no se atiende.

Iniciado con un número de minutos funciona como temporizador de apagado.")

include(CPack)
