// Polygon corners clicked with the real mouse on the drawing panel: where they land in the photo,
// where the frame draws the outline and where the rubber band ends, on the panel's own frame.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "Device.h"
#include "EditorFixture.h"
#include "EditSession.h"

namespace {

// The outline is opaque grey; the test photos are red and the marked body shows as a pinkish
// pulse, so a grey pixel near a point means the line passes there.
bool Grey(Rgb c) {
  return std::abs(c.r - c.g) <= 2 && std::abs(c.g - c.b) <= 2;
}

// Within two pixels: the rasteriser leaves out a strip's last pixel and vertices may fall on
// pixel borders.
bool LineNear(const PanelFrame& f, QPointF p) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (Grey(f.At(int(p.x()) + dx, int(p.y()) + dy))) return true;
  return false;
}

}  // namespace

class PolygonClickTest : public EditorTest {
 protected:
  // Corners of an earlier polygon, inside both test photos.
  static constexpr QPoint kEarlier[] = {{249, 166}, {609, 176}, {599, 436}, {259, 426}, {244, 306}};

  void OpenRedPhoto(QSize size) {
    QImage photo(size, QImage::Format_RGB888);
    photo.fill(QColor(200, 30, 30));
    const QString path = dir_.filePath(QString("red-%1x%2.bmp").arg(size.width()).arg(size.height()));
    ASSERT_TRUE(photo.save(path));
    ASSERT_TRUE(E().OpenPhoto(path, false));
    E().DrawFrame();  // centres the photo
  }

  // A click as a user makes it: the pointer arrives with one move, then press and release.
  void ClickAt(QPoint panel) {
    Move(panel);
    Press(panel);
    Release(panel);
  }

  QTemporaryDir dir_;
};

