// What the Windows PowerShell of a Windows release offers, as the scripts the
// program composes need to know it. Windows PowerShell comes with Windows, and
// so do the cmdlets of its PKI module: a script written for the newest release
// fails on an older one at the first parameter or cmdlet that release lacks.
#pragma once

#include "platform/platform.h"

namespace ferrule {

// New-SelfSignedCertificate, Test-Certificate, Export-PfxCertificate and
// Import-PfxCertificate come with Windows 8 / Server 2012 (6.2). An unknown
// version (0) counts as a recent one.
inline bool HasPkiCmdlets(const OsVersion& w) { return w.major == 0 || w.major > 6 || (w.major == 6 && w.minor >= 2); }

// New-SelfSignedCertificate takes -NotAfter, -Subject and -KeyExportPolicy
// from Windows 10 / Server 2016 on; the one of Windows 8 and 8.1 (Server 2012
// and 2012 R2) takes -DnsName, -CertStoreLocation and -CloneCert only, and
// makes a certificate valid for one year.
inline bool HasFullSelfSignedCertificate(const OsVersion& w) { return w.major == 0 || w.major >= 10; }

}  // namespace ferrule
