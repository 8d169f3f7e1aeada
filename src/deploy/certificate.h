// The machine's self-signed certificate for server instances and the web client.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace ferrule {

std::string CertificateScript();
// The thumbprint from the script's output: the first marker line decides.
std::string ThumbprintFromOutput(const std::vector<std::string>& lines);
// Finds or creates the certificate; returns its thumbprint or "".
std::string EnsureCertificate(App& app);

}  // namespace ferrule
