#pragma once

// Best-effort priorities for smooth playback, as nice values: the process
// runs higher while a file plays. Without the privilege to raise them the
// calls change nothing and say nothing.

// Every thread of the process 10 steps above the nice value it started with.
void RaiseProcessPriority();

// Every thread of the process back to the nice value it started with.
void RestoreProcessPriority();

// The calling thread back to the nice value the process started with.
void RestoreThreadPriority();
