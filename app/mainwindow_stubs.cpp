// Placeholders for window behaviour that is not built yet. Each one moves to
// the file of its area (app/mainwindow_<area>.cpp) when that area is built.
#include "app/mainwindow.h"

#include <QEvent>
