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
    "qt6-qpa-plugins, qt6-wayland, libsndfile1, libasound2, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins")
# CPack puts the summary first and indents the rest as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zumbeta muestra la hora en una ventana pequeña y, a la hora elegida, hace sonar
una de trece melodías o un archivo de sonido, una vez o cada cinco segundos
hasta que se la atienda. Puede además abrir un programa, mostrar un
recordatorio o apagar la computadora. Se oculta en el área de notificación,
donde su icono parpadea mientras la alarma no se atiende.

Iniciado con un número de minutos funciona como temporizador de apagado.")

include(CPack)
