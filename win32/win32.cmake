# The Win32 runtime and the Windows program (zax.exe): one static executable
# that needs no DLL beside the system's own. Built with MinGW-w64 from Linux
# (cmake/mingw-w64.cmake) or natively.
enable_language(RC)

add_library(zax_power_win32 STATIC power/win32/WindowsPowerBackend.cpp power/win32/ThreadedPowerBackend.cpp)
target_compile_definitions(zax_power_win32 PRIVATE ZAX_WIN32_ONLY)
target_include_directories(zax_power_win32 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zax_power_win32 PUBLIC zax_build_flags powrprof advapi32 user32)

# The pictures and icons, compiled in as they are in assets/; the runtime
# finds each by its file name (PictureIds.inc).
set(ZAX_WIN32_GENERATED ${CMAKE_BINARY_DIR}/win32-generated)
file(GLOB ZAX_WIN32_ASSETS RELATIVE ${PROJECT_SOURCE_DIR}/assets CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/assets/*.jpg ${PROJECT_SOURCE_DIR}/assets/*.gif ${PROJECT_SOURCE_DIR}/assets/*.ico)
list(SORT ZAX_WIN32_ASSETS)
set(ZAX_PICTURES_RC "")
set(ZAX_PICTURE_IDS "")
set(ZAX_PICTURE_ID 200)
foreach(asset IN LISTS ZAX_WIN32_ASSETS)
  if(asset MATCHES "\\.ico$")
    set(kind ICON)
  else()
    set(kind RCDATA)
  endif()
  string(APPEND ZAX_PICTURES_RC "${ZAX_PICTURE_ID} ${kind} \"${PROJECT_SOURCE_DIR}/assets/${asset}\"\n")
  string(APPEND ZAX_PICTURE_IDS "{\"${asset}\", ${ZAX_PICTURE_ID}},\n")
  math(EXPR ZAX_PICTURE_ID "${ZAX_PICTURE_ID} + 1")
endforeach()
file(CONFIGURE OUTPUT ${ZAX_WIN32_GENERATED}/pictures.rc CONTENT "${ZAX_PICTURES_RC}")
file(CONFIGURE OUTPUT ${ZAX_WIN32_GENERATED}/PictureIds.inc CONTENT "${ZAX_PICTURE_IDS}")
configure_file(${PROJECT_SOURCE_DIR}/app/version.rc.in ${ZAX_WIN32_GENERATED}/version.rc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zax.manifest ${ZAX_WIN32_GENERATED}/zax.manifest @ONLY)
file(CONFIGURE OUTPUT ${ZAX_WIN32_GENERATED}/manifest.rc
     CONTENT "1 24 \"${ZAX_WIN32_GENERATED}/zax.manifest\"\n")

add_library(zax_win32 STATIC
  win32/Wide.cpp
  win32/Pictures.cpp
  win32/Tray.cpp
  win32/BeatThread.cpp
  win32/Win32Runtime.cpp
  win32/Win32Controls.cpp
  win32/Win32Events.cpp
  win32/instance/SingleInstance.cpp
)
target_include_directories(zax_win32 PRIVATE ${ZAX_WIN32_GENERATED})
target_compile_definitions(zax_win32 PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_libraries(zax_win32 PUBLIC zax_logic zax_power_win32 comctl32 gdi32 ole32 oleaut32 shell32 uuid)
set_source_files_properties(win32/Pictures.cpp PROPERTIES OBJECT_DEPENDS ${ZAX_WIN32_GENERATED}/PictureIds.inc)

# The program's resources: the pictures, the version record and icon, the
# manifest (common controls 6, per-monitor DPI awareness, no UTF-8 code page).
add_library(zax_win32_resources OBJECT
  ${ZAX_WIN32_GENERATED}/pictures.rc ${ZAX_WIN32_GENERATED}/version.rc ${ZAX_WIN32_GENERATED}/manifest.rc)

add_executable(zax WIN32 app/WinMain.cpp $<TARGET_OBJECTS:zax_win32_resources>)
target_link_libraries(zax PRIVATE zax_win32)

# What is shipped: the program stripped, the installer (NSIS: per user, no
# administrator's rights, Start-menu entry, uninstaller) and a portable zip.
# scripts/build-windows.sh builds them; the tests install and uninstall the
# installer under Wine.
find_program(ZAX_STRIP NAMES ${CMAKE_STRIP} x86_64-w64-mingw32-strip)
find_program(ZAX_MAKENSIS makensis)
find_program(ZAX_ZIP zip)
set(ZAX_SHIPPED_EXE ${CMAKE_BINARY_DIR}/shipped/zax.exe)
add_custom_command(OUTPUT ${ZAX_SHIPPED_EXE}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/shipped
                   COMMAND ${ZAX_STRIP} -o ${ZAX_SHIPPED_EXE} $<TARGET_FILE:zax>
                   DEPENDS zax
                   COMMENT "zax.exe, stripped")
set(ZAX_INSTALLER ${CMAKE_BINARY_DIR}/shipped/zax-setup-${PROJECT_VERSION}.exe)
set(ZAX_PORTABLE ${CMAKE_BINARY_DIR}/shipped/zax-${PROJECT_VERSION}-portable.zip)
if(ZAX_MAKENSIS AND ZAX_ZIP)
  add_custom_command(OUTPUT ${ZAX_INSTALLER}
                     COMMAND ${ZAX_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DEXE=${ZAX_SHIPPED_EXE}
                             -DOUT=${ZAX_INSTALLER} -DICON=${PROJECT_SOURCE_DIR}/assets/app.ico
                             ${PROJECT_SOURCE_DIR}/packaging/windows/zax.nsi
                     DEPENDS ${ZAX_SHIPPED_EXE} ${PROJECT_SOURCE_DIR}/packaging/windows/zax.nsi
                     COMMENT "The installer")
  add_custom_command(OUTPUT ${ZAX_PORTABLE}
                     COMMAND ${CMAKE_COMMAND} -E rm -f ${ZAX_PORTABLE}
                     COMMAND ${ZAX_ZIP} -q -j -X ${ZAX_PORTABLE} ${ZAX_SHIPPED_EXE}
                     DEPENDS ${ZAX_SHIPPED_EXE}
                     COMMENT "The portable zip")
  add_custom_target(zax_shipped ALL DEPENDS ${ZAX_SHIPPED_EXE} ${ZAX_INSTALLER} ${ZAX_PORTABLE})
else()
  message(WARNING "makensis or zip missing (Debian nsis, zip): no installer, no portable zip")
  add_custom_target(zax_shipped ALL DEPENDS ${ZAX_SHIPPED_EXE})
endif()

# The bench's floor for the Windows program (bench/README.md).
add_executable(zax_floor_win32 WIN32 bench/floor/floor_win32.cpp)
target_compile_definitions(zax_floor_win32 PRIVATE UNICODE _UNICODE)
target_link_libraries(zax_floor_win32 PRIVATE zax_build_flags shell32)
