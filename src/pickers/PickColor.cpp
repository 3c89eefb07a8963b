#include "PickColor.h"

#include <QPalette>
#include <algorithm>

#include "ColorMath.h"
#include "Device.h"
#include "EditingState.h"

TColorChooser* ColorChooser = nullptr;

namespace {

constexpr QRect kHueBarRect(257, 7, kHueBarWidth, kHueBarHeight);
constexpr QRect kSquareRect(8, 8, kColorSquareWidth, kColorSquareHeight);
constexpr QRect kHueMarkerRect(283, 8, 12, 10);
constexpr QRect kSquareMarkerRect(73, 32, 11, 11);
constexpr QRect kSwatchRect(191, 256, 102, 37);
// The hue is read from this column of the bar picture, clear of any shading at its edges.
constexpr int kHueColumn = 2;

bool LeftHeld(Qt::MouseButtons b) {
  return b & Qt::LeftButton;
}

}  // namespace

TColorChooser::TColorChooser()
    : TPickerWindow(300, 300, QStringLiteral("COLOR"), QStringLiteral("RES_COLOR_BACK"),
                    QRect(0, 262, 33, 25), QRect(31, 262, 57, 25)) {
  ColorChooser = this;
  FormCreate();
}

TColorChooser::~TColorChooser() {
  if (ColorChooser == this) ColorChooser = nullptr;
}

void TColorChooser::FormCreate() {
  // The base window has skinned OK and CANCEL with the prefix "COLOR" already.
  Image2 = new TImage(this);
  Image2->setGeometry(kHueBarRect);
  QImage bar = LoadBitmapResource(QStringLiteral("RES_COLOR_HUE"));
  Image2->SetPicture(bar.isNull() ? RenderHueBar(kHueBarRect.width(), kHueBarRect.height()) : bar);

  Image3 = new TImage(this);
  Image3->setGeometry(kSquareRect);
  square_ = QImage(kSquareRect.size(), QImage::Format_RGB888);

  Label1 = new QLabel(this);
  Label1->setGeometry(kSwatchRect);
  Label1->setAutoFillBackground(true);

  // Created last so that they lie over the bar and the square.
  Image4 = new TImage(this);
  Image4->setGeometry(kHueMarkerRect);
  Image4->SetPicture(LoadPngResource(QStringLiteral("RES_PICK_COLOR1")));
  Image5 = new TImage(this);
  Image5->setGeometry(kSquareMarkerRect);
  Image5->SetPicture(LoadPngResource(QStringLiteral("RES_PICK_COLOR2")));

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
    if (LeftHeld(b)) PickHueAt(p.y() + Image4->y() - Image2->y());
  };
  const auto onSquareMarker = [this](TImage*, Qt::MouseButtons b, QPoint p) {
    if (LeftHeld(b))
      PickSquareAt(p.x() + Image5->x() - Image3->x(), p.y() + Image5->y() - Image3->y());
  };
  Image2->OnMouseDown = Image2->OnMouseMove = onBar;
  Image3->OnMouseDown = Image3->OnMouseMove = onSquare;
  Image4->OnMouseDown = Image4->OnMouseMove = onHueMarker;
  Image5->OnMouseDown = Image5->OnMouseMove = onSquareMarker;

  RenderColors();
}

void TColorChooser::LoadSettings() {
  if (ColorTarget) {
    const ColorSettings& s = *ColorTarget;
    SetSwatch(s.Color);
    std::copy(s.Hue, s.Hue + 3, HueColor);
    Image4->move(Image4->x(), s.HueMarkerTop + Image2->y());
    Image5->move(s.SquareMarkerLeft + Image3->x(), s.SquareMarkerTop + Image3->y());
  }
  RenderColors();
}

void TColorChooser::RenderColors() {
  ::RenderColors(HueColor, square_);
  SetSwatch(SquareColorAt(square_, Image5->x() - Image3->x() + kSquareMarkerOffset,
                          Image5->y() - Image3->y() + kSquareMarkerOffset));
  Image3->SetPicture(square_);
}

void TColorChooser::PickHueAt(int y) {
  const THuePick pick = PickHue(y, Image2->height());
  Image4->move(Image4->x(), pick.HueMarkerTop + Image2->y());
  const QImage& bar = Image2->Picture();
  if (bar.valid(kHueColumn, pick.Row)) {
    const QRgb p = bar.pixel(kHueColumn, pick.Row);
    HueColor[0] = static_cast<uint8_t>(qRed(p));
    HueColor[1] = static_cast<uint8_t>(qGreen(p));
    HueColor[2] = static_cast<uint8_t>(qBlue(p));
  } else {
    std::copy(pick.Hue, pick.Hue + 3, HueColor);
  }
  RenderColors();
}

void TColorChooser::PickSquareAt(int x, int y) {
  const TSquarePick pick = PickSquare(x, y, Image3->width(), Image3->height());
  Image5->move(pick.SquareMarkerLeft + Image3->x(), pick.SquareMarkerTop + Image3->y());
  SetSwatch(SquareColorAt(square_, pick.Column, pick.Row));
}

void TColorChooser::SetSwatch(uint32_t color) {
  swatch_ = color & 0xFFFFFF;
  QPalette pal = Label1->palette();
  pal.setColor(QPalette::Window,
               QColor(swatch_ & 0xFF, (swatch_ >> 8) & 0xFF, (swatch_ >> 16) & 0xFF));
  Label1->setPalette(pal);
}

void TColorChooser::ApplyChoice() {
  if (!ColorTarget) return;
  *ColorTarget = ChosenColor(HueColor, Image4->y() - Image2->y(), Image5->x() - Image3->x(),
                             Image5->y() - Image3->y(), square_);
  // A coloured sticker is drawn from its grey picture tinted with the colour. The element is
  // found by its record rather than by ActiveElement, which the frames keep resetting while the
  // chooser is open.
  if (InMode(TMode::Stickers)) {
    for (TPlacedElement& e : Elements) {
      if (&e.Color == ColorTarget) {
        e.Texture = e.GrayTexture;
        break;
      }
    }
  }
}
