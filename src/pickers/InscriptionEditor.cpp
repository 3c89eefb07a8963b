/*
 * Turns a typed line and a chosen font into a new element of the edit session. The constructor
 * builds the line edit and a drop-down of families that can write Polish; the drop-down and its
 * item delegate draw names through one helper and one font rule, so the popup and the closed box
 * match. Picking a family only restyles the line edit. ApplyChoice hands over to PlaceInscription,
 * which lays out, renders, uploads and appends, using the resolution read once at construction.
 */
#include "InscriptionEditor.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>
#include <cmath>

#include "GLFuncs.h"
#include "Elements.h"
#include "Inscription.h"
#include "InscriptionFonts.h"
#include "EditSession.h"


namespace {

constexpr QRect kEditRect(8, 24, 385, 32);
constexpr QRect kFontListRect(136, 100, 249, 32);
constexpr int kControlFontPixels = 19;
constexpr int kItemFontPoints = 15;
constexpr int kItemTextLeft = 10;
constexpr int kEditPartHeight = 32;
// LayoutInscription adds a space at each end, so at most 32 characters are measured and fitted to
// the bitmap.
constexpr int kMaxTextLength = 30;

// The theme of the window's pictures: graphite fields, light text, the amber accent.
const QColor kField(0x14, 0x16, 0x1a);
const QColor kFieldText(0xe2, 0xe5, 0xea);
const QColor kAccent(0xf2, 0x9a, 0x2e);
const QColor kAccentText(0x1b, 0x1e, 0x23);

// Falls back to 96 without a primary screen or when rounding gives zero or less, because the
// layout code divides by this value. At 96, 15 points become (15 * 96 + 36) / 72 = 20 pixels.
int ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
  return dpi > 0 ? dpi : 96;
}

// Draws one family's name in that family, 10 pixels in from the left, at the top of its box.
void DrawFamily(QPainter& p, const QRect& box, const QString& family, const QFont& font,
                const QColor& ink) {
  // Save and restore keep the clip, font and pen out of the caller's later drawing; the clip cuts
  // a long name at the box edge.
  p.save();
  p.setClipRect(box);
  p.setFont(font);
  p.setPen(ink);
  // drawText takes the baseline, so the ascent is added to bring the top of the line to the top of
  // the box.
  p.drawText(QPoint(box.left() + kItemTextLeft, box.top() + QFontMetrics(font).ascent()),
             family);
  p.restore();
}

class TFontItemDelegate : public QStyledItemDelegate {
 public:
  // The list is also the Qt parent, so the delegate is deleted along with it.
  explicit TFontItemDelegate(TFontList* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), list_->MeasureItem(index.row())};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The popup's selection follows the pointer, so it alone is highlighted.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    const QString family = index.data().toString();
    DrawFamily(*p, option.rect, family, list_->ItemFont(family),
               selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  }

 private:
  TFontList* list_;
};

}  // namespace

TFontList::TFontList(QWidget* parent, int dpi) : QComboBox(parent), dpi_(dpi) {
  // A plain drop-down below the box, at most maxVisibleItems high, in every platform style.
  setStyleSheet(QStringLiteral(
      "QComboBox { combobox-popup: 0; }"
      "QComboBox QAbstractItemView { background: #14161a; border: 1px solid #525965; }"
      "QScrollBar:vertical { background: #1b1e23; width: 10px; margin: 0; }"
      "QScrollBar::handle:vertical { background: #5a616d; min-height: 24px; border-radius: 4px; "
      "margin: 1px; }"
      "QScrollBar::handle:vertical:hover { background: #f29a2e; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
  setItemDelegate(new TFontItemDelegate(this));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, kField);
  pal.setColor(QPalette::Window, kField);
  pal.setColor(QPalette::Text, kFieldText);
  pal.setColor(QPalette::WindowText, kFieldText);
  pal.setColor(QPalette::ButtonText, kFieldText);
  pal.setColor(QPalette::Highlight, kAccent);
  pal.setColor(QPalette::HighlightedText, kAccentText);
  setPalette(pal);
  // The delegate reads its colours from the view's option, so the popup view gets the palette as
  // well as the box.
  view()->setPalette(pal);
  view()->setMouseTracking(true);
}

QFont TFontList::ItemFont(const QString& family) const {
  QFont font(family);
  font.setPixelSize(PointsToPixels(kItemFontPoints, dpi_));
  return font;
}

int TFontList::MeasureItem(int index) const {
  if (index < 0) return kEditPartHeight;
  // The height of a line of text, "!!" or any other, in the family at 15 points.
  return QFontMetrics(ItemFont(itemText(index))).height();
}

void TFontList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1-pixel outline on the edge pixels, keeping it sharp and
  // inside the widget: a 249 by 32 box is framed from 0.5 to 248.5 and 31.5.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool hot = underMouse() || hasFocus();
  QPainterPath body;
  body.addRoundedRect(frame, 3, 3);
  p.fillPath(body, kField);
  p.setPen(QPen(hot ? kAccent : QColor(0x52, 0x59, 0x65), 1));
  p.drawPath(body);

  // The arrow's segment at the right.
  const int arrowWidth = 24;
  const QRect arrowBox(width() - arrowWidth, 0, arrowWidth, height());
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  p.drawLine(QPointF(arrowBox.left() + 0.5, 5), QPointF(arrowBox.left() + 0.5, height() - 5));
  QPolygonF arrow;
  const QPointF c = QRectF(arrowBox).center();
  arrow << c + QPointF(-5, -2.5) << c + QPointF(5, -2.5) << c + QPointF(0, 3.5);
  p.setPen(Qt::NoPen);
  p.setBrush(hot ? QColor(0xff, 0xc8, 0x6e) : kAccent);
  p.drawPolygon(arrow);

  // The edit part: the chosen family's name in that family.
  if (currentIndex() >= 0) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // Stops short of the arrow's divider: at width 249 the arrow box starts at 225, so the text
    // box is 221 wide and its last column is 223.
    const QRect text(3, 3, arrowBox.left() - 4, height() - 6);
    DrawFamily(p, text, currentText(), ItemFont(currentText()), kFieldText);
  }
}

