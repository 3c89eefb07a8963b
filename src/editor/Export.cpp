// The finished picture: the composition captured off screen at the photo's resolution, and the
// finishing mode's commands that save, print and copy it.
#include "Export.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QStandardPaths>

#include "Capture.h"
#include "ElementDraw.h"
#include "Elements.h"
#include "FinishedPicture.h"
#include "FullSizeSave.h"
#include "GLFuncs.h"
#include "InscriptionEditor.h"
#include "InscriptionLayout.h"
#include "Device.h"
#include "ElementLight.h"
#include "ElementLightDraw.h"
#include "History.h"
#include "MEditor.h"
#include "PhotoFolder.h"
#include "PictureFile.h"
#include "QuadGeometry.h"
#include "EditSession.h"

// Falls back to the home folder when the system names no pictures folder or the named one is not
// an existing directory.
QString PicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString SuggestedFile(const QString& lastFolder, const QString& workFile,
                      const QString& nameSuffix, const QString& extension) {
  return SuggestedSavePath(lastFolder, workFile, PicturesFolder(),
                           LangString(QStringLiteral("NazwaPracy")), nameSuffix, extension);
}

// A square picture goes on a portrait page, since only a greater width turns it.
void PreparePrinter(QPrinter& printer, QSize picture) {
  printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
}

// The null test comes before begin, so an empty picture never starts a print job. The result of
// end is passed on, so a failure on closing the job counts as well.
bool PrintPicture(QPrinter& printer, const QImage& picture) {
  QPainter painter;
  if (picture.isNull() || !painter.begin(&printer)) return false;
  // The painter's origin is the printable area's corner.
  const QRectF page(0, 0, printer.width(), printer.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FitPictureRect(picture.size(), page), picture);
  return painter.end();
}

// Makes the picture at the editing size. On any failure bitmap is left as it was, so callers pass
// in a null image and test it afterwards.
void TMainEditor::RenderFinishedPicture(QImage& bitmap) {
  if (!session_.PhotoLoaded() || !session_.PhotoLayer || !DrawingPanel->GLReady()) return;
  // Lit elements are drawn from their light maps, which must be current before the capture draws
  // them.
  RefreshElementLight(session_);
  TFrameInputs in = FrameInputs();
  in.ElementsBetweenPasses = true;  // the full second pass: same pixels, nothing to work out
  // The former value is put back rather than false, so a call made during another capture does not
  // end that capture's state.
  const bool wasRunning = session_.CaptureRunning;
  session_.CaptureRunning = true;
  QImage picture = CaptureComposition(in);
  session_.CaptureRunning = wasRunning;
  if (!picture.isNull()) bitmap = std::move(picture);
}

// True when the photo was reduced for editing and its source can still give a larger picture. The
// prepared size must equal the layer's size, because the step and offsets that map the layer to
// the source hold only for that pair.
bool TMainEditor::FinishesAtSourceSize() const {
  return session_.PhotoLoaded() && session_.Source.Present() && session_.Source.Step() > 1 &&
         session_.Source.PreparedSize() ==
             QSize(session_.View.PhotoWidth, session_.View.PhotoHeight);
}

namespace {

// The picture region, in source pixels, that the present elements of the categories cover
// within rows [top, top + rows); empty when none does.
QRect ElementsRegion(const TEditSession& session, const std::array<int, 2>& categories,
                     const TLayerToSource& map, QSize picture, int top, int rows) {
  QRectF covered;
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
    const TPlacedElement& e = session.Elements[size_t(i)];
    if (!e.Present || e.Texture == 0 ||
        (e.Category != categories[0] && e.Category != categories[1]))
      continue;
    // The bounds are in source pixels: with a step of 3, a quad 100 layer pixels wide covers 300.
    const TCornerBounds b = CornersBounds(e.Corners, float(map.Step), map.OffsetX, map.OffsetY);
    covered |= QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom));
  }
  // An empty result makes covers answer false and gives the tile loops of drawElements nothing to
  // walk.
  if (covered.isEmpty()) return {};
  // A pixel's margin for the edges' smoothing.
  const QRect whole = covered.toAlignedRect().adjusted(-1, -1, 1, 1);
  // The rectangle is rounded outwards before the margin is added: a span from 10.4 to 20.6 becomes
  // pixels 9 to 21. Cutting it to the band also drops what hangs outside the picture.
  return whole & QRect(0, top, picture.width(), rows);
}

