// Libraries come from System32 only. The elevated program runs from a copy in
// the user's temp folder, where any program of the user can put a DLL: a
// library found there by its bare name would run with administrative rights.
#pragma once

#include <windows.h>

namespace ferrule::win32 {

// Limits the search of every later load in this process, ours and those the
// system's own libraries make, to System32. Called first thing, before
// anything is loaded by name. The executable itself imports only libraries
// that never come from the program's folder: Known DLLs, and comctl32, which
// the manifest binds to its side-by-side assembly.
void LimitDllSearchToSystem32();

// A library of Windows, from System32 only; nullptr when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace ferrule::win32
