// The machine's self-signed certificate for server instances and the web client.
#pragma once

#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

std::string CertificateScript();
// The thumbprint from the script's output: the first marker line decides.
std::string ThumbprintFromOutput(const std::vector<std::string>& lines);
// Finds or creates the certificate (its PFX file protected by the password
// while it is exported and imported); returns its thumbprint or "".
std::string EnsureCertificate(Host& host, const std::string& pfxExportPassword);

}  // namespace ferrule