// How many times finer than its bitmap an inscription is drawn on the picture: its text box's
// sides on the picture against the same box in the bitmap, at most what a texture holds.
int InscriptionScale(const TPlacedElement& e, const TLayerToSource& map, int largestTexture) {
  const QuadCorners& q = e.Corners;
  const auto length = [&](int a, int b) {
    return std::hypot(q.c[a].x - q.c[b].x, q.c[a].y - q.c[b].y) * map.Step;
  };
  // The longer of two opposite sides counts, so a skewed inscription is sharp at its larger end
  // too.
  const float across = std::max(length(0, 1), length(3, 2));
  const float up = std::max(length(0, 3), length(1, 2));
  // The corners' s and t are shares of the bitmap, so this gives the text box in bitmap pixels.
  const float boxAcross = std::abs(q.c[1].s - q.c[0].s) * kInscriptionBitmapSize;
  const float boxUp = std::abs(q.c[3].t - q.c[0].t) * kInscriptionBitmapSize;
  // A box thinner than one bitmap pixel would make the ratio below meaningless or divide by zero.
  if (boxAcross < 1 || boxUp < 1) return 1;
  // The 0.05 forgives a slight excess: a ratio of 2.04 stays at 2, while 2.2 goes up to 3. The
  // result is held between 1 and 8, or lower where the largest texture allows less.
  const int wanted = int(std::ceil(std::max(across / boxAcross, up / boxUp) - 0.05f));
  return std::clamp(wanted, 1, std::min(8, largestTexture / kInscriptionBitmapSize));
}

// A software GL driver builds its code for each kind of drawing the first time it meets it. The
// finished picture's lit elements are textures whose smaller levels the driver makes, drawn into
// a framebuffer: met first in a save, they made it half again as long as the next. Met here once
// over a few pixels instead; true when drawn.
bool WarmUpPictureDrawing() {
  QImage few(4, 4, QImage::Format_RGB888);
  few.fill(Qt::black);
  return DrawOverPicture(few, few.rect(), [] {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, kLitLevelBias);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::vector<uint8_t> texels(64 * 64 * 4, 128);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    DrawTexturedQuad(name, 0, 0, 4, 4, 1, 1, 255, 255, 255, 255);
    glDeleteTextures(1, &name);
  });
}

// Inscriptions drawn again at the size they cover on the picture, their textures swapped in for
// as long as it lives, so the letters stay sharp.
class TFinerInscriptions {
 public:
  // Needs the GL context current, here and in the destructor. Elements are remembered by index, so
  // the list must not be reordered or shortened while this object lives.
  TFinerInscriptions(TEditSession& session, TElementLightGL& light, const TLayerToSource& map,
                     int dpi)
      : session_(session), light_(light) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
      TPlacedElement& e = session.Elements[size_t(i)];
      if (!e.Present || e.Category != CategoryInscriptions || e.Texture == 0) continue;
      const int scale = InscriptionScale(e, map, int(largest));
      const QImage finer = RenderInscriptionFiner(e.Text, e.Font, dpi, e.Mask, scale);
      // Without a finer bitmap the element keeps its own texture and is not recorded, so the
      // destructor leaves it alone.
      if (finer.isNull()) continue;
      swapped_.emplace_back(i, e.Texture);
      e.Texture = MaskTextureFromBitmap(finer, true);
    }
  }
  ~TFinerInscriptions() {
    // The original names must be back before Collect runs: a lit copy is matched by its source
    // texture, so copies made from the finer ones then match no element and are freed.
    for (const auto& [index, texture] : swapped_) {
      TPlacedElement& e = session_.Elements[size_t(index)];
      GLuint made = e.Texture;
      glDeleteTextures(1, &made);
      e.Texture = texture;
    }
    // Their lit copies go with them.
    light_.Collect(session_);
  }

 private:
  TEditSession& session_;
  TElementLightGL& light_;
  std::vector<std::pair<int, uint32_t>> swapped_;
};

}  // namespace

