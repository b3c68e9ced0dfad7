#pragma once

#include <QString>

class QApplication;
class QTranslator;

// Loads the translation for the system locale from the resources and installs it.
// Returns the translator (owned by the caller) or nullptr when none was loaded.
QTranslator *installTranslation();
// Loads Qt's own translation (standard buttons, file and input dialogs) for the
// language of the application's translation from `directory` and installs it.
// Returns the translator (owned by the caller) or nullptr when Qt has none there.
QTranslator *installQtTranslation(const QTranslator &application, const QString &directory);
// The per-user lock file: one instance per user, and one user never blocks another.
// Empty when there is no safe place for it; `problem` then says why.
QString instanceLockPath(QString *problem = nullptr);
// Translation, single-instance lock, main window and its start-up sequence, event loop.
int runApplication(QApplication &app);
