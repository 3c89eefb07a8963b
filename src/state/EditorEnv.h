#pragma once

// What the tool panel's commands may ask of the main window. The commands work on its editing
// session and reach windows, dialogs and buttons only through this.

#include <QImage>
#include <QString>
#include <cstdint>

#include "UserError.h"

class TEditSession;
class TPolygonEdges;

enum class TPicker : uint8_t { Color, Element, Inscription };
enum class TFileChoice : uint8_t { OpenPhoto, OpenProject, SaveProject };
// What the finishing mode does with the picture at the photo's resolution.
enum class TFinish : uint8_t { Save, Print, Copy };

class TEditorEnv {
 public:
  virtual ~TEditorEnv() = default;
  // The session the commands work on.
  virtual TEditSession& Session() = 0;
  // Releases the latched buttons; keepClicked keeps the button that started the command.
  virtual void ReleaseButtons(bool keepClicked) = 0;
  // Shows a picker on the record it edits and waits for its close with the editor disabled.
  virtual void OpenPicker(TPicker picker) = 0;
  // A Yes/No question whose text is the lang.ini text textKey; true on Yes.
  virtual bool Ask(const QString& textKey) = 0;
  // The file the user picks; empty when cancelled.
  virtual QString ChooseFile(TFileChoice choice) = 0;
  virtual void ReportError(const TUserError& error) = 0;
  // Captures the finished picture and saves, prints or copies it, reporting what fails.
  virtual void FinishPicture(TFinish what) = 0;
  // The finished picture at the photo's resolution, for a saved project; null when unavailable.
  virtual QImage CapturePicture() { return {}; }
  // The lang.ini text of key.
  virtual QString Text(const QString& key) { return key; }
  // Before the picture is replaced: true to go on (nothing unsaved, saved or discarded), false
  // when the user keeps the picture.
  virtual bool ConfirmDiscard() { return true; }
  // After the brush or the shading model changed under the controls (an opened project): the
  // sliders and the switch show the values again.
  virtual void ShowToolSettings() {}

  // What the pointer tools ask of the window.
  // A passing note whose text is the lang.ini text key.
  virtual void ShowHint(const QString& key) { (void)key; }
  // The colour chooser on the session's ColorTarget (an element's colour) with the element tool
  // kept armed; the press's step of the history ends when the chooser closes.
  virtual void ChooseElementColor() {}
  // True while a chooser holds the editor (a press's step then stays open).
  virtual bool PickerOpen() const { return false; }
  // The polygon's magnetic edges; null: every edge straight.
  virtual TPolygonEdges* PolygonEdges() { return nullptr; }
};
