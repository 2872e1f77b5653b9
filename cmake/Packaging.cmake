# The Debian packages: `cpack -G DEB` in a configured and built folder makes
# lumora_<version>_<arch>.deb with
#   /opt/lumora/                 the program directory (what `cmake --install` puts there,
#                                without the reference server and the developer tools)
#   /opt/lumora/package-managed  the marker: the package manager owns this copy
#   /usr/bin/lumora              a link to /opt/lumora/lumora
#   /usr/share/applications/lumora.desktop, /usr/share/metainfo/<id>.metainfo.xml
#   /usr/share/icons/hicolor/... the application icon
#   /usr/share/doc/lumora/       copyright and changelog
# and lumora-server_<version>_<arch>.deb with
#   /usr/bin/lumora-server, /lib/systemd/system/lumora-server.service (disabled
#   until enabled), the system user lumora-server, its data in /var/lib/lumora-server
#   (purge removes both).
# Dependencies come from dpkg-shlibdeps. The files outside the program
# directory belong to the components "system" and "server", which a plain
# `cmake --install` leaves alone, so installing into dist/ never writes below
# /usr; "devtools" (kit-gallery, lumora-server in dist/) is in no package.
set(LUMORA_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${LUMORA_PACKAGING_DIR})
set(lumora_packaging_source ${CMAKE_CURRENT_LIST_DIR}/packaging)

# The marker of a package-managed copy: no self-update, no writes in /opt.
file(WRITE ${LUMORA_PACKAGING_DIR}/package-managed "Installed by the Debian package lumora: updated by the package manager.\n")
install(FILES ${LUMORA_PACKAGING_DIR}/package-managed DESTINATION /opt/lumora COMPONENT system EXCLUDE_FROM_ALL)

# The reference server's package.
install(FILES ${CMAKE_SOURCE_DIR}/server/deploy/lumora-server.service DESTINATION /lib/systemd/system
        COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${lumora_packaging_source}/copyright DESTINATION /usr/share/doc/lumora-server
        COMPONENT server EXCLUDE_FROM_ALL)

# /usr/bin/lumora -> /opt/lumora/lumora
file(CREATE_LINK /opt/lumora/lumora ${LUMORA_PACKAGING_DIR}/lumora SYMBOLIC)
install(FILES ${LUMORA_PACKAGING_DIR}/lumora DESTINATION /usr/bin COMPONENT system EXCLUDE_FROM_ALL)

install(FILES ${CMAKE_SOURCE_DIR}/launcher/desktop/lumora.desktop
        DESTINATION /usr/share/applications COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/launcher/desktop/io.github.lumora.wallpaper.metainfo.xml
        DESTINATION /usr/share/metainfo COMPONENT system EXCLUDE_FROM_ALL)
if(DEFINED LUMORA_ART_DIR)
  install(DIRECTORY ${LUMORA_ART_DIR}/icons/hicolor DESTINATION /usr/share/icons COMPONENT system EXCLUDE_FROM_ALL)
endif()

# Debian wants the copyright and a compressed changelog in the doc folder.
set(lumora_changelog ${LUMORA_PACKAGING_DIR}/changelog.gz)
add_custom_command(OUTPUT ${lumora_changelog}
  COMMAND gzip -9n -c ${lumora_packaging_source}/changelog > ${lumora_changelog}
  DEPENDS ${lumora_packaging_source}/changelog
  VERBATIM)
add_custom_target(lumora_package_docs ALL DEPENDS ${lumora_changelog})
install(FILES ${lumora_packaging_source}/copyright ${lumora_changelog}
        DESTINATION /usr/share/doc/lumora COMPONENT system EXCLUDE_FROM_ALL)
# The program directory sits in /opt on purpose (one folder, RPATH $ORIGIN).
install(FILES ${lumora_packaging_source}/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME lumora COMPONENT system EXCLUDE_FROM_ALL)

# cpack packages the build as it is: build first (as CI and scripts/run.sh do).
# Without this, cpack's "preinstall" step would build every target, tests included.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumora")
set(CPACK_PACKAGE_CONTACT "Lumora maintainers <maintainers@lumora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop wallpaper browser and changer")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumora browses an online wallpaper catalogue by category, colour and keyword,
previews pictures, sets them as the desktop wallpaper, keeps favourites and
local pictures and changes the wallpaper at an interval. A desktop pendant
gives a new wallpaper with one pull.")
set(CPACK_DEBIAN_PRODUCT_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/lumora)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified system server)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_UNSPECIFIED_GROUP product)
set(CPACK_COMPONENT_SYSTEM_GROUP product)
set(CPACK_COMPONENT_SERVER_GROUP server)
set(CPACK_DEBIAN_PRODUCT_PACKAGE_NAME lumora)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME lumora-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# (cpack puts the common summary line above each package's description.)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "This package holds the reference server of the Lumora wallpaper suite:
the catalogue, update, statistics and ad services Lumora talks to, with
generated sample content, as a systemd service (lumora-server.service, not
enabled by default) that runs as its own user with its data in
/var/lib/lumora-server.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${lumora_packaging_source}/server/postinst ${lumora_packaging_source}/server/prerm
    ${lumora_packaging_source}/server/postrm)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs the product starts by name; the fonts its layouts ask for.
set(CPACK_DEBIAN_PRODUCT_PACKAGE_DEPENDS "xdg-utils, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries in /opt/lumora are the product's own; dpkg-shlibdeps looks for them there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /opt/lumora)
include(CPack)

# cpack's own test: build the package into a scratch folder and check it.
if(LUMORA_BUILD_TESTS)
  add_test(NAME launcher_debian_package
           COMMAND bash ${CMAKE_SOURCE_DIR}/launcher/desktop/tests/check_package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(launcher_debian_package PROPERTIES TIMEOUT 900 LABELS "package;slow"
                       FIXTURES_SETUP lumora_debs)
  # The package installed with apt-get and used by an ordinary user (root only; it purges what it installed).
  add_test(NAME launcher_debian_install
           COMMAND bash ${CMAKE_SOURCE_DIR}/launcher/desktop/tests/deb_e2e_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(launcher_debian_install PROPERTIES TIMEOUT 600 LABELS "package;slow;x11"
                       FIXTURES_REQUIRED lumora_debs RESOURCE_LOCK "kit_screen;system_packages")
endif()
