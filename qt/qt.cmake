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

# The pictures are decoded once, at build time: the program's start then loads
# no image plugin and decodes nothing. A small tool reads each JPEG and GIF
# with Qt and writes its pixels. The plain pictures go in uncompressed, so
# that a pixmap uses them where they lie in the program; their twice-as-large
# drawings, for high-DPI screens only, go in compressed.
set(ZAX_PICTURES
  button_wide.jpg button_wide_hover.jpg button_narrow.jpg button_narrow_hover.jpg countdown_button.jpg
  close.jpg close_hover.jpg minimize.jpg minimize_hover.jpg lanvo_banner.jpg main_background.jpg
  countdown_background.jpg logo.gif)
set(ZAX_PICTURE_SOURCES)
set(ZAX_BAKED_PICTURES)
set(ZAX_PICTURE_SETS plain twice)
set(ZAX_PICTURE_RCC_FLAGS --no-compress "")
set(ZAX_PICTURES_plain_QRC "<RCC><qresource prefix=\"/pictures\">\n")
set(ZAX_PICTURES_twice_QRC "${ZAX_PICTURES_plain_QRC}")
foreach(picture IN LISTS ZAX_PICTURES)
  string(REGEX REPLACE "\\.([a-z]+)$" "@2x.\\1" twice ${picture})
  list(APPEND ZAX_PICTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/assets/${picture} ${CMAKE_CURRENT_SOURCE_DIR}/assets/${twice})
  list(APPEND ZAX_BAKED_PICTURES ${CMAKE_CURRENT_BINARY_DIR}/pictures/${picture}.pic
                                 ${CMAKE_CURRENT_BINARY_DIR}/pictures/${twice}.pic)
  string(APPEND ZAX_PICTURES_plain_QRC "<file alias=\"${picture}\">pictures/${picture}.pic</file>\n")
  string(APPEND ZAX_PICTURES_twice_QRC "<file alias=\"${twice}\">pictures/${twice}.pic</file>\n")
endforeach()

add_executable(zax-bake-pictures assets/bake_pictures.cpp)
target_link_libraries(zax-bake-pictures PRIVATE Qt6::Gui zax_build_flags)
add_custom_command(
  OUTPUT ${ZAX_BAKED_PICTURES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/pictures
  # A tool run once at build time: what Qt leaves at its exit is no fault of it.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:zax-bake-pictures> ${CMAKE_CURRENT_BINARY_DIR}/pictures ${ZAX_PICTURE_SOURCES}
  DEPENDS zax-bake-pictures ${ZAX_PICTURE_SOURCES}
  COMMENT "Decoding the pictures"
  VERBATIM)
foreach(kind flags IN ZIP_LISTS ZAX_PICTURE_SETS ZAX_PICTURE_RCC_FLAGS)
  string(APPEND ZAX_PICTURES_${kind}_QRC "</qresource></RCC>\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/pictures_${kind}.qrc.in "${ZAX_PICTURES_${kind}_QRC}")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/pictures_${kind}.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/pictures_${kind}.qrc
                 COPYONLY)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/qrc_pictures_${kind}.cpp
    COMMAND Qt6::rcc --name pictures_${kind} ${flags}
            --output ${CMAKE_CURRENT_BINARY_DIR}/qrc_pictures_${kind}.cpp ${CMAKE_CURRENT_BINARY_DIR}/pictures_${kind}.qrc
    DEPENDS ${ZAX_BAKED_PICTURES} ${CMAKE_CURRENT_BINARY_DIR}/pictures_${kind}.qrc
    COMMAND_EXPAND_LISTS
    VERBATIM)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/qrc_pictures_${kind}.cpp PROPERTIES SKIP_AUTOGEN ON)
endforeach()

add_library(zax_qt STATIC
  qt/QtRuntime.cpp
  qt/QtEvents.cpp
  qt/QtInspect.cpp
  qt/BeatTimer.cpp
  qt/RestTimer.cpp
  qt/StartUp.cpp
  qt/Fonts.cpp
  qt/LocalZone.cpp
  qt/FormBuilder.cpp
  qt/widgets/Style.cpp
  qt/widgets/FormWindow.cpp
  qt/widgets/ScreenPlace.cpp
  qt/widgets/MessageBox.cpp
  qt/widgets/EditBox.cpp
  qt/widgets/RadioButton.cpp
  qt/widgets/PictureButton.cpp
  qt/widgets/CaptionLabel.cpp
  qt/widgets/Canvas.cpp
  qt/QtTray.cpp
  qt/KeptIcon.cpp
  qt/QtPlatform.cpp
  qt/SignalExit.cpp
  qt/GbkCodec.cpp
  assets/assets.qrc
  ${CMAKE_CURRENT_BINARY_DIR}/qrc_pictures_plain.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/qrc_pictures_twice.cpp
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
