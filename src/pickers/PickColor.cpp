/*
 * Turns presses on a hue bar and a colour square into a hue, two marker positions and a swatch
 * colour, and hands them to a receiver on OK. A press on the bar sets HueColor and redraws the
 * square, and the pixel under the square marker then becomes the swatch; a press on the square
 * moves its marker and the swatch but keeps the hue. The current marker positions live in the
 * marker widgets themselves, so the origin of the bar or square is subtracted to read them back.
 * Edit only stores a record, and LoadSettings must follow to put it on the controls.
 */
#include "PickColor.h"

#include <QPalette>
#include <algorithm>

#include "ColorMath.h"
#include "Device.h"

namespace {

constexpr QRect kHueBarRect(257, 7, kHueBarWidth, kHueBarHeight);
constexpr QRect kSquareRect(8, 8, kColorSquareWidth, kColorSquareHeight);
constexpr QRect kHueMarkerRect(283, 8, 12, 10);
constexpr QRect kSquareMarkerRect(73, 32, 11, 11);
constexpr QRect kSwatchRect(191, 256, 102, 37);
// The paint's two controls right of CANCEL: the finish beside a swatch half as tall, and what
// OK does below them.
constexpr QRect kFinishButtonRect(96, 256, 46, 19);
// The upper row is split evenly: the finish button ends at 96 + 46 = 142, where this one starts,
// and the apply button's row begins at 256 + 19 = 275.
constexpr QRect kSourceButtonRect(142, 256, 46, 19);
constexpr QRect kApplyButtonRect(96, 275, 197, 19);
// With 18 rows the swatch ends at 274, clear of the apply button, which runs beneath it from 275.
constexpr QRect kPaintSwatchRect(191, 256, 102, 18);
// The hue is read from this column of the bar picture, clear of any shading at its edges.
constexpr int kHueColumn = 2;

// Presses and moves share this test, so a move without the left button held picks nothing.
bool LeftHeld(Qt::MouseButtons b) {
  return b & Qt::LeftButton;
}

}  // namespace

TColorChooser::TColorChooser()
    : TPickerWindow(300, 300, QStringLiteral("COLOR"), QStringLiteral("RES_COLOR_BACK"),
                    QRect(0, 262, 33, 25), QRect(31, 262, 57, 25)) {
  BuildControls();
}

TColorChooser::~TColorChooser() = default;

void TColorChooser::Edit(const ColorSettings& shown,
                         std::function<void(const ColorSettings&)> chosen) {
  shown_ = shown;
  // Replaces any earlier receiver; with an empty one ApplyChoice hands nothing over.
  chosen_ = std::move(chosen);
}

