#include "fake/fake_ui.h"

#include <algorithm>
#include <cctype>

#include "fake/fake_processes.h"
#include "fake/fake_system.h"

namespace ferrule::testing {

bool FakeUi::Create(const WindowSpec& layout) {
  windowCreated = true;
  windowSpec = layout;
  status[0] = layout.initialStatus;
  for (const ControlSpec& c : layout.controls) {
    FakeControl& fc = controls[c.id];
    fc.layout = c;
    fc.text = (c.kind == ControlKind::DropDownList || c.kind == ControlKind::TabPanel) ? "" : c.caption;
    fc.tooltip = c.tooltip;
    fc.enabled = c.enabled;
    fc.checked = c.checked;
    fc.items = c.items;
    fc.selected = c.selected;
  }
  return true;
}

FakeControl* FakeUi::Find(int id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

void FakeUi::Enable(int id, bool enabled) {
  if (FakeControl* c = Find(id)) c->enabled = enabled;
}
bool FakeUi::IsEnabled(int id) {
  FakeControl* c = Find(id);
  return c && c->enabled;
}
std::string FakeUi::GetText(int id) {
  FakeControl* c = Find(id);
  if (!c) return "";
  if (c->layout.kind == ControlKind::DropDownList)
    return c->selected >= 0 && c->selected < static_cast<int>(c->items.size()) ? c->items[c->selected] : "";
  return c->text;
}
void FakeUi::SetText(int id, const std::string& text) {
  if (FakeControl* c = Find(id)) c->text = text;
}
void FakeUi::SetTooltip(int id, const std::string& text) {
  if (FakeControl* c = Find(id)) c->tooltip = text;
}
bool FakeUi::IsChecked(int id) {
  FakeControl* c = Find(id);
  return c && c->checked;
}
void FakeUi::SetChecked(int id, bool checked) {
  FakeControl* c = Find(id);
  if (!c) return;
  // Options of one group exclude each other.
  if (checked && c->layout.kind == ControlKind::Option)
    for (auto& [other, oc] : controls)
      if (oc.layout.kind == ControlKind::Option) oc.checked = false;
  c->checked = checked;
}
void FakeUi::ClearItems(int id) {
  if (FakeControl* c = Find(id)) {
    c->items.clear();
    c->selected = -1;
  }
}
void FakeUi::AddItem(int id, const std::string& text) {
  if (FakeControl* c = Find(id)) c->items.push_back(text);
}
void FakeUi::InsertItem(int id, int position, const std::string& text) {
  FakeControl* c = Find(id);
  if (!c) return;
  if (position < 0 || position > static_cast<int>(c->items.size())) position = static_cast<int>(c->items.size());
  c->items.insert(c->items.begin() + position, text);
  if (c->selected >= position) ++c->selected;
}
void FakeUi::RemoveItem(int id, int position) {
  FakeControl* c = Find(id);
  if (!c || position < 0 || position >= static_cast<int>(c->items.size())) return;
  c->items.erase(c->items.begin() + position);
  if (c->selected == position) c->selected = -1;
  else if (c->selected > position) --c->selected;
}
int FakeUi::ItemCount(int id) {
  FakeControl* c = Find(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}
std::string FakeUi::ItemText(int id, int position) {
  FakeControl* c = Find(id);
  if (!c || position < 0 || position >= static_cast<int>(c->items.size())) return "";
  return c->items[position];
}
void FakeUi::SetItemText(int id, int position, const std::string& text) {
  FakeControl* c = Find(id);
  if (!c || position < 0 || position >= static_cast<int>(c->items.size())) return;
  c->items[position] = text;
}
int FakeUi::SelectedItem(int id) {
  FakeControl* c = Find(id);
  return c ? c->selected : -1;
}
void FakeUi::SelectItem(int id, int position) {
  FakeControl* c = Find(id);
  if (!c) return;
  c->selected = (position >= 0 && position < static_cast<int>(c->items.size())) ? position : -1;
  if (c->layout.kind == ControlKind::EditableCombo && c->selected >= 0) c->text = c->items[c->selected];
}
void FakeUi::ClearRows(int id) {
  if (FakeControl* c = Find(id)) {
    c->rows.clear();
    c->rowColours.clear();
    c->selected = -1;
  }
}
void FakeUi::InsertRow(int id, int position, const std::vector<std::string>& cells, std::uint32_t colour) {
  FakeControl* c = Find(id);
  if (!c) return;
  if (position < 0 || position > static_cast<int>(c->rows.size())) position = static_cast<int>(c->rows.size());
  c->rows.insert(c->rows.begin() + position, cells);
  c->rowColours.insert(c->rowColours.begin() + position, colour);
}
int FakeUi::RowCount(int id) {
  FakeControl* c = Find(id);
  return c ? static_cast<int>(c->rows.size()) : 0;
}
std::string FakeUi::RowCell(int id, int row, int column) {
  FakeControl* c = Find(id);
  if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return "";
  const auto& cells = c->rows[row];
  return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column] : "";
}
int FakeUi::SelectedRow(int id) {
  FakeControl* c = Find(id);
  return c && c->layout.kind == ControlKind::List ? c->selected : -1;
}
void FakeUi::SelectRow(int id, int row) {
  FakeControl* c = Find(id);
  if (c) c->selected = (row >= 0 && row < static_cast<int>(c->rows.size())) ? row : -1;
}

namespace {

// "yyyy/mm/dd hh:ii:ss " at pos.
bool StampAt(const std::string& text, std::size_t pos) {
  static const char kShape[] = "dddd/dd/dd dd:dd:dd ";
  if (text.size() < pos + sizeof(kShape) - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof(kShape); ++i) {
    const char c = text[pos + i];
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[i]) return false;
  }
  return true;
}

}  // namespace

void FakeUi::AppendLog(const std::string& text, LogTone tone) {
  logText += text + "\r\n";
  ++logInsertions;
  std::size_t start = 0;
  for (std::size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2)) {
    if (!StampAt(text, pos + 2)) continue;
    logLines.push_back(text.substr(start, pos - start));
    logTones.push_back(tone);
    start = pos + 2;
  }
  logLines.push_back(text.substr(start));
  logTones.push_back(tone);
}

