find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets DBus)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The Qt side: the real runtime, the power backends and the pictures.
set(ZAX_QT_SOURCES
  ui_runtime/QtRuntime.cpp
  ui_runtime/QtWidgets.cpp
  ui_runtime/QtTray.cpp
  ui_runtime/QtPlatform.cpp
  ui_runtime/GbkCodec.cpp
  power/PlatformPowerBackend.cpp
  assets/assets.qrc
)
if(WIN32)
  list(APPEND ZAX_QT_SOURCES power/WindowsPowerBackend.cpp)
else()
  list(APPEND ZAX_QT_SOURCES power/LogindPowerBackend.cpp)
endif()

add_library(zax_qt STATIC ${ZAX_QT_SOURCES})
target_link_libraries(zax_qt PUBLIC zax_logic Qt6::Widgets Qt6::DBus)
if(WIN32)
  target_link_libraries(zax_qt PUBLIC powrprof advapi32 user32)
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_executable(zax WIN32 app/main.cpp)
if(WIN32)
  target_sources(zax PRIVATE app/version.rc)
endif()
target_link_libraries(zax PRIVATE zax_qt)
set_target_properties(zax PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
