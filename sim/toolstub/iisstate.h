// The simulated machine's IIS, kept in C:\ferrule-sim\iis.txt, one record a
// line, fields separated by " | ":
//
//   site | NAME | ID | Started or Stopped | BINDING,BINDING   (protocol/ip:port:host)
//   app | SITE/PATH | APPLICATION POOL | PHYSICAL PATH
//   vdir | SITE/PATH | PHYSICAL PATH                           (below an application)
//   web | WEB INSTANCE | SERVER INSTANCE | IIS FOLDER          (New-NAVWebServerInstance)
//   webkey | WEB INSTANCE/KEY | VALUE                         (its configuration)
//   sslcert | HOST:PORT | THUMBPRINT | STORE                   (netsh http sslcert)
//
// A machine without the file has IIS as installed: the Default Web Site,
// started, with its root application in C:\inetpub\wwwroot.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct IisRecord {
  std::vector<std::string> fields;  // the kind first
  const std::string& kind() const { return fields[0]; }
  const std::string& key() const { return fields[1]; }
};

class IisState {
 public:
  static IisState Load();
  bool Save() const;

  // The record of that kind and key (compared without regard to case); nullptr when none.
  IisRecord* Find(const std::string& kind, const std::string& key);
  std::vector<IisRecord*> All(const std::string& kind);
  // Adds or replaces the record of that kind and key.
  void Put(const std::vector<std::string>& fields);
  bool Remove(const std::string& kind, const std::string& key);

 private:
  std::vector<IisRecord> records_;
};

std::string IisRoot();  // C:\inetpub\wwwroot

}  // namespace sim