void FakeUi::SetStatus(int field, const std::string& text) {
  if (field != 0 && field != 1) return;
  status[field] = text;
  statusHistory[field].push_back(text);
}

std::pair<std::string, LogTone> FakeUi::LastResult() const {
  const std::vector<std::string> messages = LogMessages();
  for (std::size_t i = messages.size(); i-- > 0;)
    for (const char* head : {"Done: ", "Failed: ", "Not checked: "})
      // Tests clear the lines but not the tones: the two end together.
      if (messages[i].rfind(head, 0) == 0) return {messages[i], logTones[logTones.size() - messages.size() + i]};
  return {"", LogTone::Plain};
}

std::vector<std::string> FakeUi::LogMessages() const {
  std::vector<std::string> out;
  for (const std::string& line : logLines) out.push_back(line.size() >= 20 ? line.substr(20) : line);
  return out;
}

bool FakeUi::Logged(const std::string& message) const {
  const std::vector<std::string> messages = LogMessages();
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

MsgAnswer FakeUi::MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons,
                             MsgIcon icon) {
  messages.push_back({caption, text, buttons, icon});
  if (!messageAnswers.empty()) {
    MsgAnswer a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
  }
  return buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel ? MsgAnswer::Ok : MsgAnswer::No;
}

std::string FakeUi::InputPrompt(const std::string& title, const std::string&, const std::string&) {
  promptTitles.push_back(title);
  if (promptAnswers.empty()) return "";
  std::string a = promptAnswers.front();
  promptAnswers.pop_front();
  return a;
}

std::string FakeUi::BrowseForFolder(const std::string& title, const std::string&) {
  folderDialogTitles.push_back(title);
  if (onFolderDialog) onFolderDialog();
  if (folderAnswers.empty()) return "";
  std::string a = folderAnswers.front();
  folderAnswers.pop_front();
  return a;
}

std::vector<std::string> FakeUi::OpenFiles(const std::string& title, const std::string& filter, bool multiple,
                                           const std::string& initialFile) {
  fileDialogs.push_back({title, filter, initialFile, multiple});
  if (fileAnswers.empty()) return {};
  std::vector<std::string> a = fileAnswers.front();
  fileAnswers.pop_front();
  return a;
}

UiEvent FakeUi::WaitEvent() {
  if (events.empty()) return UiEvent{UiEvent::Control, 6};
  UiEvent e = events.front();
  events.pop_front();
  return e;
}

WaitResult FakeUi::WaitForProcessOrInput(Process& process, int timeoutMs) {
  ++waitCalls;
  auto& p = static_cast<FakeProcess&>(process);
  if (!eventsDuringWait.empty()) return WaitResult::Input;
  if (p.remaining > 0) {
    --p.remaining;
    if (clock) clock->tick += static_cast<std::uint64_t>(timeoutMs);
    return p.remaining > 0 ? WaitResult::Timeout : WaitResult::Ended;
  }
  return WaitResult::Ended;
}

void FakeUi::DrainMessagesDroppingEvents() {
  ++drains;
  if (onDrain) onDrain();
  while (!eventsDuringWait.empty()) {
    const UiEvent event = eventsDuringWait.front();
    eventsDuringWait.pop_front();
    // As the window does: a click on the quit control while a program runs
    // asks to end it; every other event is dropped.
    if (event.kind == UiEvent::Control && windowCreated && event.id == windowSpec.quitId) ++endRequests;
    else droppedEvents.push_back(event);
  }
}

void FakeUi::VisitKeepingInput() {
  ++visits;
  if (onDrain) onDrain();
  // The end button's click is taken; every other event stays in the queue.
  for (auto it = eventsDuringWait.begin(); it != eventsDuringWait.end();)
    if (it->kind == UiEvent::Control && windowCreated && it->id == windowSpec.quitId) {
      ++endRequests;
      it = eventsDuringWait.erase(it);
    } else {
      ++it;
    }
}

bool FakeUi::TakeEndRequest() {
  if (endRequests <= 0) return false;
  --endRequests;
  return true;
}

void FakeUi::SetTaskbarProgress(TaskbarProgress state, int percent) { taskbarHistory.emplace_back(state, percent); }

}  // namespace ferrule::testing
