#pragma once

#include <QString>

// The per-user directories, created when missing. appDataDirectory gives a
// message instead of a path when ok comes back false.
QString appDataDirectory(bool &ok);
QString appConfigDirectory();
