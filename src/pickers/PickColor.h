#pragma once

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPoint>
#include <cstdint>
#include <functional>

#include "EditRecords.h"
#include "PaintCommands.h"
#include "Picker.h"

// The colour chooser: a hue bar, a saturation/brightness square drawn from the chosen hue, two
// markers and a swatch. It shows the colour it is given and hands back the one chosen on OK.
class TColorChooser : public TPickerWindow {
  Q_OBJECT
 public:
  TColorChooser();
  ~TColorChooser() override;

  // The colour to show when opened, and what receives the chosen one on OK.
  void Edit(const ColorSettings& shown, std::function<void(const ColorSettings&)> chosen);
  // Shows the colour given to Edit: its markers, its hue and its colour.
  void LoadSettings() override;
  // Redraws the square from HueColor and takes the swatch from under the square marker.
  void RenderColors();

  uint32_t SwatchColor() const { return swatch_; }  // red in the low byte
  const QImage& Square() const { return square_; }

  TImage* HueBar;  // hue bar
  TImage* ColorSquare;  // colour square
  TImage* HueMarker;  // hue marker
  TImage* SquareMarker;  // square marker
  QLabel* Swatch;  // swatch

  uint8_t HueColor[3] = {0, 0, 0};  // the hue the square is drawn from

  // The paint's controls beside the swatch, shown only when editing the paint colour: the
  // finish, what the old paint is taken for (the natural model's shading), and what OK does with
  // the colour. Each steps on to the next choice when clicked.
  void EditPaint(bool shown, TPaintFinish finish, TSourcePaintChoice source, TPaintApply apply);
  TPaintFinish ChosenFinish() const { return finish_; }
  TSourcePaintChoice ChosenSourcePaint() const { return source_; }
  TPaintApply ChosenApply() const { return apply_; }
  QPushButton* FinishButton;
  QPushButton* SourceButton;
  QPushButton* ApplyButton;
  // Runs whenever the swatch, the finish or the apply choice changes while the window is open
  // (the editor's live preview).
  std::function<void()> OnChoiceChanged;

 protected:
  void ApplyChoice() override;  // OK: hands the window's colour to the receiver

 private:
  void BuildControls();
  // Handlers in bar and square coordinates; positions outside are clamped.
  void PickHueAt(int y);
  void PickSquareAt(int x, int y);
  void SetSwatch(uint32_t color);
  void ShowPaintChoices();
  TPaintFinish finish_ = TPaintFinish::Gloss;
  TSourcePaintChoice source_ = TSourcePaintChoice::Automatic;
  TPaintApply apply_ = TPaintApply::NewStrokes;

  ColorSettings shown_;
  std::function<void(const ColorSettings&)> chosen_;
  QImage square_;  // 24-bit, the size of ColorSquare
  uint32_t swatch_ = 0;
};
