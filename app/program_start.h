// What the program's modules set up before anything else runs: the program
// entry calls it first, before the application object and the main window.
#pragma once

// Makes every helper of the common library usable: HttpGetText's mode 3
// loads through the windowless loader of the web layer.
void InitializeModules();
