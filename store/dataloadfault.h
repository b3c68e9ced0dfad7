#pragma once

#include <atomic>

// Test-only: when set, called at these points of a load, on the thread that
// reaches them: "batch" in each batch of rows built on the thread pool and
// "append" where a built batch joins the model (every load); "build" in each
// batch of an internal table's rows and "pause" between two batches of them,
// on the loading thread; "csv" and "excel" on a reader's thread while its
// batches are under way. A test makes it throw to see such a load fail, or
// does something else there while the load waits. The application never sets it.
using DataLoadFaultHook = void (*)(const char *point);
extern std::atomic<DataLoadFaultHook> dataLoadFaultHook;

inline void dataLoadFaultPoint(const char *point)
{
    if (const DataLoadFaultHook hook = dataLoadFaultHook.load())
        hook(point);
}