void TColorChooser::BuildControls() {
  // The base window has skinned OK and CANCEL with the prefix "COLOR" already.
  HueBar = new TImage(this);
  HueBar->setGeometry(kHueBarRect);
  QImage bar = LoadBitmapResource(QStringLiteral("RES_COLOR_HUE"));
  // Without the resource the bar is drawn at the widget's size, so PickHueAt still has pixels to
  // read.
  HueBar->SetPicture(bar.isNull() ? RenderHueBar(kHueBarRect.width(), kHueBarRect.height()) : bar);

  ColorSquare = new TImage(this);
  ColorSquare->setGeometry(kSquareRect);
  // QImage leaves new pixels uninitialised, so nothing may read them before RenderColors at the
  // end of this method has drawn the square.
  square_ = QImage(kSquareRect.size(), QImage::Format_RGB888);

  Swatch = new QLabel(this);
  Swatch->setGeometry(kSwatchRect);
  // SetSwatch colours the label through its palette, and a child label paints its Window colour
  // only when it fills its own background.
  Swatch->setAutoFillBackground(true);

  const auto makeChoice = [this](QRect at, const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #e8ecf2; background: #2a2f38; border: 1px solid #5a6270;"
                                    " font-size: 10px; padding: 0 2px; }"
                                    "QPushButton:hover { border-color: #b8c4d6; }"));
    // Stays hidden until EditPaint shows it, since the full-height swatch covers part of the same
    // area.
    b->hide();
    return b;
  };
  FinishButton = makeChoice(kFinishButtonRect, "PaintFinishChoice");
  SourceButton = makeChoice(kSourceButtonRect, "PaintSourceChoice");
  ApplyButton = makeChoice(kApplyButtonRect, "PaintApplyChoice");
  connect(SourceButton, &QPushButton::clicked, this, [this] {
    // Steps round in a ring: the last value, kSourcePaintChoiceCount - 1, plus 1 wraps to 0. The
    // enum's values must therefore run from 0 without gaps; the same holds for the finish and
    // apply choices below.
    source_ = TSourcePaintChoice((int(source_) + 1) % kSourcePaintChoiceCount);
    ShowPaintChoices();
    if (OnChoiceChanged) OnChoiceChanged();
  });
  connect(FinishButton, &QPushButton::clicked, this, [this] {
    finish_ = TPaintFinish((int(finish_) + 1) % kPaintFinishCount);
    ShowPaintChoices();
    if (OnChoiceChanged) OnChoiceChanged();
  });
  connect(ApplyButton, &QPushButton::clicked, this, [this] {
    apply_ = TPaintApply((int(apply_) + 1) % kPaintApplyCount);
    ShowPaintChoices();
    if (OnChoiceChanged) OnChoiceChanged();
  });

  // Created last so that they lie over the bar and the square.
  HueMarker = new TImage(this);
  HueMarker->setGeometry(kHueMarkerRect);
  HueMarker->SetPicture(LoadPngResource(QStringLiteral("RES_PICK_COLOR1")));
  SquareMarker = new TImage(this);
  SquareMarker->setGeometry(kSquareMarkerRect);
  SquareMarker->SetPicture(LoadPngResource(QStringLiteral("RES_PICK_COLOR2")));

  // A press picks as well as a drag, so a plain click on a colour chooses it.
  const auto onBar = [this](TImage*, Qt::MouseButtons b, QPoint p) {
    if (LeftHeld(b)) PickHueAt(p.y());
  };
  const auto onSquare = [this](TImage*, Qt::MouseButtons b, QPoint p) {
    if (LeftHeld(b)) PickSquareAt(p.x(), p.y());
  };
  // The markers hide the pixels under them; they hand the pointer on in bar or square
  // coordinates, so a drag works whether it started on a marker or not.
  const auto onHueMarker = [this](TImage*, Qt::MouseButtons b, QPoint p) {
    // With the starting geometry, a press 5 rows down the marker is bar row 5 + 8 - 7 = 6.
    if (LeftHeld(b)) PickHueAt(p.y() + HueMarker->y() - HueBar->y());
  };
  const auto onSquareMarker = [this](TImage*, Qt::MouseButtons b, QPoint p) {
    if (LeftHeld(b))
      PickSquareAt(p.x() + SquareMarker->x() - ColorSquare->x(), p.y() + SquareMarker->y() - ColorSquare->y());
  };
  HueBar->OnMouseDown = HueBar->OnMouseMove = onBar;
  ColorSquare->OnMouseDown = ColorSquare->OnMouseMove = onSquare;
  HueMarker->OnMouseDown = HueMarker->OnMouseMove = onHueMarker;
  SquareMarker->OnMouseDown = SquareMarker->OnMouseMove = onSquareMarker;

  // Has to come after the square and its marker exist, because their positions are read here.
  // HueColor is still 0, 0, 0; a real hue arrives with LoadSettings or a pick.
  RenderColors();
}

void TColorChooser::LoadSettings() {
  const ColorSettings& s = shown_;
  SetSwatch(s.Color);
  std::copy(s.Hue, s.Hue + 3, HueColor);
  // The record holds marker positions relative to the bar and the square, so a stored top of 0
  // puts the hue marker at window row 7.
  HueMarker->move(HueMarker->x(), s.HueMarkerTop + HueBar->y());
  SquareMarker->move(s.SquareMarkerLeft + ColorSquare->x(), s.SquareMarkerTop + ColorSquare->y());
  // Both the hue and the square marker must be set before this call. It takes the swatch from the
  // pixel under the marker, which replaces the colour set from the record above.
  RenderColors();
}

void TColorChooser::RenderColors() {
  ::RenderColors(HueColor, square_);
  // The marker's corner, made relative to the square and moved on by kSquareMarkerOffset, gives
  // the column and row of the pixel it marks.
  SetSwatch(SquareColorAt(square_, SquareMarker->x() - ColorSquare->x() + kSquareMarkerOffset,
                          SquareMarker->y() - ColorSquare->y() + kSquareMarkerOffset));
  ColorSquare->SetPicture(square_);
}

