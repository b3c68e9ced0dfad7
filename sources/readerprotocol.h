#pragma once

#include <atomic>

class QStandardItemModel;

// The reader side of the hand-over to the GUI thread. The model is pushed to
// the GUI thread first, so that it outlives the reader's thread.
void prepareModelForHandOver(QStandardItemModel *model);
// Keeps the reader thread's events flowing until the GUI thread has taken the model.
void waitForHandOver(const std::atomic<bool> &done);

// Vertical header labels "1", "2", ... for every row. Unlike
// setVerticalHeaderLabels this stays linear for large tables.
void setRowNumbers(QStandardItemModel *model);
