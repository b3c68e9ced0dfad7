#pragma once

#include <atomic>

// Test-only: where a test steps into work under way. The code names the
// points it reaches; when a test has set a function, it is called at each of
// them, on the thread that reaches it. The test makes it throw to see the
// work fail there, or does something else there while the work waits. The
// application never sets one.
class FaultHook
{
public:
    using Function = void (*)(const char *point);

    constexpr FaultHook() = default;
    FaultHook(const FaultHook &) = delete;
    FaultHook &operator=(const FaultHook &) = delete;

    // Sets the function; nullptr takes it away.
    FaultHook &operator=(Function set)
    {
        function.store(set);
        return *this;
    }

    void reach(const char *point) const
    {
        if (const Function set = function.load())
            set(point);
    }

private:
    std::atomic<Function> function{nullptr};
};
