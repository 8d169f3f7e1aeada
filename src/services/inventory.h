// The Services tab: the machine's services, with the product's servers marked.
#pragma once

#include <string>

#include "shell/app.h"

namespace ferrule {

constexpr std::uint32_t kProductServerColour = 0xFFFF00;  // yellow: red 255, green 255, blue 0

// The row text of one service: display name, state, service name, program
// path and dependencies, each followed by a line feed.
std::string ServiceRowText(App& app, const std::string& serviceName, int state, bool* listed);

// Rebuilds the service list; returns every product server row followed by "|".
std::string ListServices(App& app);

// Forgets the selected row and disables "Start/Stop Service" and
// "Deinstall service": they act only on a row that is selected now.
void ForgetSelectedService(App& app);
// The remembered row (first four columns, each followed by "|") when it is
// still the one selected in the list; otherwise forgets it and gives "".
std::string SelectedServiceRow(App& app);

void OnServiceSelected(App& app);
void OnRefreshServices(App& app);
void OnTabChanged(App& app);

}  // namespace ferrule
