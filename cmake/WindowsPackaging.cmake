# The Windows packages: `cpack` in a Windows build folder writes the portable archive
# zumbeta-<version>-win64.zip, one folder holding the program, the Qt and compiler run-time
# libraries it loads and Qt's windows platform and style plugins, which Qt finds beside the
# program without a qt.conf; and, where NSIS's makensis is found, the installer
# zumbeta-<version>-setup.exe of the same files, with a Start-menu entry and an uninstaller.
install(TARGETS zumbeta RUNTIME DESTINATION .)
foreach(module Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}")
        message(FATAL_ERROR "The compiler does not know its run-time library ${runtime}")
    endif()
    install(FILES ${runtime_path} DESTINATION .)
endforeach()

# The libraries come with their symbols; the archive does without them.
install(CODE "
    file(GLOB_RECURSE libraries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(library IN LISTS libraries)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${library}\")
    endforeach()")

set(CPACK_GENERATOR ZIP)
find_program(ZUMBETA_MAKENSIS makensis)
if(ZUMBETA_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
endif()
set(CPACK_PACKAGE_NAME zumbeta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZUMBETA_MAKER_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
# Each package's own name and layout are set as it is made.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)

set(CPACK_PACKAGE_INSTALL_DIRECTORY Zumbeta)
set(CPACK_PACKAGE_EXECUTABLES zumbeta Zumbeta)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME Zumbeta)
set(CPACK_NSIS_DISPLAY_NAME Zumbeta)
set(CPACK_NSIS_INSTALLED_ICON_NAME zumbeta.exe)
set(CPACK_NSIS_MUI_ICON ${ZUMBETA_WINDOWS_ICON_FILE})
set(CPACK_NSIS_MUI_UNIICON ${ZUMBETA_WINDOWS_ICON_FILE})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer for the 64-bit program: it writes the 64-bit registry and Program Files
# without redirection, and runs wherever the program runs.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
include(CPack)
