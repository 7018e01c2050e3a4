# The Qt platform: the real runtime, its widgets and tray, the GBK codec and
# the pictures; and the program itself.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets DBus)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# Qt's own strings (message box buttons, the fields' context menu) in
# Chinese whatever the system's language: Qt's catalogue, compiled in.
get_target_property(ZAX_QMAKE Qt6::qmake IMPORTED_LOCATION)
execute_process(COMMAND ${ZAX_QMAKE} -query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE ZAX_QT_TRANSLATIONS OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(ZAX_QTBASE_ZH_CN qtbase_zh_CN.qm HINTS ${ZAX_QT_TRANSLATIONS} /usr/share/qt6/translations NO_DEFAULT_PATH)
if(NOT ZAX_QTBASE_ZH_CN)
  message(FATAL_ERROR "Qt's Chinese catalogue qtbase_zh_CN.qm is missing (Debian: qt6-translations-l10n)")
endif()
configure_file(${ZAX_QTBASE_ZH_CN} ${CMAKE_CURRENT_BINARY_DIR}/translations/qtbase_zh_CN.qm COPYONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/translations.qrc
     "<RCC><qresource prefix=\"/translations\"><file alias=\"qtbase_zh_CN.qm\">translations/qtbase_zh_CN.qm</file></qresource></RCC>\n")

add_library(zax_qt STATIC
  qt/QtRuntime.cpp
  qt/LocalZone.cpp
  qt/FormBuilder.cpp
  qt/widgets/Style.cpp
  qt/widgets/FormWindow.cpp
  qt/widgets/EditBox.cpp
  qt/widgets/RadioButton.cpp
  qt/widgets/PictureButton.cpp
  qt/widgets/CaptionLabel.cpp
  qt/widgets/Canvas.cpp
  qt/QtTray.cpp
  qt/QtPlatform.cpp
  qt/GbkCodec.cpp
  assets/assets.qrc
  ${CMAKE_CURRENT_BINARY_DIR}/translations.qrc
)
target_link_libraries(zax_qt PUBLIC zax_logic zax_power Qt6::Widgets Qt6::DBus)

# Where Qt finds fonts through fontconfig, the program has it read its
# configuration on another thread at start.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(ZAX_FONTCONFIG QUIET IMPORTED_TARGET fontconfig)
endif()
if(ZAX_FONTCONFIG_FOUND)
  target_link_libraries(zax_qt PRIVATE PkgConfig::ZAX_FONTCONFIG)
  target_compile_definitions(zax_qt PRIVATE ZAX_HAVE_FONTCONFIG)
endif()

# One instance per session: POSIX sockets where there are, so no further
# library loads on the way to the first window; Qt's local sockets elsewhere.
if(UNIX)
  target_sources(zax_qt PRIVATE qt/instance/SingleInstancePosix.cpp)
else()
  find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
  target_sources(zax_qt PRIVATE qt/instance/SingleInstanceLocal.cpp)
  target_link_libraries(zax_qt PUBLIC Qt6::Network)
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_executable(zax WIN32 app/main.cpp)
if(WIN32)
  # The version record, generated from project(VERSION).
  configure_file(app/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
  target_sources(zax PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
endif()
target_link_libraries(zax PRIVATE zax_qt)
target_compile_definitions(zax PRIVATE ZAX_APP_ID="${ZAX_APP_ID}")
set_target_properties(zax PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