void TMainEditor::PrepareFullSizePhoto() {
  if (!FinishesAtSourceSize()) return;
  if (!fullSizePhoto_) fullSizePhoto_ = std::make_unique<TFullSizePhoto>();
  fullSizePhoto_->Prepare(session_.Source);
  if (!drawingWarmedUp_ && DrawingPanel->GLReady()) drawingWarmedUp_ = WarmUpPictureDrawing();
}

TFinishResult TMainEditor::FullSizePhoto(const QString& progressText, QImage& photo) {
  PrepareFullSizePhoto();
  if (!fullSizePhoto_) return TFinishResult::Failed;
  // The decode runs on its own: a cancel returns at once and leaves it to finish for the next
  // save.
  while (!fullSizePhoto_->Wait(session_.Source, std::chrono::milliseconds(40)))
    if (!dialogs_->ShowProgress(progressText, 0)) return TFinishResult::Cancelled;
  if (!fullSizePhoto_->Status(session_.Source).Ok()) {
    fullSizePhoto_->Release();
    return TFinishResult::Failed;
  }
  photo = fullSizePhoto_->Picture(session_.Source);
  return photo.isNull() ? TFinishResult::Failed : TFinishResult::Done;
}

TFinishResult TMainEditor::FinishAtFullSize(const TFullSizeFinish& finish) {
  if (!FinishesAtSourceSize() || !DrawingPanel->GLReady()) return TFinishResult::Failed;
  const QString text = LangString(QStringLiteral("ObrazPowstaje"));
  if (!dialogs_->ShowProgress(text, 0)) return TFinishResult::Cancelled;
  QImage photo;
  const TFinishResult decoded = FullSizePhoto(text, photo);
  if (decoded != TFinishResult::Done) {
    dialogs_->ShowProgress(text, 1);
    return decoded;
  }
  const TLayerToSource map = LayerToSource(session_.Source);
  RefreshElementLight(session_);
  TFinishLayers layers;
  layers.Photo = session_.PhotoLayer.get();
  layers.Paint = session_.PaintLayer.get();
  layers.Tint = session_.TintLayer.get();
  layers.Width = session_.View.PhotoWidth;
  layers.Height = session_.View.PhotoHeight;
  layers.PaintOpacity = session_.PaintOpacity;
  layers.TintOpacity = session_.TintOpacity;
  layers.StickersOnBody = LayerHasCoverage(*session_.SelectionLayer);
  const QSize tile = LargestCaptureTile().boundedTo(QSize(4096, 4096));
  const TFinerInscriptions finerInscriptions(
      session_, *elementLight_, map, InscriptionEditor ? InscriptionEditor->Dpi() : 96);
  // The frame's own element drawing, at the source's scale, region by region.
  const auto categoriesOf = [](TElementGroup group) {
    return group == TElementGroup::StickersAndInscriptions
               ? std::array<int, 2>{CategoryStickers, CategoryInscriptions}
               : std::array<int, 2>{CategoryRims, CategoryCovers};
  };
  const QSize pictureSize = photo.size();
  const auto covers = [&](int top, int rows, TElementGroup group) {
    return !ElementsRegion(session_, categoriesOf(group), map, pictureSize, top, rows).isEmpty();
  };
  // The band holds picture rows from top on: regions are worked out on the picture and drawn
  // into the band's rows.
  const auto drawElements = [&](QImage& band, int top, int rows, TElementGroup group) {
    const std::array<int, 2> categories = categoriesOf(group);
    const QRect region = ElementsRegion(session_, categories, map, pictureSize, top, rows);
    for (int y = region.top(); y <= region.bottom(); y += tile.height())
      for (int x = region.left(); x <= region.right(); x += tile.width()) {
        const QRect part = QRect(x, y, tile.width(), tile.height()) & region;
        const bool drawn = DrawOverPicture(band, part.translated(0, -top), [&] {
          const TViewState view = session_.View;
          const bool wasRunning = session_.CaptureRunning;
          session_.CaptureRunning = true;
          session_.View.ViewScale = float(map.Step);
          session_.View.CentreX = map.OffsetX;
          session_.View.CentreY = map.OffsetY;
          session_.View.ScrollX = part.left();
          session_.View.ScrollY = part.top();
          session_.View.ViewWidth = part.width();
          session_.View.ViewHeight = part.height();
          for (const int category : categories)
            DrawElements(session_, category, elementLight_.get());
          session_.View = view;
          session_.CaptureRunning = wasRunning;
        });
        if (!drawn) return false;
      }
    return true;
  };
  const TFinishResult result = finish(photo, layers, map, drawElements, covers, [&](double done) {
    return dialogs_->ShowProgress(text, std::min(done, 0.999));
  });
  dialogs_->ShowProgress(text, 1);
  photo = QImage();
  // A photo too large to keep between saves goes with the save.
  if (!TFullSizePhoto::Keeps(session_.Source.Size)) fullSizePhoto_->Release();
  return result;
}

