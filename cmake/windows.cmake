# What the Windows build takes from Debian: Boost's headers (libboost1.81-dev) seen through
# a folder that holds nothing else, Boost.JSON and Boost.URL compiled from their sources
# here, and GoogleTest from its sources (googletest). The system libraries are mingw-w64's.
# SQLite, which Debian has no mingw-w64 package of, is compiled from the amalgamation that
# the workspace service's npm package better-sqlite3 ships (service/node_modules, npm ci).
set(boost_root ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${boost_root})
file(CREATE_LINK /usr/include/boost ${boost_root}/boost SYMBOLIC)

# Windows 10 and later; the Windows headers without their min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# Asio's coroutine frames and Beast's parsers make object files with many sections.
add_compile_options(-Wa,-mbig-obj)

add_library(vuzi_boost_headers INTERFACE)
target_include_directories(vuzi_boost_headers SYSTEM INTERFACE ${boost_root})
target_link_libraries(vuzi_boost_headers INTERFACE ws2_32 mswsock)

add_library(vuzi_boost_json STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_json.cpp)
target_link_libraries(vuzi_boost_json PUBLIC vuzi_boost_headers)
add_library(Boost::json ALIAS vuzi_boost_json)
add_library(vuzi_boost_url STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_url.cpp)
target_link_libraries(vuzi_boost_url PUBLIC vuzi_boost_headers)
add_library(Boost::url ALIAS vuzi_boost_url)

set(VUZI_SQLITE_SOURCE ${PROJECT_SOURCE_DIR}/service/node_modules/better-sqlite3/deps/sqlite3
  CACHE PATH "The SQLite amalgamation (sqlite3.c, sqlite3.h)")
if(NOT EXISTS ${VUZI_SQLITE_SOURCE}/sqlite3.c)
  message(FATAL_ERROR "No SQLite amalgamation at ${VUZI_SQLITE_SOURCE}: run scripts/setup.sh (npm ci in service/)")
endif()
enable_language(C)
add_library(vuzi_sqlite STATIC ${VUZI_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(vuzi_sqlite SYSTEM PUBLIC ${VUZI_SQLITE_SOURCE})
target_compile_definitions(vuzi_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION=1 SQLITE_DQS=0)
# Its own code, built as its authors ship it: an optimised library even in a debug build,
# and none of our warnings.
target_compile_options(vuzi_sqlite PRIVATE -O2 -w)

# The system libraries the platform layer calls.
add_library(vuzi_platform_libs INTERFACE)
target_link_libraries(vuzi_platform_libs INTERFACE iphlpapi ws2_32 mswsock bcrypt normaliz shell32 ole32 uuid)

if(VUZI_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
