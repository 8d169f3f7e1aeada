// What the stub asks of the Windows it runs on: names, environment, the
// service control manager and files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

std::optional<std::string> Env(const char* name);

// The computer's NetBIOS name (what %COMPUTERNAME% holds).
std::string ComputerName();

// The account the caller runs as, as SQL Server names a Windows login:
// DOMAIN\USER in upper case. A machine outside a domain is its own domain.
std::string WindowsLogin();

std::string CurrentFolder();

// Whether the service reports SERVICE_RUNNING now; false when it does not
// exist or cannot be asked.
bool IsServiceRunning(const std::string& serviceName);

std::optional<std::string> ReadBytes(const std::string& path);

// Replaces the file as a whole: a reader sees the old or the new content.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// Appends in one write, so that lines of concurrent callers do not mix.
bool AppendToFile(const std::string& path, const std::string& bytes);

// Files and folders. Paths are Windows paths, UTF-8.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The full path as Windows resolves it (relative paths against the current
// folder, "." and ".." removed); the path itself when it cannot be resolved.
std::string FullPath(const std::string& path);
// Creates the folder and every missing folder above it.
bool CreateFolders(const std::string& path);
// Removes a file, or a folder with everything below it (read-only flags
// cleared first). True when nothing is left.
bool DeleteTree(const std::string& path);
// Copies a file or a folder with its content into the folder destination,
// under its own name, overwriting files that are there; false names the
// first item that failed in failed.
bool CopyInto(const std::string& source, const std::string& destination, std::string& failed);

// The first file of that name in the folder or below it (the folder's own
// files first); "" when there is none.
std::string FindFileBelow(const std::string& folder, const std::string& name);

// The folder of the machine's own state (certificates, mounted images),
// C:\ferrule-sim.
std::string SimFolder();

// The file's path on the Unix side of Wine; empty elsewhere.
std::string UnixPath(const std::string& windowsPath);

// Wine's mount manager: a drive letter for a folder, shown as a CD-ROM
// drive, and taking it away again.
bool DefineCdDrive(char letter, const std::string& folder, std::string& reason);
bool RemoveDrive(char letter);
// The first drive letter from D: on that no drive uses; 0 when none is free.
// The first letter from D: that names no drive, nor one after `after`.
char FreeDriveLetter(char after = 'C');

// A random number of bits, for identifiers.
unsigned long long RandomBits();

// The code pages of the console: what a console program reads its input
// in and writes its output in. A process without a console (started hidden,
// its handles redirected) reads 0 from GetConsoleCP/GetConsoleOutputCP; a
// console program started so gets a console of its own in the OEM code
// page, which is what these give then.
unsigned ConsoleInputCodePage();
unsigned ConsoleOutputCodePage();

// Whether Windows can convert text in that code page.
bool IsKnownCodePage(unsigned codePage);

// The text in that code page, as WideCharToMultiByte makes it: characters the
// code page lacks become their best fit or '?'.
std::string EncodeText(std::string_view utf8, unsigned codePage);

// Text in the console's output code page, as a console program writes it
// into a redirected standard output.
std::string ConsoleText(std::string_view utf8);

// Raw bytes to standard output / standard error.
void WriteStdout(const std::string& bytes);
void WriteStderr(const std::string& bytes);

}  // namespace sim
