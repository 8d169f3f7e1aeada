// The machine's services as the Services tab lists them, with the product's
// servers marked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sysaccess/host.h"

namespace ferrule {

constexpr std::uint32_t kProductServerColour = 0xFFFF00;  // yellow: red 255, green 255, blue 0

// One row of the Services tab.
struct ServiceRow {
  std::string displayName;
  std::string state;  // "running", "stopped", ... as the list shows it
  std::string serviceName;
  std::string program;
  std::string dependencies;  // each followed by a line feed; the list does not show them
};

// Reads one service's row; listed tells whether the list shows it.
ServiceRow ReadServiceRow(Host& host, const std::string& serviceName, int state, bool* listed);

// Display name, state, service name, program path and dependencies, each
// followed by a line feed: the text the list is sorted by.
std::string ServiceRowText(const ServiceRow& row);

// The service runs a product server program.
bool IsProductServer(const ServiceRow& row);

// The rows the list shows, in its order; nothing when the service manager
// cannot be read or lists no service at all.
std::optional<std::vector<ServiceRow>> ReadServiceRows(Host& host);

// The rows of the product's server services, in the list's order, disabled
// ones too (the list hides them, but their instances and settings are
// there); nothing when the service manager cannot be read or lists no
// service at all.
std::optional<std::vector<ServiceRow>> ReadProductServerRows(Host& host);

}  // namespace ferrule
