#pragma once

// Tests step into work under way through its fault hooks: a fault thrown at
// one point, or an action run there while the work waits.

#include "store/faulthook.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <stdexcept>

// While it lives, the fault hook `hook` of the code under test throws at the
// point named `point`, on whichever thread reaches it.
class InjectedFault
{
public:
    InjectedFault(FaultHook &faultHook, const char *point) : hook(faultHook)
    {
        failing() = point;
        hook = &fail;
    }
    ~InjectedFault() { hook = nullptr; }
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;

private:
    static QByteArray &failing()
    {
        static QByteArray point;
        return point;
    }
    static void fail(const char *point)
    {
        if (failing() == point)
            throw std::runtime_error("injected fault");
    }

    FaultHook &hook;
};

// While it lives, `action` runs where the code under test reaches the point
// `point` of the hook `hook`, the `nth` time it does (counting from 1), on
// the thread that reaches it; the code goes on once `action` returns. For
// holding a load at a point while a test does something else.
class ActionAtHookPoint
{
public:
    ActionAtHookPoint(FaultHook &hook, const char *point, std::function<void()> action, int nth = 1)
        : hook(hook)
    {
        State &held = state();
        held.point = point;
        held.action = std::move(action);
        held.nth = nth;
        held.reached = 0;
        hook = &reach;
    }
    ~ActionAtHookPoint()
    {
        hook = nullptr;
        state().point.clear();
        state().action = nullptr;
    }
    ActionAtHookPoint(const ActionAtHookPoint &) = delete;
    ActionAtHookPoint &operator=(const ActionAtHookPoint &) = delete;

private:
    struct State
    {
        QByteArray point;
        std::function<void()> action;
        int nth = 0;
        std::atomic<int> reached{0};
    };
    static State &state()
    {
        static State held;
        return held;
    }
    static void reach(const char *point)
    {
        if (state().point != point)
            return;
        if (++state().reached == state().nth && state().action)
            state().action();
    }

    FaultHook &hook;
};
