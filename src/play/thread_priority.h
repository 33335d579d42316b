#pragma once

// Best-effort priorities for smooth playback, as nice values: the decoding
// thread runs higher while a file plays; the window and every other thread
// keep theirs. Without the privilege to raise them the calls change nothing
// and say nothing.

// The calling thread 10 steps above the nice value the process started with.
void RaiseThreadPriority();

// The calling thread back to the nice value the process started with.
void RestoreThreadPriority();