// The tools act at the reported mouse position, the cursor's hotspot at the centre of its
// crosshair: corners land on the photo pixel under that point, the outline runs through those
// points, and right after a click the band ends there too, not at a point left over from an
// earlier polygon.
TEST_F(PolygonClickTest, CornersLandUnderTheCrosshairAndTheBandEndsAtThePointer) {
  struct Case {
    QSize photo;
    float scale;  // the fit scale the photo is shown at
    std::vector<QPoint> clicks;
    std::vector<TPolygonPoint> corners;  // photo pixels under the clicks
  };
  const Case cases[] = {
      // 400 x 300 at 1:1, centred: the photo starts at panel (223.5, 150.5).
      {{400, 300}, 1.0f, {{309, 206}, {509, 256}, {359, 406}}, {{85, 55}, {285, 105}, {135, 255}}},
      // 1694 x 1202 fits at exactly 0.5 with no centring.
      {{1694, 1202}, 0.5f, {{309, 206}, {609, 266}, {429, 506}}, {{618, 412}, {1218, 532}, {858, 1012}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photo.width());
    OpenRedPhoto(c.photo);
    ASSERT_FLOAT_EQ(session.View.ViewScale, c.scale);
    SwitchMode("ZAZNACZANIE");
    Click(Slot(2));
    ASSERT_EQ(session.PointerAction, ActionPolygon);

    // An earlier polygon with more corners, closed at its first corner: its points stay in the
    // table after it is applied.
    answers = {true};
    for (QPoint p : kEarlier) ClickAt(p);
    ClickAt(kEarlier[0] + QPoint(2, 1));
    ASSERT_EQ(questions.size(), 1);
    questions.clear();
    ASSERT_EQ(session.Polygon.PolygonCount, 0);

    for (size_t i = 0; i < c.clicks.size(); ++i) {
      SCOPED_TRACE(i);
      ClickAt(c.clicks[i]);
      ASSERT_EQ(session.Polygon.PolygonCount, int(i) + 1);
      EXPECT_EQ(session.Polygon.PolygonPoints[i + 1], c.corners[i]);
      EXPECT_EQ(session.Polygon.PolygonPoints[i + 2], c.corners[i]) << "band ends at the pointer";

      const QPointF at = c.clicks[i];
      const PanelFrame f = ReadPanel();
      if (i > 0) {  // a single corner has no line yet
        const QPointF prev = c.clicks[i - 1];
        EXPECT_TRUE(LineNear(f, at)) << "outline through the crosshair";
        EXPECT_TRUE(LineNear(f, (prev + at) / 2)) << "edge between the clicked points";
        EXPECT_TRUE(LineNear(f, prev * 0.25 + at * 0.75));
      }
      // Nothing beyond the pointer towards any corner of the earlier polygon.
      for (QPoint old : kEarlier) {
        const QPointF stale = at + (QPointF(old) - at) * 0.5;
        EXPECT_FALSE(LineNear(f, stale)) << "band towards a stale point " << old.x() << ","
                                         << old.y();
      }
    }
    // A move then carries the band on from the last corner.
    const QPoint next(569, 426);
    Move(next);
    Move(next);
    const QPointF last = c.clicks.back();
    const QPointF end = next;
    EXPECT_TRUE(LineNear(ReadPanel(), (last + end) / 2));
    Press(next, Qt::RightButton);
    Release(next, Qt::RightButton);
  }
}

// On the sample photo, at its own fit scale: a polygon marked along known points has its corners
// on the photo pixels under the clicks, the band runs on to the pointer, and the panel shows the
// adding polygon cursor. CARSTYLER_POLYGON_PNG names a file to keep a picture of the editor in,
// with the clicks marked and the cursor drawn at the pointer, for looking at.
TEST_F(PolygonClickTest, PolygonOnTheSamplePhotoFollowsTheClicks) {
  LoadCursors();
  SwitchMode("ZAZNACZANIE");
  Click(Slot(2));
  const std::vector<QPoint> clicks = {{150, 330}, {260, 250}, {470, 215}, {640, 260},
                                      {770, 330}, {760, 420}, {200, 430}};
  for (QPoint p : clicks) ClickAt(p);
  ASSERT_EQ(session.Polygon.PolygonCount, int(clicks.size()));
  for (size_t i = 0; i < clicks.size(); ++i) {
    const TPolygonPoint corner = session.Polygon.PolygonPoints[i + 1];
    const QPoint back = PanelPosOf(QPointF(corner.x, corner.y));
    EXPECT_LE((back - clicks[i]).manhattanLength(), 2) << "corner " << i;
  }
  const QPoint pointer(300, 470);
  Move(pointer);
  Move(pointer);
  const TPolygonPoint bandEnd = session.Polygon.PolygonPoints[clicks.size() + 1];
  EXPECT_LE((PanelPosOf(QPointF(bandEnd.x, bandEnd.y)) - pointer).manhattanLength(), 2);
  ReadPanel();  // a frame puts up the cursor of the armed tool
  const QCursor shown = E().Probe().DrawingPanel->cursor();
  const QCursor cursor = ScreenCursor(13);
  EXPECT_EQ(shown.hotSpot(), cursor.hotSpot());
  EXPECT_EQ(shown.pixmap().toImage(), cursor.pixmap().toImage());

  const QString path = QProcessEnvironment::systemEnvironment().value("CARSTYLER_POLYGON_PNG");
  if (path.isEmpty()) return;
  QImage shot = EditorShot();
  QPainter p(&shot);
  // Small marks at the reported click positions, the cursor picture at the pointer.
  p.setPen(QPen(QColor(40, 220, 255), 1));
  for (QPoint c : clicks) p.drawRect(QRect(E().Probe().DrawingPanel->pos() + c - QPoint(1, 1), QSize(2, 2)));
  p.drawPixmap(E().Probe().DrawingPanel->pos() + pointer - cursor.hotSpot(), cursor.pixmap());
  p.end();
  ASSERT_TRUE(shot.save(path)) << path.toStdString();
  std::cout << "picture: " << path.toStdString() << std::endl;
}
