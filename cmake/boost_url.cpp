// Boost.URL compiled once into the Windows build (Debian ships no mingw-w64 library).
#include <boost/url/src.hpp>
