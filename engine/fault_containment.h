// Contains hardware faults raised by engine code: a SIGSEGV, SIGBUS, SIGFPE or SIGILL on the calling thread
// while it runs a contained call ends that call instead of the process. Faults anywhere else go on to the
// handler that was installed before ours (or the default action).
#pragma once

using ContainedBody = void (*)(void* context);

// Runs body(context) with faults contained. Returns true when the body returned, false when a fault ended
// it (nothing in the body unwinds then, so it must hold no resource that needs a destructor). C++
// exceptions thrown by the body leave this call unchanged.
bool call_contained(ContainedBody body, void* context);

// The signal number that ended the latest contained call of the calling thread that a fault ended; 0 before
// the first such fault.
int last_contained_signal();
