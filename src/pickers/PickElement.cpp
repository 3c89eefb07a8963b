/*
 * Shows six pictures of one catalog group at a time, scrolls through them and places the selected
 * one as a new element. The group is looked up from the session's current category at each use,
 * and TopIndex + SelectedSlot is the index of the selected picture. The track, thumb and arrows
 * change TopIndex and then refill the cells, while a press on a cell changes SelectedSlot and
 * leaves TopIndex alone. OK and a double click both go through PlaceSelected and close the window
 * when it returns true. After a change of category LoadSettings must run, so that TopIndex fits
 * the new group.
 */
#include "PickElement.h"

#include <QDir>
#include <QMessageBox>

#include "Device.h"
#include "GLFuncs.h"
#include "EditSession.h"

namespace {

constexpr QRect kTrackRect(302, 17, 12, 177);
constexpr QRect kThumbRect(302, 17, 12, 21);

bool LeftHeld(Qt::MouseButtons b) {
  return b & Qt::LeftButton;
}

}  // namespace

TElementsChooser::TElementsChooser(TEditSession& session)
    : TPickerWindow(320, 240, QStringLiteral("FELGI"), QStringLiteral("RES_FELGI_BACK"),
                    QRect(0, 212, 33, 33), QRect(31, 212, 57, 25)),
      session_(session) {
  BuildControls();
}

TElementsChooser::~TElementsChooser() = default;

void TElementsChooser::BuildControls() {
  // The base window has skinned OK and CANCEL with the prefix "FELGI" already.
  const QPoint cells[kChooserCells] = {{8, 8}, {104, 8}, {200, 8}, {8, 108}, {104, 108}, {200, 108}};
  // Pairs the members with the positions row by row, so that slot 4 is Cell5 at 104, 108. The
  // header declares them in a different order, so this list is what makes slots_ count from left
  // to right.
  TImage** images[kChooserCells] = {&Cell1, &Cell2, &Cell3, &Cell4, &Cell5, &Cell6};
  for (int s = 0; s < kChooserCells; ++s) {
    *images[s] = new TImage(this);
    (*images[s])->setGeometry(QRect(cells[s], QSize(96, 96)));
    slots_[s] = *images[s];
    const auto select = [this](TImage* image, Qt::MouseButtons b, QPoint) { SlotMouse(image, b); };
    slots_[s]->OnMouseDown = slots_[s]->OnMouseMove = slots_[s]->OnMouseUp = select;
    // A double click on a picture takes it, as selecting it and OK do.
    slots_[s]->OnDoubleClick = [this](TImage* image, Qt::MouseButtons b, QPoint) {
      // Selecting comes first because PlaceSelected works from SelectedSlot.
      SlotMouse(image, b);
      if (LeftHeld(b) && PlaceSelected()) CloseWithCallback();
    };
  }

  SelectionFrame = new TImage(this);
  SelectionFrame->setGeometry(Cell1->x(), Cell1->y(), 97, 97);
  SelectionFrame->SetPicture(LoadPngResource(QStringLiteral("FELGI_SELECTED")));
  // The highlight lies over the selected cell; presses go to the cell below it.
  SelectionFrame->setAttribute(Qt::WA_TransparentForMouseEvents);

  NumberLabel = new QLabel(this);
  NumberLabel->setGeometry(248, 218, 49, 17);
  NumberLabel->setAlignment(Qt::AlignCenter);
  NumberLabel->setAttribute(Qt::WA_TranslucentBackground);
  QFont font(QStringLiteral("Tahoma"));
  font.setBold(true);
  font.setPixelSize(12);
  NumberLabel->setFont(font);
  NumberLabel->setStyleSheet(QStringLiteral("color: #f5a040; background: transparent;"));

  ScrollTrack = new TImage(this);
  ScrollTrack->setGeometry(kTrackRect);
  ScrollTrack->OnMouseDown = ScrollTrack->OnMouseMove = [this](TImage*, Qt::MouseButtons b, QPoint p) {
    ScrollTrackMouseMove(b, p.y());
  };
  // Created after the track so that it lies over it. The pointer events there reach the thumb
  // instead of the track, which is why it has a drag handler of its own.
  ScrollThumb = new TImage(this);
  ScrollThumb->setGeometry(kThumbRect);
  ScrollThumb->SetPicture(LoadPngResource(QStringLiteral("FELGI_BAR")));
  ScrollThumb->OnMouseMove = [this](TImage*, Qt::MouseButtons b, QPoint p) { ScrollThumbMouseMove(b, p.y()); };

  UpArrowZone = new TImage(this);
  UpArrowZone->setGeometry(296, 0, 25, 17);
  // Acts on release and ignores which button it was, so holding the arrow down does not repeat the
  // step.
  UpArrowZone->OnMouseUp = [this](TImage*, Qt::MouseButtons, QPoint) { ScrollUpClick(); };
  DownArrowZone = new TImage(this);
  DownArrowZone->setGeometry(295, 192, 25, 17);
  DownArrowZone->OnMouseUp = [this](TImage*, Qt::MouseButtons, QPoint) { ScrollDownClick(); };

  // Matches the highlight, which starts over Cell1; the two must change together, as they do in
  // SlotMouse.
  SelectedSlot = 0;

  Source.Read = ReadCatalogPicture;
  Source.MakeTexture = [](const QImage& picture) -> uint32_t {
    // A texture can be made only with a current GL context. OpenGL never hands out 0 as a texture
    // name, so 0 can stand for failure.
    if (!MakeCurrentGL()) return 0;
    // With an alpha channel every picture is uploaded bottom row first, as the corners expect.
    return TextureFromGraphic(picture.convertToFormat(QImage::Format_ARGB32), true);
  };
  ShowError = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("carstyler"), text);
  };
  // OK closes only when the picture could be placed.
  OkButton->OnClick = [this](TButtonImage*) {
    if (PlaceSelected()) CloseWithCallback();
  };
}

