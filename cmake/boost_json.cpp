// Boost.JSON compiled once into the Windows build (Debian ships no mingw-w64 library).
#include <boost/json/src.hpp>
