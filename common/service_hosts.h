// Every host and origin of the outside services in one place. The defaults
// are placeholders of ours; the environment variable DRAVIK_SERVICES may name
// an INI file whose section "hosts" overrides any of them (one origin per
// key, scheme included; "tongji_visit" alone holds a whole address, path
// included) and whose section "values" overrides the other service settings
// (application ids). Tests and the demo point the program at the simulated
// services this way; sellers never need it.
#pragma once

#include <QString>

// An origin such as "https://api.example.com" (no trailing slash); for
// "tongji_visit" the whole address, path included.
QString ServiceOrigin(const QString& Key);
// A service setting that is not an origin.
QString ServiceValue(const QString& Key);
// Forget what was read, so a changed DRAVIK_SERVICES takes effect (tests).
void ReloadServiceHosts();
