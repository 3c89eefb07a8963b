// The tool panel's table and commands headless, through a recording TEditorEnv.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "ColourProfile.h"
#include "IniFile.h"
#include "Elements.h"
#include "IccSamples.h"
#include "History.h"
#include "ToolPanel.h"
#include "EditSession.h"

namespace {

class TRecordingEnv : public TEditorEnv {
 public:
  TEditSession& Session() override { return session; }
  void ReleaseButtons(bool keepClicked) override { releases.push_back(keepClicked); }
  void OpenPicker(TPicker picker) override { pickers.push_back(picker); }
  bool Ask(const QString& textKey) override {
    questions.push_back(textKey);
    return true;
  }
  QString ChooseFile(TFileChoice) override {
    ++choices;
    return file;
  }
  void ReportError(const TUserError& error) override { errors.push_back(error); }
  void FinishPicture(TFinish what) override { finishes.push_back(what); }

  std::vector<bool> releases;  // true: the clicked button was kept
  std::vector<TPicker> pickers;
  std::vector<QString> questions;
  std::vector<TUserError> errors;
  std::vector<TFinish> finishes;
  int choices = 0;
  QString file;
  TEditSession session;
};

class ToolPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* layer : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
      *layer = std::make_unique<TTiledLayer>();
    session.View.PhotoWidth = 640;
    session.View.PhotoHeight = 480;
  }
  // A polygon with two corners in progress.
  void PolygonInProgress() {
    session.Polygon.PolygonIdle = false;
    session.Polygon.PolygonCount = 2;
  }
  TRecordingEnv env;
  TEditSession& session = env.session;
};

// The element modes keep the same tool in the same slot, so a hand used to one finds it in all.
TEST(ToolPanelSlots, ElementModesShareTheirToolSlots) {
  const struct {
    int slot;
    uint8_t action;
  } shared[] = {{3, ActionMove}, {4, ActionScale}, {5, ActionRotate}, {6, ActionCorner}, {8, ActionDelete},
                {11, ActionLight}};
  for (TMode mode : {TMode::Stickers, TMode::Inscriptions, TMode::Rims, TMode::Covers})
    for (const auto& s : shared) {
      EXPECT_EQ(ToolCell(mode, s.slot).Arms, s.action) << ModeKey(mode) << " slot " << s.slot;
      EXPECT_EQ(ToolCell(mode, s.slot).Command, nullptr);
    }
  // The words drawn on those buttons follow the tools: a shared slot is labelled alike in every
  // element mode, in both languages.
  for (const char* file : {"lang.ini", "lang-en.ini"}) {
    const TIniFile texts = TIniFile::FromFile(QStringLiteral(CARSTYLER_SOURCE_DIR "/runtime/") + file);
    for (const auto& s : shared) {
      const QString label = texts.ReadString(QStringLiteral("Strings"),
                                             QStringLiteral("ETYKIETA_NAKLEJKI%1").arg(s.slot));
      if (label.isEmpty()) continue;  // a slot whose picture carries no word
      for (const char* mode : {"FELGI", "BREWKI", "NAPISY"})
        EXPECT_EQ(texts.ReadString(QStringLiteral("Strings"),
                                   QStringLiteral("ETYKIETA_%1%2").arg(QLatin1String(mode)).arg(s.slot)),
                  label)
            << file << " " << mode << " slot " << s.slot;
    }
  }
}

