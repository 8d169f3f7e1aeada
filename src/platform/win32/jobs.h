// Every started program runs in a job of its own, so that ending it ends
// everything it started too, and so that, unless it must finish whatever
// happens to us, nothing we started outlives us.
#pragma once

#include <windows.h>

#include "platform/win32/handles.h"

namespace ferrule::win32 {

// A new job; when its programs end with us, one that ends them as the last
// handle to it is closed: ours, when the program's object goes or when our
// process dies. Empty when no job can be made.
OwnedHandle CreateJob(bool endsWithUs);

// Puts the process into the job and hands the job back, or an empty owner
// when it cannot be put there (before Windows 8 a program that already runs
// in a job cannot be put into another): the program runs on all the same.
OwnedHandle PutInJob(OwnedHandle job, HANDLE process);

// Ends the program and, through its job, everything it started, and waits a
// bounded time for the program to have ended. Without a job only the
// program itself can be ended.
void EndProgram(HANDLE job, HANDLE process);

}  // namespace ferrule::win32
