#include "program_start.h"

#include "uiless_loader.h"

void InitializeModules() {
    // The common library cannot reach the web layer by itself; without this
    // mode 3 of HttpGetText raises.
    InstallUILessForHttpGetText();
}
