# The power backend: chosen here and nowhere else. Each backend's source
# defines makePlatformPowerBackend(); exactly one is compiled.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)

if(WIN32)
  set(ZAX_POWER_BACKEND win32)
  set(ZAX_POWER_SOURCES power/win32/WindowsPowerBackend.cpp)
elseif(UNIX AND NOT APPLE)
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
  set(ZAX_POWER_BACKEND logind)
  set(ZAX_POWER_SOURCES power/logind/LogindPowerBackend.cpp)
else()
  set(ZAX_POWER_BACKEND unsupported)
  set(ZAX_POWER_SOURCES power/unsupported/UnsupportedPowerBackend.cpp)
endif()
message(STATUS "Power backend: ${ZAX_POWER_BACKEND}")

add_library(zax_power STATIC ${ZAX_POWER_SOURCES})
target_include_directories(zax_power PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zax_power PUBLIC zax_build_flags Qt6::Core)
if(ZAX_POWER_BACKEND STREQUAL "logind")
  target_link_libraries(zax_power PUBLIC Qt6::DBus)
elseif(ZAX_POWER_BACKEND STREQUAL "win32")
  target_link_libraries(zax_power PUBLIC powrprof advapi32 user32)
endif()

# Always compiled, so the fallback cannot rot on the platforms that never pick it.
add_library(zax_power_unsupported STATIC power/unsupported/UnsupportedPowerBackend.cpp)
target_include_directories(zax_power_unsupported PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zax_power_unsupported PUBLIC zax_build_flags Qt6::Core)
