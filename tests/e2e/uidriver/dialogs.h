// The program's dialogs, answered the way a user answers them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "target.h"

namespace uidriver {

enum class DialogKind { Any, MessageBox, Prompt, OpenFile, Folder };

// Waits until a dialog of that kind is open and returns the topmost.
HWND WaitForDialog(const Program& program, DialogKind kind, const Settings& settings);
// Waits until the program has no dialog open.
void WaitForNoDialog(const Program& program, const Settings& settings);

// The caption, then every text the dialog shows in its labels, one a line.
std::wstring Describe(HWND dialog);

// Presses a button of a message box: IDOK, IDYES, IDNO or IDCANCEL; the
// box must show that button. Waits until the box has closed.
void AnswerMessageBox(HWND dialog, int button, const Settings& settings);
// Types text into the program's input prompt and presses OK.
void AnswerPrompt(HWND dialog, const std::wstring& text, const Settings& settings);
// Types the path into the open-file dialog and presses Open; several files
// must share one folder, into which the dialog is first taken.
void AnswerOpenFile(const Program& program, HWND dialog, const std::vector<std::wstring>& paths,
                    const Settings& settings);
// Selects the folder in the folder dialog and presses OK.
void AnswerFolder(const Program& program, HWND dialog, const std::wstring& path,
                  const Settings& settings);
// Cancel, for every kind.
void CancelDialog(HWND dialog, const Settings& settings);
// Presses Open on what the open-file dialog shows: the file the program preset.
void AcceptOpenFile(HWND dialog, const Settings& settings);

}  // namespace uidriver
