// <windows.h> for files that also see the platform's interfaces.
#pragma once

#include <windows.h>
// These Win32 macros would rename the interface's methods of the same names.
#undef MessageBox
#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef StartService
