#pragma once

#include "store/faulthook.h"

// The points of a load: "batch" in each batch of rows built on the thread
// pool and "append" where a built batch joins the model (every load);
// "build" in each batch of an internal table's rows and "pause" between two
// batches of them, on the loading thread; "csv" and "excel" on a reader's
// thread while its batches are under way.
extern FaultHook dataLoadFaultHook;
