#pragma once
// What every fuzz target shares: one Qt application per process (fonts and pictures need
// it; the smoke test runs several targets in one process), and the leak report of
// fontconfig's process-long caches silenced.
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

namespace glint::fuzz {

inline void ensureGuiApp()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "glint_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

} // namespace glint::fuzz

// fontconfig keeps its caches for the life of the process; at exit LeakSanitizer would
// report them as a leak of ours and end a clean run with a "crash".
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