TFinishResult TMainEditor::RenderPictureAtSourceSize(QImage& picture) {
  return FinishAtFullSize([&](const QImage& photo, const TFinishLayers& layers,
                              const TLayerToSource& map, const TDrawElementsOverRows& draw,
                              const TElementsCoverRows& covers, const TFinishProgress& progress) {
    QImage full = photo;  // finished over a copy: the photo stays for the next save
    bool cancelled = false;
    const bool done = FinishAtSourceSize(full, layers, map, draw, covers, [&](double fraction) {
      cancelled = !progress(fraction);
      return !cancelled;
    });
    if (cancelled) return TFinishResult::Cancelled;
    if (!done) return TFinishResult::Failed;
    picture = std::move(full);
    return TFinishResult::Done;
  });
}

TFinishResult TMainEditor::SavePictureAtSourceSize(const QString& fileName, TPictureFormat format,
                                                   TSaveFailure& failure) {
  failure = TSaveFailure::None;
  return FinishAtFullSize([&](const QImage& photo, const TFinishLayers& layers,
                              const TLayerToSource& map, const TDrawElementsOverRows& draw,
                              const TElementsCoverRows& covers, const TFinishProgress& progress) {
    const TFullSizeSaveOutcome outcome =
        SaveAtSourceSize(photo, layers, map, draw, covers, fileName, format, progress);
    switch (outcome.Result) {
      case TFullSizeSaveResult::Done: return TFinishResult::Done;
      case TFullSizeSaveResult::Cancelled: return TFinishResult::Cancelled;
      case TFullSizeSaveResult::DrawingFailed: return TFinishResult::Failed;
      case TFullSizeSaveResult::WriteFailed: break;
    }
    failure = outcome.Failure;
    return TFinishResult::Done;  // the picture was made; the file could not be written
  });
}

// The result is null when no photo is loaded, the panel's GL is not ready or the capture fails.
QImage TMainEditor::CapturePicture() {
  QImage picture;
  RenderFinishedPicture(picture);
  return picture;
}

void TMainEditor::FinishPicture(TFinish what) {
  switch (what) {
    case TFinish::Save: SavePictureCommand(); break;
    case TFinish::Print: PrintPictureCommand(); break;
    case TFinish::Copy: CopyPictureCommand(); break;
  }
}

// Renders the picture and hands it to deliver, which returns an empty string on success or the
// text of the error to show. A failed rendering at the source's size is reported and then replaced
// by one at the editing size; a cancelled one ends the command.
void TMainEditor::DeliverFinishedPicture(
    const std::function<QString(const QImage& picture)>& deliver, bool atSourceSize) {
  QImage picture;
  if (atSourceSize && FinishesAtSourceSize()) {
    const TFinishResult result = RenderPictureAtSourceSize(picture);
    if (result == TFinishResult::Cancelled) return;  // nothing is written, printed or copied
    // The photo file no longer decodes as it did: the picture is made at the editing size.
    if (result == TFinishResult::Failed)
      dialogs_->ShowError(LangString(QStringLiteral("ObrazZrodlowyUszkodzony")));
  }
  // Still null when the source's size was not asked for, not available or failed.
  if (picture.isNull()) RenderFinishedPicture(picture);
  const QString failure =
      picture.isNull() ? LangString(QStringLiteral("ObrazNiedostepny")) : deliver(picture);
  if (!failure.isEmpty()) dialogs_->ShowError(failure);
}

