#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <vector>

#include "InscriptionFonts.h"
#include "InscriptionLayout.h"
#include "View.h"

namespace {

constexpr int kDpi = 96;

class CountingMeasure : public TTextMeasure {
 public:
  explicit CountingMeasure(TTextMeasure& inner) : inner_(inner) {}
  QSize Measure(int points) override {
    ++count;
    return inner_.Measure(points);
  }
  int count = 0;

 private:
  TTextMeasure& inner_;
};

// A text whose box grows in fixed steps per point: known answers without any font.
class LinearMeasure : public TTextMeasure {
 public:
  LinearMeasure(int widthPerPoint, int heightPerPoint)
      : width_(widthPerPoint), height_(heightPerPoint) {}
  QSize Measure(int points) override { return {width_ * points, height_ * points}; }

 private:
  int width_, height_;
};

QFont At(const QString& family, int points) { return InscriptionFont(family, points, kDpi); }

// The bounding box of the dark pixels; empty when there are none.
QRect Ink(const QImage& bitmap) {
  QRect box;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      if (qBlue(bitmap.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

TEST(InscriptionSizeTest, KnownAnswersOfTheSearch) {
  struct Case {
    const char* name;
    int widthPerPoint, heightPerPoint;
    int size;
  } cases[] = {
      {"limited by width: 51 * 10 = 510 fits, 520 does not", 10, 1, 51},
      {"limited by height", 1, 4, 128},
      {"exact fit at the limit", 8, 2, 64},
      {"size 2 too large already", 300, 1, 1},
      {"size 2 exactly at the limit", 256, 1, 2},
      {"a box that never grows stops at the cap", 0, 0, kInscriptionMaxPoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinearMeasure linear(c.widthPerPoint, c.heightPerPoint);
    EXPECT_EQ(FitSizeStepwise(linear), c.size);
    for (int guess : {1, 2, 7, 50, 51, 52, 500, 100000}) {
      SCOPED_TRACE(guess);
      EXPECT_EQ(FitSize(linear, kDpi, kInscriptionBitmapSize, guess), c.size);
    }
  }
}

// The search must give exactly the one-by-one loop's size in every font the list offers, whatever
// the font's hinting and rounding, with a fraction of its measurements. Short texts make the loop
// climb to large sizes, slowly, so they run on every few fonts only.
TEST(InscriptionSizeTest, SearchEqualsTheStepwiseLoopInTheListedFonts) {
  const struct {
    QString text;
    int everyNthFont;
  } cases[] = {{" I ", 5}, {" abc ", 4}, {" Wyścigówka 77 ", 1}, {" ŻÓŁĆ gęślą jaźń ", 1},
               {" Klub Miłośników Motoryzacji 77 ", 1}};
  const QStringList families = PolishFontFamilies();
  ASSERT_FALSE(families.isEmpty());
  for (const auto& c : cases) {
    long stepwiseTotal = 0, searchTotal = 0;
    for (int i = 0; i < families.size(); i += c.everyNthFont) {
      const QString& family = families[i];
      SCOPED_TRACE((family + " |" + c.text + "|").toStdString());
      TFontTextMeasure font(family, c.text, kDpi);
      CountingMeasure stepwise(font), search(font);
      const int expected = FitSizeStepwise(stepwise);
      EXPECT_EQ(LayoutInscription(c.text.mid(1, c.text.size() - 2), family, kDpi).Points,
                expected);
      // Without a good first guess as well.
      EXPECT_EQ(FitSize(search, kDpi), expected);
      EXPECT_LE(search.count, 6);
      stepwiseTotal += stepwise.count;
      searchTotal += search.count;
    }
    // Even the longest text, where the loop stops early, costs it several times more.
    EXPECT_GE(stepwiseTotal, 5 * searchTotal) << c.text.toStdString();
  }
}

TEST(InscriptionLayoutTest, EdgeCasesOfTheTextsBox) {
  const QString family = QStringLiteral("DejaVu Sans");
  {
    SCOPED_TRACE("an empty text places two spaces, invisible");
    const TInscriptionLayout l = LayoutInscription(QString(), family, kDpi);
    EXPECT_EQ(l.Text, QStringLiteral("  "));
    const QFontMetrics m(At(family, l.Points));
    EXPECT_EQ(l.Width, m.horizontalAdvance(QStringLiteral("  ")));
    EXPECT_EQ(l.Height, m.height());
    EXPECT_GT(l.Width, 0);
    EXPECT_TRUE(Ink(RenderInscription(l)).isEmpty());
  }
  {
    SCOPED_TRACE("one letter is limited by the height");
    const TInscriptionLayout l = LayoutInscription(QStringLiteral("I"), family, kDpi);
    EXPECT_LE(l.Height, 512);
    EXPECT_GT(QFontMetrics(At(family, l.Points + 1)).height(), 512);
    EXPECT_LE(QFontMetrics(At(family, l.Points + 1)).horizontalAdvance(l.Text), 512);
  }
  {
    SCOPED_TRACE("a long text is limited by the width");
    const TInscriptionLayout l =
        LayoutInscription(QStringLiteral("Klub Miłośników Motoryzacji 77"), family, kDpi);
    EXPECT_LE(l.Width, 512);
    EXPECT_GT(QFontMetrics(At(family, l.Points + 1)).horizontalAdvance(l.Text), 512);
    EXPECT_LT(l.Height, 100);
  }
}

// Black text on white, centred on its box, and never cut by the bitmap's edge, in every font the
// list offers.
TEST(InscriptionLayoutTest, RenderedTextStaysInsideTheBitmap) {
  const QStringList texts = {QStringLiteral("I"), QStringLiteral("ŻÓŁW"),
                             QStringLiteral("Wyścigówka 77"),
                             QStringLiteral("Zażółć gęślą jaźń, ŹDŹBŁO 123")};
  for (const QString& family : PolishFontFamilies()) {
    for (const QString& text : texts) {
      SCOPED_TRACE((family + " " + text).toStdString());
      const TInscriptionLayout l = LayoutInscription(text, family, kDpi);
      const int x = 256 - l.Width / 2, y = 256 - l.Height / 2;
      EXPECT_GE(x, 0);
      EXPECT_GE(y, 0);
      EXPECT_LE(x + l.Width, 512);
      EXPECT_LE(y + l.Height, 512);
      const QImage bitmap = RenderInscription(l);
      ASSERT_EQ(bitmap.size(), QSize(512, 512));
      ASSERT_EQ(bitmap.format(), QImage::Format_RGB888);
      const QRect ink = Ink(bitmap);
      ASSERT_FALSE(ink.isEmpty());
      EXPECT_TRUE(QRect(1, 1, 510, 510).contains(ink)) << ink.x() << "," << ink.y() << " "
                                                       << ink.width() << "x" << ink.height();
      EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 255));
      // The ink stands centred on the bitmap's middle, give or take the side bearings.
      EXPECT_NEAR(ink.center().x(), 256, l.Width / 4 + 4);
    }
  }
}

TEST(InscriptionLayoutTest, QuadShowsTheTextsBoxAtHalfSizeInTheMiddleOfTheView) {
  TViewState view;
  view.ViewScale = 0.5f;
  view.ScrollX = 10;
  view.ScrollY = 20;
  view.ViewWidth = 800;
  view.ViewHeight = 600;
  // Centre of the view in zoomed photo space (410, 320); the text box 400 x 100.
  const QuadCorners q = InscriptionCorners(400, 100, view);
  const float expected[4][4] = {
      {620, 690, 56 / 512.f, 206 / 512.f},   // left-bottom
      {1020, 690, 456 / 512.f, 206 / 512.f},  // right-bottom
      {1020, 590, 456 / 512.f, 306 / 512.f},  // right-top
      {620, 590, 56 / 512.f, 306 / 512.f},   // left-top
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(q.c[k].x, expected[k][0]);
    EXPECT_FLOAT_EQ(q.c[k].y, expected[k][1]);
    EXPECT_FLOAT_EQ(q.c[k].s, expected[k][2]);
    EXPECT_FLOAT_EQ(q.c[k].t, expected[k][3]);
  }
  // An odd size keeps its half pixels.
  view.ViewScale = 1;
  const QuadCorners odd = InscriptionCorners(511, 3, view);
  EXPECT_FLOAT_EQ(odd.c[0].x, 410 - 127.75f);
  EXPECT_FLOAT_EQ(odd.c[1].s, 511.5f / 512);
  EXPECT_FLOAT_EQ(odd.c[0].t, 254.5f / 512);
}

TEST(InscriptionFontsTest, TheListHoldsExactlyTheFamiliesThatWritePolish) {
  const QStringList listed = PolishFontFamilies();
  EXPECT_TRUE(listed.contains(QStringLiteral("DejaVu Sans")));
  const QString letters = QString::fromUtf16(kPolishLetters) + "AZaz";
  for (const QString& family : QFontDatabase::families()) {
    SCOPED_TRACE(family.toStdString());
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    // A family that resolves to another face cannot be checked this way.
    if (!raw.isValid() || raw.familyName() != family) continue;
    bool all = true;
    for (QChar c : letters) all = all && raw.supportsCharacter(c);
    // Listed by the family's own name when several foundries provide it.
    const QString own = family.endsWith(']') ? family.left(family.lastIndexOf(" [")) : family;
    EXPECT_EQ(listed.contains(own), all);
  }
}

// A family installed from two foundries is offered once, under the name the user knows.
TEST(InscriptionFontsTest, EachFamilyListedOnceWithoutItsFoundry) {
  QStringList listed = PolishFontFamilies();
  for (const QString& family : listed) EXPECT_FALSE(family.endsWith(']')) << family.toStdString();
  EXPECT_EQ(listed.removeDuplicates(), 0);
}

// For a picture larger than the editor's, an inscription is drawn again finer: the same letters
// where they were (brought back to the bitmap's size it is the placed mask), with sharper edges;
// a mask another text or font drew is kept instead.
TEST(InscriptionLayoutTest, DrawnFinerOnlyWhenItDrawsThePlacedMask) {
  const QString family = QStringLiteral("DejaVu Sans");
  const QString text = QStringLiteral("Żółta 77");
  const QImage mask = RenderInscription(LayoutInscription(text, family, kDpi));
  const QImage finer = RenderInscriptionFiner(text, family, kDpi, mask, 4);
  ASSERT_EQ(finer.size(), QSize(2048, 2048));
  // Partly covered pixels (the letters' edges) are a thinner band at the finer size.
  const auto edgeShare = [](const QImage& picture) {
    qint64 edge = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const int v = qBlue(picture.pixel(x, y));
        edge += v > 16 && v < 240;
      }
    return double(edge) / (double(picture.width()) * picture.height());
  };
  EXPECT_LT(edgeShare(finer) * 2, edgeShare(mask));
  EXPECT_TRUE(RenderInscriptionFiner(QStringLiteral("Inna 78"), family, kDpi, mask, 4).isNull());
  EXPECT_TRUE(RenderInscriptionFiner(text, family, kDpi, mask, 1).isNull());
}
