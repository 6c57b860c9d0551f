// Linked into a copy of brindlemox-cli in place of platform::stateFolder() (ld --wrap, by its
// mangled name with the C++11 string ABI tag, as its result holds a std::string): throws
// what BRINDLEMOX_TEST_THROW names (bad_alloc, runtime_error, int), so that a test sees what an
// error that nothing else catches does to the program. Not part of the real program.

#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

extern "C" std::filesystem::path __real__ZN8platform11stateFolderB5cxx11Ev();

extern "C" std::filesystem::path __wrap__ZN8platform11stateFolderB5cxx11Ev()
{
    const char* throwing = std::getenv("BRINDLEMOX_TEST_THROW");
    const std::string what = throwing ? throwing : "";
    if (what == "bad_alloc") {
        throw std::bad_alloc();
    }
    if (what == "runtime_error") {
        throw std::runtime_error("a test's own error");
    }
    if (what == "int") {
        throw 42;
    }
    return __real__ZN8platform11stateFolderB5cxx11Ev();
}