void TMainEditor::SavePictureCommand() {
  if (!session_.PhotoLoaded()) return;
  QString filter;
  // The first of the dialog's formats is its default.
  const QString firstFilter = LangString(QStringLiteral("FiltrZapisu")).section(QStringLiteral(";;"), 0, 0);
  const QString suggested =
      SuggestedFile(LastPictureFolder, session_.Files.WorkFile(), LangString(QStringLiteral("PrzyrostekObrazu")),
                    PictureExtension(PictureFormatFor(QString(), firstFilter)));
  TPictureSizes sizes;
  sizes.Editing = QSize(session_.View.PhotoWidth, session_.View.PhotoHeight);
  if (FinishesAtSourceSize()) sizes.Full = session_.Source.Size;
  const QString chosen = dialogs_->ChooseSaveFile(suggested, filter, sizes);
  if (chosen.isEmpty()) return;
  const TPictureFormat format = PictureFormatFor(chosen, filter);
  const QString fileName = WithPictureExtension(chosen, format);
  // The dialog asked about replacing the name as typed; a name given the format's extension
  // here ("auto.gif.jpg") is asked about here.
  if (fileName != chosen && QFileInfo::exists(fileName) &&
      !dialogs_->Ask(TQuestion::Editor, LangString(QStringLiteral("Pytanie")),
                     LangString(QStringLiteral("ZastapicPlik"))
                         .arg(QDir::toNativeSeparators(fileName))))
    return;
  if (QFileInfo(QFileInfo(fileName).absolutePath()).isDir())
    LastPictureFolder = QFileInfo(fileName).absolutePath();
  const auto failureText = [&](TSaveFailure failure) {
    return LangString(QStringLiteral("ZapisNieudany")).arg(QDir::toNativeSeparators(fileName)) +
           QLatin1Char('\n') + LangString(QLatin1String(SaveFailureKey(failure)));
  };
  // At the photo's own size the picture goes to the file band by band as it is made.
  if (sizes.Full.isValid() && sizes.AtFull && FinishesAtSourceSize()) {
    TSaveFailure failure = TSaveFailure::None;
    const TFinishResult result = SavePictureAtSourceSize(fileName, format, failure);
    if (result == TFinishResult::Cancelled) return;  // nothing is written
    if (result == TFinishResult::Done) {
      if (failure != TSaveFailure::None) dialogs_->ShowError(failureText(failure));
      return;
    }
    // The photo file no longer decodes as it did: the picture is made at the editing size.
    dialogs_->ShowError(LangString(QStringLiteral("ObrazZrodlowyUszkodzony")));
  }
  // The flattened picture does not keep the work (layers, marking, elements): only a saved
  // project counts as saved.
  DeliverFinishedPicture([&](const QImage& picture) {
    const TSaveFailure failure = SavePicture(picture, fileName, format);
    return failure == TSaveFailure::None ? QString() : failureText(failure);
  }, false);
}

void TMainEditor::PrintPictureCommand() {
  if (!session_.PhotoLoaded()) return;
  QPrinter printer(QPrinter::HighResolution);
  // Only the orientation is taken from this size, so the editing size serves although the print
  // may be made at the source's size. It is set before the dialog opens, and the picture is
  // rendered only once the dialog is accepted.
  PreparePrinter(printer, QSize(session_.View.PhotoWidth, session_.View.PhotoHeight));
  if (!dialogs_->SetUpPrinter(printer)) return;
  DeliverFinishedPicture([&](const QImage& picture) {
    return PrintPicture(printer, picture) ? QString() : LangString(QStringLiteral("DrukNieudany"));
  }, true);
}

void TMainEditor::CopyPictureCommand() {
  if (!session_.PhotoLoaded()) return;
  DeliverFinishedPicture([](const QImage& picture) {
    // The clipboard call returns no result, so copying reports no failure of its own.
    QGuiApplication::clipboard()->setImage(picture);
    return QString();
  }, true);
}
