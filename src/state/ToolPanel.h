#pragma once

// The tool panel as a table: for each mode, slots 2 to 11 each either arm a pointer action (the
// slot stays latched and the drawing panel's mouse does the work) or run a command, a plain
// function over the editing session and the window's TEditorEnv. Slot 1 is the mode's header.

#include <QString>
#include <cstdint>

#include "EditorEnv.h"
#include "Modes.h"
#include "Photo.h"

using TToolCommand = void (*)(TEditorEnv& env);

struct TToolCell {
  uint8_t Arms = 0;  // a pointer action (stale.h), 0 for none
  TToolCommand Command = nullptr;
  bool Empty() const { return Arms == 0 && !Command; }
};

inline constexpr int kFirstToolSlot = 2;
inline constexpr int kLastToolSlot = 11;

const TToolCell& ToolCell(TMode mode, int slot);

// What slot n (1, the header, to 11) of a mode's tool panel goes by: the slot's pictures are
// "RES_" + name + "_TOOLS_" + state and its hint is the text of ToolSlotHintKey, which every
// slot has, empty or not.
QString ToolSlotName(TMode mode, int slot);
QString ToolSlotHintKey(TMode mode, int slot);

// A click on tool slot 2 ... 11; latched is the slot button's state after the click. Every slot
// disarms the pointer and releases the other buttons first; a second click on slot 2 only switches
// its polygon off; slots 6 to 11 also drop an unfinished polygon. Then the cell arms or runs.
void RunToolSlot(TMode mode, int slot, bool latched, TEditorEnv& env);

// Entering a mode: its polygon target, colour target, alpha-only flag and element category.
void ApplyModeState(TEditSession& session, TMode mode);

// Prepares the photo file and, if it is usable, starts the work on it afresh: no elements, the
// default colours, the layers loaded, the view fitted. On failure nothing changes.
TPhotoStatus LoadPhoto(TEditSession& session, const QString& fileName, bool mirror);

// Opens a file the user chose or dropped: a project as a project, anything else as a photo
// (mirrored if asked) once unsaved work is saved or discarded. A failure is reported and nothing
// changes; true when the work was replaced.
bool OpenPhotoOrProject(TEditorEnv& env, const QString& fileName, bool mirror);

// Mirrors the layers left to right and moves the elements with them; inscriptions keep their
// reading direction.
void MirrorPhotoAndElements(TEditSession& session);

// Opens a project file: on success the session is the project's and the window has made
// its elements' textures (a missing catalog picture is reported); on failure it is reported and
// nothing has changed.
bool OpenProjectFile(TEditorEnv& env, const QString& fileName);
// The message naming the catalog pictures an opened project lacks: the first few, shortened,
// and how many more.
TUserError MissingPicturesError(const QStringList& missing);
// A name as a message shows it: one longer than kShownNameChars loses its middle to an
// ellipsis, so a message box never grows wider than the screen.
inline constexpr int kShownNameChars = 60;
QString ShownName(const QString& name);
// Saves the session as a project file, reporting a failure.
bool SaveProjectAs(TEditorEnv& env, const QString& fileName);

// The commands of the table.
namespace ToolCommands {
void OpenPhoto(TEditorEnv& env);
void OpenMirroredPhoto(TEditorEnv& env);
void OpenProject(TEditorEnv& env);
void SaveProject(TEditorEnv& env);
void MirrorPicture(TEditorEnv& env);
void NewSelection(TEditorEnv& env);
void NewPaintArea(TEditorEnv& env);
void NewTint(TEditorEnv& env);
void AddPolygon(TEditorEnv& env);
void SubtractPolygon(TEditorEnv& env);
void ClearSelection(TEditorEnv& env);
void ClearPaint(TEditorEnv& env);
void ClearTint(TEditorEnv& env);
void ChooseColor(TEditorEnv& env);
void ReleaseButtons(TEditorEnv& env);
void SavePicture(TEditorEnv& env);
void PrintPicture(TEditorEnv& env);
void CopyPicture(TEditorEnv& env);
void AddElement(TEditorEnv& env);
void AddInscription(TEditorEnv& env);
}  // namespace ToolCommands
