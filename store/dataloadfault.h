#pragma once

#include <atomic>

// Test-only: when set, called where an internal table's load runs away from
// the calling thread: "build" in each batch of rows built on the thread pool,
// "append" where a built batch joins the model. A test makes it throw to see
// such a load fail. The application never sets it.
using DataLoadFaultHook = void (*)(const char *point);
extern std::atomic<DataLoadFaultHook> dataLoadFaultHook;

inline void dataLoadFaultPoint(const char *point)
{
    if (const DataLoadFaultHook hook = dataLoadFaultHook.load())
        hook(point);
}
