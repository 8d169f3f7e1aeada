// What the stub asks of the Windows it runs on: names, environment, the
// service control manager and files.
#pragma once

#include <optional>
#include <string>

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

// Raw bytes to standard output / standard error.
void WriteStdout(const std::string& bytes);
void WriteStderr(const std::string& bytes);

}  // namespace sim
