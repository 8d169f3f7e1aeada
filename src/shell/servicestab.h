// The Services tab: the machine's services in the list, with the product's
// servers marked, and the row the user chose.
#pragma once

#include <optional>

#include "shell/app.h"

namespace ferrule {

// Rebuilds the service list from the machine.
void ListServices(App& app);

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