// Null when the category lies outside the catalog, so callers must check. The pointer refers into
// session_.Catalog and is good only while the catalog is left unchanged; fetch it anew instead of
// keeping it.
CatalogGroup* TElementsChooser::Group() const {
  const int category = session_.ElementCategory;
  if (category < 0 || category >= int(session_.Catalog.size())) return nullptr;
  return &session_.Catalog[size_t(category)];
}

// A missing group counts as empty, so the scroll calculations can run without a check of their
// own.
int TElementsChooser::PictureCount() const {
  const CatalogGroup* g = Group();
  return g ? int(g->Pictures.size()) : 0;
}

void TElementsChooser::LoadSettings() {
  const CatalogGroup* g = Group();
  // The saved index is clamped in case it no longer suits the number of pictures. std::clamp
  // requires MaxTopIndex to be at least 0, for an empty group too.
  TopIndex = g ? std::clamp(g->SavedTopIndex, 0, MaxTopIndex(PictureCount())) : 0;
  ShowElements();
}

void TElementsChooser::ShowElements() {
  const CatalogGroup* g = Group();
  for (int s = 0; s < kChooserCells; ++s) {
    // With TopIndex 6, slot 2 shows Pictures[8]; in a group of 8 pictures that is past the end and
    // the cell is cleared.
    const int index = TopIndex + s;
    // Past the end of a short group the cells stay empty.
    slots_[s]->SetPicture(g && index < int(g->Pictures.size()) ? g->Pictures[index].Thumbnail
                                                              : QImage());
  }
  // Counted from 1 for the user: TopIndex 6 and slot 2 give 9.
  NumberLabel->setText(QString::number(TopIndex + SelectedSlot + 1));
}

void TElementsChooser::SlotMouse(TImage* image, Qt::MouseButtons buttons) {
  if (!LeftHeld(buttons)) return;
  SelectionFrame->move(image->pos());
  // CellAt must agree with the positions set in BuildControls, where the cell at 104, 108 is slot
  // 4; otherwise the highlight and the placed picture would differ.
  SelectedSlot = CellAt(image->x(), image->y());
  NumberLabel->setText(QString::number(TopIndex + SelectedSlot + 1));
}

void TElementsChooser::ScrollTrackMouseMove(Qt::MouseButtons buttons, int y) {
  if (!LeftHeld(buttons)) return;
  // The pointer's y is relative to the track, while ThumbTop is used as a position in the window,
  // hence the track's own top is passed along.
  const TTrackScroll t = TrackScroll(y, ScrollTrack->y(), ScrollTrack->height(), PictureCount());
  ScrollThumb->move(ScrollThumb->x(), t.ThumbTop);
  TopIndex = t.TopIndex;
  // Remembered in the group itself, so each category reopens at its own place. The arrows do not
  // write it.
  if (CatalogGroup* g = Group()) g->SavedTopIndex = TopIndex;
  ShowElements();
}

// Goes through the track's handler, so the button test, the saved index and the refilled cells
// apply to a drag as well.
void TElementsChooser::ScrollThumbMouseMove(Qt::MouseButtons buttons, int y) {
  // Dragged by the thumb itself, the thumb's top stays 8 pixels above the pointer.
  ScrollTrackMouseMove(buttons, y + ScrollThumb->y() - 15);
}

void TElementsChooser::ScrollUpClick() {
  TopIndex = ArrowTopIndex(TopIndex, -1, PictureCount());
  // Here the index leads and the thumb follows it, the reverse of the track, where the pointer's
  // position decides both.
  ScrollThumb->move(ScrollThumb->x(),
               ThumbTopForIndex(TopIndex, PictureCount(), ScrollTrack->y(), ScrollTrack->height()));
  ShowElements();
}

void TElementsChooser::ScrollDownClick() {
  TopIndex = ArrowTopIndex(TopIndex, +1, PictureCount());
  // ShowElements updates the cells and the number but not the thumb, so the thumb is moved
  // separately.
  ScrollThumb->move(ScrollThumb->x(),
               ThumbTopForIndex(TopIndex, PictureCount(), ScrollTrack->y(), ScrollTrack->height()));
  ShowElements();
}

// True means that the window may close, not that an element was placed: an empty cell also returns
// true.
bool TElementsChooser::PlaceSelected() {
  CatalogGroup* g = Group();
  const int index = TopIndex + SelectedSlot;
  // An empty cell, or an entry the catalog left without a name, places nothing.
  if (!g || index >= int(g->Pictures.size()) || g->Pictures[index].Name.isEmpty()) return true;
  // A reference to the catalog's own entry, so anything loading stores in it stays with the
  // catalog.
  CatalogPicture& picture = g->Pictures[index];
  QString failed;
  if (!LoadCatalogPicture(picture, session_.CatalogFolder, g->Name,
                          session_.InMode(TMode::Stickers), Source, failed)) {
    if (ShowError)
      ShowError(LangString(QStringLiteral("NieMoznaWczytacObrazka")) + '\n' +
                QDir::toNativeSeparators(failed));
    // Nothing has been placed yet, and the window stays open for another choice.
    return false;
  }
  // Reached only after a successful load, so a picture that cannot be read adds no element to the
  // session.
  PlacePicture(session_, picture, session_.ElementCategory, session_.View, g->Name);
  return true;
}
