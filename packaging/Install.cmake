# Installs the program as a desktop application (the program, its desktop entry, its icon in the
# hicolor theme, its AppStream metainfo) and lets CPack pack the same tree as a Debian package.
include(GNUInstallDirs)

# The program links only system libraries, so the installed copy searches no folder of its own.
set_target_properties(irka PROPERTIES INSTALL_RPATH "")
install(TARGETS irka RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/irka.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.example.irka.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The 32x32 picture is the window's own icon; the larger ones are renderings of the same picture.
set(irka_icon_32 ${PROJECT_SOURCE_DIR}/resources/irka.png)
foreach(size 64 128 256)
    set(irka_icon_${size} ${PROJECT_SOURCE_DIR}/resources/irka-${size}.png)
endforeach()
foreach(size 32 64 128 256)
    install(FILES ${irka_icon_${size}}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME irka.png)
endforeach()

set(IRKA_PACKAGE_MAINTAINER "Irka maintainers <maintainers@users.noreply.c-seed-292eb5b1.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME irka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Egyszerű szövegszerkesztő Windows-1250 fájlokhoz")
set(CPACK_PACKAGE_DESCRIPTION
    "Kis szövegszerkesztő Windows-1250 kódolású szövegfájlokhoz, magyar felülettel.")
set(CPACK_PACKAGE_CONTACT ${IRKA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the Qt and C++ libraries; the rest is what the program needs at run time
# besides them: Qt's Hungarian texts and the face that stands in for the window's font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
