#pragma once

#include <QLabel>
#include <functional>

#include "ElementPlacement.h"
#include "Picker.h"

class TEditSession;

// The element chooser: the pictures of the current mode's catalog group six at a time, a scroll
// track with arrows, and OK, which places the selected picture as a new element.
class TElementsChooser : public TPickerWindow {
  Q_OBJECT
 public:
  // Shows the session's catalog group of its current element category and places into it.
  explicit TElementsChooser(TEditSession& session);
  ~TElementsChooser() override;

  // Shows the group where its track was last left; the thumb and the selection stay.
  void LoadSettings() override;
  // The cells show the pictures from TopIndex on; the number is that of the selected picture.
  void ShowElements();

  TImage* SlotImage(int slot) const { return slots_[slot]; }

  // Handlers, positions relative to the control.
  void SlotMouse(TImage* image, Qt::MouseButtons buttons);
  void ScrollTrackMouseMove(Qt::MouseButtons buttons, int y);  // the track
  void ScrollThumbMouseMove(Qt::MouseButtons buttons, int y);  // the thumb
  void ScrollUpClick();                                   // up arrow
  void ScrollDownClick();                                   // down arrow
  // OK: places the selected picture. False when its file could not be read; the chooser then
  // stays open.
  bool PlaceSelected();

  int TopIndex = 0;
  int SelectedSlot = 0;

  TImage* ScrollThumb;   // scroll thumb
  TImage *Cell1, *Cell2, *Cell3, *Cell6, *Cell5, *Cell4;  // the cells
  TImage* ScrollTrack;   // scroll track
  TImage* SelectionFrame;  // selection highlight
  QLabel* NumberLabel;   // number of the selected picture
  TImage* UpArrowZone;   // click zone over the up arrow
  TImage* DownArrowZone;   // click zone over the down arrow

  // Reading the picture files and making textures; replaceable for tests.
  TPictureSource Source;
  // Tells the user about a picture that cannot be read; replaceable for tests.
  std::function<void(const QString& text)> ShowError;

 private:
  void BuildControls();
  CatalogGroup* Group() const;  // the current mode's group; null when the catalog lacks it
  int PictureCount() const;

  TEditSession& session_;
  TImage* slots_[kChooserCells] = {};
};