// The element modes' cells; those of the photo, marking, painting, tint and finishing modes are
// checked through the main window, with the buttons they latch and the layers they clear.
TEST_F(ToolPanel, EverySlotDisarmsReleasesTheOthersAndArmsOrRunsItsCell) {
  enum Poly { kKept, kDropped };
  struct Row {
    TMode mode;
    int slot;
    uint8_t action;                 // armed afterwards
    Poly polygon;                   // what became of a polygon in progress
    std::vector<bool> releases;     // ReleaseButtons calls, in order
  } rows[] = {
      {TMode::Stickers, 7, ActionOpacity, kDropped, {true}},
      {TMode::Stickers, 10, ActionColor, kDropped, {true}},
      {TMode::Rims, 3, ActionMove, kKept, {true}},
      {TMode::Rims, 5, ActionRotate, kKept, {true}},
      {TMode::Rims, 9, ActionNone, kDropped, {true}},         // rims have no mirror
      {TMode::Rims, 10, ActionNone, kDropped, {true}},
      {TMode::Covers, 7, ActionColor, kDropped, {true}},      // covers colour instead of fading
      {TMode::Covers, 9, ActionMirror, kDropped, {true}},
      {TMode::Inscriptions, 9, ActionColor, kDropped, {true}},
      {TMode::Inscriptions, 10, ActionNone, kDropped, {true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(ModeKey(row.mode)) + " slot " + std::to_string(row.slot));
    env.releases.clear();
    session.PointerAction = ActionZoom;
    PolygonInProgress();
    session.Polygon.PolygonSubtract = true;

    RunToolSlot(row.mode, row.slot, true, env);

    EXPECT_EQ(session.PointerAction, row.action);
    EXPECT_EQ(env.releases, row.releases);
    EXPECT_EQ(session.Polygon.PolygonIdle, row.polygon == kDropped);
    EXPECT_EQ(session.Polygon.PolygonCount, row.polygon == kDropped ? 0 : 2);
    AbandonPolygon(session.Polygon);
  }
}

TEST_F(ToolPanel, SecondClickOnSlotTwoOnlySwitchesItsPolygonOff) {
  session.PointerAction = ActionPolygon;
  PolygonInProgress();
  session.SelectionLayer->Pixel(10, 10)[3] = 200;
  RunToolSlot(TMode::Selection, 2, false, env);
  EXPECT_EQ(session.PointerAction, ActionNone);
  EXPECT_TRUE(session.Polygon.PolygonIdle);
  EXPECT_EQ(session.Polygon.PolygonCount, 0);
  EXPECT_TRUE(env.releases.empty());
  EXPECT_EQ(session.SelectionLayer->Pixel(10, 10)[3], 200);  // the selection was not cleared

  RunToolSlot(TMode::Selection, 2, true, env);  // the first click clears and starts anew
  EXPECT_EQ(session.PointerAction, ActionPolygon);
  EXPECT_FALSE(session.Polygon.PolygonIdle);
  EXPECT_EQ(session.SelectionLayer->Pixel(10, 10)[3], 0);
}

TEST_F(ToolPanel, ColourSlotsOpenTheColourChooser) {
  RunToolSlot(TMode::Paint, 7, true, env);
  RunToolSlot(TMode::Tint, 4, true, env);
  EXPECT_EQ(env.pickers, (std::vector<TPicker>{TPicker::Color, TPicker::Color}));
}

TEST_F(ToolPanel, AddSlotsOpenTheirPickerAndFinishingSlotsHandOverThePicture) {
  for (TMode mode : {TMode::Rims, TMode::Covers, TMode::Stickers, TMode::Inscriptions})
    RunToolSlot(mode, 2, true, env);
  EXPECT_EQ(env.pickers, (std::vector<TPicker>{TPicker::Element, TPicker::Element,
                                               TPicker::Element, TPicker::Inscription}));
  EXPECT_EQ(session.PointerAction, ActionNone);

  env.releases.clear();
  for (int slot : {2, 3, 5}) RunToolSlot(TMode::Finish, slot, true, env);
  EXPECT_EQ(env.finishes,
            (std::vector<TFinish>{TFinish::Save, TFinish::Print, TFinish::Copy}));
  // Each releases its own button before the picture is made.
  EXPECT_EQ(env.releases, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(ToolPanel, ClearingPaintEmptiesBothLayersAndUnlimitsTheBrush) {
  session.PaintLayer->Pixel(5, 5)[3] = 255;
  session.PaintAreaLayer->Pixel(5, 5)[3] = 255;
  session.Polygon.PaintLimitedToArea = true;
  session.Polygon.PolygonMask[100] = 255;
  RunToolSlot(TMode::Paint, 8, true, env);
  EXPECT_EQ(session.PaintLayer->Pixel(5, 5)[3], 0);
  EXPECT_EQ(session.PaintAreaLayer->Pixel(5, 5)[3], 0);
  EXPECT_FALSE(session.Polygon.PaintLimitedToArea);
  EXPECT_EQ(session.Polygon.PolygonMask[100], 0);
  EXPECT_EQ(env.releases, (std::vector<bool>{true, false}));
}

TEST_F(ToolPanel, OpeningAPhotoThatFailsReportsWhyAndKeepsTheWork) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  session.SelectionLayer->Pixel(10, 10)[3] = 200;

  env.file = QString();  // cancelled: nothing happens
  RunToolSlot(TMode::Photo, 2, true, env);
  EXPECT_EQ(env.choices, 1);
  EXPECT_TRUE(env.errors.empty());

  env.file = QDir(dir.path()).filePath("gone.jpg");
  RunToolSlot(TMode::Photo, 5, true, env);
  EXPECT_EQ(env.choices, 2);
  ASSERT_EQ(env.errors.size(), 1u);
  EXPECT_EQ(env.errors[0].Key, "BladZdjecia");
  EXPECT_EQ(env.errors[0].Args, QStringList{"gone.jpg"});
  EXPECT_EQ(env.errors[0].DetailKey, "ZdjecieNieOtwiera");
  EXPECT_EQ(session.View.PhotoWidth, 640);
  EXPECT_EQ(session.SelectionLayer->Pixel(10, 10)[3], 200);
}

// A photo whose colour profile parses but describes no real screen opens as sRGB, and the user
// is told why its colours may look different; a real profile opens without a word.
TEST_F(ToolPanel, OpeningAPhotoWithAnUnusableProfileOpensItAndSaysSo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(qRgb(200, 80, 40));
  QByteArray plain;
  QBuffer buffer(&plain);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(picture);
  const QByteArray real = RgbIccProfile({0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290},
                                        TToneCurve::Srgb);
  QByteArray black = real;
  for (const char* tag : {"rXYZ", "gXYZ", "bXYZ"})
    black = icc_samples::WithTagData(black, tag, icc_samples::XyzTagData(0, 0, 0));
  ASSERT_NE(black, real);
  for (const bool usable : {true, false}) {
    SCOPED_TRACE(usable ? "a real profile" : "all-zero colourants");
    env.errors.clear();
    env.file = QDir(dir.path()).filePath(usable ? "p3.jpg" : "czarne.jpg");
    QFile file(env.file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(icc_samples::JpegWithIccProfile(plain, usable ? real : black));
    file.close();
    RunToolSlot(TMode::Photo, 2, true, env);
    EXPECT_EQ(session.View.PhotoWidth, 40) << "the photo opened";
    if (usable) {
      EXPECT_TRUE(env.errors.empty());
    } else {
      ASSERT_EQ(env.errors.size(), 1u);
      EXPECT_EQ(env.errors[0].Key, "ZdjecieProfilPominiety");
      EXPECT_EQ(env.errors[0].Args, QStringList{"czarne.jpg"});
      const QRgb shown = qRgb(session.PhotoLayer->Pixel(20, 15)[0],
                              session.PhotoLayer->Pixel(20, 15)[1],
                              session.PhotoLayer->Pixel(20, 15)[2]);
      EXPECT_GT(qRed(shown), 150) << "not turned black";
    }
  }
}

TEST_F(ToolPanel, ModesSetTheirTargetsAndCategory) {
  ApplyModeState(session, TMode::Tint);
  EXPECT_EQ(session.PolygonTarget, session.TintLayer.get());
  EXPECT_EQ(session.ColorTarget, &session.TintColor);
  EXPECT_TRUE(session.Polygon.PolygonAlphaOnly);
  EXPECT_EQ(session.ElementCategory, CategoryNone);
  ApplyModeState(session, TMode::Covers);  // element modes keep the polygon's and colour's targets
  EXPECT_EQ(session.PolygonTarget, session.TintLayer.get());
  EXPECT_EQ(session.ColorTarget, &session.TintColor);
  EXPECT_EQ(session.ElementCategory, 2);
  ApplyModeState(session, TMode::Selection);
  EXPECT_EQ(session.PolygonTarget, session.SelectionLayer.get());
  EXPECT_FALSE(session.Polygon.PolygonAlphaOnly);

  TMode mode;
  ASSERT_TRUE(ModeOf(QStringLiteral("PRZYCIEMNIANIE"), mode));
  EXPECT_EQ(mode, TMode::Tint);
  EXPECT_FALSE(ModeOf(QString(), mode));
  EXPECT_FALSE(ModeOf(QStringLiteral("zdjecie"), mode));
}

}  // namespace

// Two sessions side by side: commands, the history and the element list of one leave the other
// exactly as it was.
TEST(EditSession, TwoSessionsEditIndependently) {
  TRecordingEnv first, second;
  for (TRecordingEnv* env : {&first, &second}) {
    TEditSession& s = env->session;
    for (auto* layer : s.LayerHolders()) *layer = std::make_unique<TTiledLayer>();
    s.View.PhotoWidth = 640;
    s.View.PhotoHeight = 480;
    s.SelectionLayer->Pixel(10, 10)[3] = 200;
    TPlacedElement& e = AppendElement(s);
    e.Present = 1;
    e.Corners.c[0] = {100, 50, 0, 1};
    s.StartHistory();
  }
  TEditSession& edited = first.session;
  const TEditSession& other = second.session;

  RunToolSlot(TMode::Selection, 4, true, first);  // clear the marking
  RunToolSlot(TMode::Photo, 3, true, first);      // mirror the picture and its elements
  ApplyModeState(edited, TMode::Tint);
  EXPECT_EQ(edited.SelectionLayer->Pixel(10, 10)[3], 0);
  EXPECT_NE(edited.Elements[0].Corners.c[0].x, 100);
  EXPECT_EQ(edited.PolygonTarget, edited.TintLayer.get());
  EXPECT_EQ(edited.History->Steps(), 2u);

  EXPECT_EQ(other.SelectionLayer->Pixel(10, 10)[3], 200);
  EXPECT_EQ(other.Elements[0].Corners.c[0].x, 100);
  EXPECT_EQ(other.PolygonTarget, nullptr);
  EXPECT_EQ(other.History->Steps(), 0u);
  EXPECT_TRUE(second.releases.empty());

  // Undo works on its own session's layers and elements.
  ASSERT_TRUE(edited.History->Undo());
  ASSERT_TRUE(edited.History->Undo());
  EXPECT_EQ(edited.SelectionLayer->Pixel(10, 10)[3], 200);
  EXPECT_EQ(edited.Elements[0].Corners.c[0].x, 100);
  EXPECT_EQ(other.SelectionLayer->Pixel(10, 10)[3], 200);
}
