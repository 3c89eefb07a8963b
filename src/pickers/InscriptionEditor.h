#pragma once

#include <QComboBox>
#include <QLineEdit>

#include "InscriptionLayout.h"
#include "Picker.h"

class TEditSession;

// The font list: each family's name written in that family; the closed box shows the chosen one
// the same way.
class TFontList : public QComboBox {
  Q_OBJECT
 public:
  explicit TFontList(QWidget* parent, int dpi);
  // The name's font: the family at 15 points.
  QFont ItemFont(const QString& family) const;
  // Heights of the items: the edit part (index < 0) and each family's line.
  int MeasureItem(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int dpi_;
};

// The inscription editor: a line of text and a font; OK renders the text and places it on the
// photo as a new element.
class TInscriptionEditor : public TPickerWindow {
  Q_OBJECT
 public:
  // Places its inscriptions into session.
  explicit TInscriptionEditor(TEditSession& session);
  ~TInscriptionEditor() override;

  // Renders the text in the listed font, makes its texture and appends the element.
  void PlaceInscription();
  // Resolution that turns font points into pixels: the screen's.
  int Dpi() const { return dpi_; }

  QLineEdit* TextEdit;      // the text
  TFontList* FontList;  // the font

 protected:
  void ApplyChoice() override;

 private:
  void BuildControls();
  void FontChange();

  TEditSession& session_;
  int dpi_ = 96;
};