void TColorChooser::PickHueAt(int y) {
  const THuePick pick = PickHue(y, HueBar->height());
  HueMarker->move(HueMarker->x(), pick.HueMarkerTop + HueBar->y());
  const QImage& bar = HueBar->Picture();
  // Reading the picture keeps the hue equal to the colour the user sees, whichever bar was loaded.
  // A missing or too small picture falls back on the hue PickHue calculated.
  if (bar.valid(kHueColumn, pick.Row)) {
    const QRgb p = bar.pixel(kHueColumn, pick.Row);
    HueColor[0] = static_cast<uint8_t>(qRed(p));
    HueColor[1] = static_cast<uint8_t>(qGreen(p));
    HueColor[2] = static_cast<uint8_t>(qBlue(p));
  } else {
    std::copy(pick.Hue, pick.Hue + 3, HueColor);
  }
  // The square marker stays put, so the swatch changes to the new hue's colour at the same column
  // and row.
  RenderColors();
}

void TColorChooser::PickSquareAt(int x, int y) {
  const TSquarePick pick = PickSquare(x, y, ColorSquare->width(), ColorSquare->height());
  SquareMarker->move(pick.SquareMarkerLeft + ColorSquare->x(), pick.SquareMarkerTop + ColorSquare->y());
  // The square depends on the hue alone, so its existing pixels can be read without a redraw.
  SetSwatch(SquareColorAt(square_, pick.Column, pick.Row));
}

// Sets all three choices, even when the buttons are hidden, and does not run OnChoiceChanged, so
// preparing the window does not count as a user's change.
void TColorChooser::EditPaint(bool shown, TPaintFinish finish, TSourcePaintChoice source,
                             TPaintApply apply) {
  finish_ = finish;
  source_ = source;
  apply_ = apply;
  FinishButton->setVisible(shown);
  SourceButton->setVisible(shown);
  ApplyButton->setVisible(shown);
  Swatch->setGeometry(shown ? kPaintSwatchRect : kSwatchRect);
  ShowPaintChoices();
}

// The buttons have no text until this runs, and it must run again after each change of a choice,
// since the texts are not bound to the fields.
void TColorChooser::ShowPaintChoices() {
  FinishButton->setText(LangString(PaintFinishTextKey(finish_)));
  FinishButton->setToolTip(LangString(QStringLiteral("WykonczenieLakieruWskazowka")));
  SourceButton->setText(LangString(PaintSourceTextKey(source_)));
  SourceButton->setToolTip(LangString(QStringLiteral("StaryLakierWskazowka")));
  ApplyButton->setText(LangString(PaintApplyTextKey(apply_)));
  ApplyButton->setToolTip(LangString(QStringLiteral("ZastosowanieKoloruWskazowka")));
}

void TColorChooser::SetSwatch(uint32_t color) {
  // Compared before swatch_ is overwritten and without the top byte, so 0xFF0000FF following
  // 0x0000FF is no change.
  const bool changed = swatch_ != (color & 0xFFFFFF);
  swatch_ = color & 0xFFFFFF;
  QPalette pal = Swatch->palette();
  // Red sits in the low byte: 0x0000FF gives QColor(255, 0, 0).
  pal.setColor(QPalette::Window,
               QColor(swatch_ & 0xFF, (swatch_ >> 8) & 0xFF, (swatch_ >> 16) & 0xFF));
  Swatch->setPalette(pal);
  // Runs after swatch_ is updated, so the callback can read the new SwatchColor. The visibility
  // test keeps it silent while a record is loaded into a closed window.
  if (changed && isVisible() && OnChoiceChanged) OnChoiceChanged();
}

void TColorChooser::ApplyChoice() {
  if (!chosen_) return;
  // Positions go out relative to the bar and the square, the same frame to which LoadSettings adds
  // the origins back.
  chosen_(ChosenColor(HueColor, HueMarker->y() - HueBar->y(), SquareMarker->x() - ColorSquare->x(),
                      SquareMarker->y() - ColorSquare->y(), square_));
}
