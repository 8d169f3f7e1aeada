// The Services tab: the machine's services, with the product's servers marked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace ferrule {

constexpr std::uint32_t kProductServerColour = 0xFFFF00;  // yellow: red 255, green 255, blue 0

// Reads one service's row; listed tells whether the list shows it.
ServiceRow ReadServiceRow(App& app, const std::string& serviceName, int state, bool* listed);

// Display name, state, service name, program path and dependencies, each
// followed by a line feed: the text the list is sorted by.
std::string ServiceRowText(const ServiceRow& row);

// The service runs a product server program.
bool IsProductServer(const ServiceRow& row);

// Rebuilds the service list; returns the rows of the product servers.
std::vector<ServiceRow> ListServices(App& app);

// Forgets the selected row and disables "Start/Stop Service" and
// "Deinstall service": they act only on a row that is selected now.
void ForgetSelectedService(App& app);
// The remembered row (its four columns) when it is still the one selected
// in the list; otherwise forgets it and gives none.
std::optional<ServiceRow> SelectedServiceRow(App& app);

void OnServiceSelected(App& app);
void OnRefreshServices(App& app);
void OnTabChanged(App& app);

}  // namespace ferrule