TInscriptionEditor::TInscriptionEditor(TEditSession& session)
    : TPickerWindow(400, 160, QStringLiteral("NAPIS"), QStringLiteral("RES_NAPIS_BACK"),
                    QRect(9, 99, 38, 35), QRect(47, 99, 58, 38)),
      session_(session) {
  BuildControls();
}

TInscriptionEditor::~TInscriptionEditor() = default;

void TInscriptionEditor::BuildControls() {
  // Must come before the list is built, which keeps its own copy; PlaceInscription later sizes the
  // text with the same value.
  dpi_ = ScreenDpi();
  TextEdit = new QLineEdit(this);
  TextEdit->setGeometry(kEditRect);
  TextEdit->setFrame(false);
  QFont editFont(QStringLiteral("MS Sans Serif"));
  editFont.setPixelSize(kControlFontPixels);
  TextEdit->setFont(editFont);
  TextEdit->setMaxLength(kMaxTextLength);
  TextEdit->setText(QStringLiteral("abc"));
  TextEdit->setTextMargins(4, 0, 4, 0);
  QPalette editPal = TextEdit->palette();
  editPal.setColor(QPalette::Base, QColor(0xfb, 0xfb, 0xfc));
  editPal.setColor(QPalette::Text, QColor(0x10, 0x12, 0x16));
  editPal.setColor(QPalette::Highlight, kAccent);
  editPal.setColor(QPalette::HighlightedText, kAccentText);
  TextEdit->setPalette(editPal);

  FontList = new TFontList(this, dpi_);
  FontList->setGeometry(kFontListRect);
  QFont listFont(QStringLiteral("MS Sans Serif"));
  listFont.setPixelSize(kControlFontPixels);
  FontList->setFont(listFont);
  FontList->addItems(PolishFontFamilies());
  FontList->setMaxVisibleItems(12);
  if (FontList->count() > 0) FontList->setCurrentIndex(0);
  // Connected after the first selection: the text box keeps its own font until the user picks.
  connect(FontList, &QComboBox::currentIndexChanged, this, [this] { FontChange(); });
}

// Starts from the edit's current font so its pixel size stays and only the family changes; the
// inscription's own size is worked out in LayoutInscription.
void TInscriptionEditor::FontChange() {
  QFont font = TextEdit->font();
  font.setFamily(FontList->currentText());
  TextEdit->setFont(font);
}

void TInscriptionEditor::ApplyChoice() { PlaceInscription(); }

void TInscriptionEditor::PlaceInscription() {
  const TInscriptionLayout layout =
      LayoutInscription(TextEdit->text(), FontList->currentText(), dpi_);
  const QImage bitmap = RenderInscription(layout);
  // The upload needs a current context. Without one the texture name is 0, yet the element is
  // still appended with its text, font and mask.
  const uint32_t texture = MakeCurrentGL() ? MaskTextureFromBitmap(bitmap, true) : 0;
  // The corners centre the text in the view at half its measured size. With width 200, a view 800
  // wide, no scroll and scale 2, left is (400 - 50) / 2 = 175 and right is 225, which is 100 view
  // pixels.
  const int index = AppendInscription(session_, texture,
                                      InscriptionCorners(layout.Width, layout.Height, session_.View));
  // Kept so a saved project makes the same texture again.
  TPlacedElement& e = session_.Elements[size_t(index)];
  e.Text = TextEdit->text();
  e.Font = FontList->currentText();
  e.Mask = bitmap;
}
