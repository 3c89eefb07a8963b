/*
 * Checks how SkinButton finds a button's pictures and hint from a prefix and the button's caption.
 * Each test saves plain one-colour PNG files in a temporary resource directory, sets the caption,
 * skins the button and then compares sizes and colours to see which file was taken. The hints come
 * from lang.ini in the same directory, which has to be opened before the button is skinned.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "ButtonImage.h"
#include "Device.h"

namespace {

// A picture is identified by its size and a fill colour.
struct Pic {
  int w, h;
  QRgb rgb;
};

// The mask drops the alpha byte, so a pixel 0xFF222222 compares equal to 0x222222. A missing
// picture gives 0, so no test picture may be black.
QRgb ColorOf(const QImage& img) { return img.isNull() ? 0 : img.pixel(0, 0) & 0xFFFFFF; }

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetResourceRoot(dir_.path() + "/");
    SetProgramDir(dir_.path());
  }
  void TearDown() override {
    SetResourceRoot(QString());
    FreeLangIni();
  }
  // The file gets the bare resource name without an extension; the format is therefore named in
  // the save call.
  void Resource(const QString& name, Pic p) {
    QImage img(p.w, p.h, QImage::Format_RGB888);
    img.fill(QColor::fromRgb(p.rgb));
    ASSERT_TRUE(img.save(dir_.filePath(name), "PNG"));
  }
  void Lang(const QByteArray& text) {
    QFile f(dir_.filePath("lang.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Strings]\n" + text);
    // Closing flushes the text to disk before OpenLangIni reads the file.
    f.close();
    OpenLangIni();
  }
  QTemporaryDir dir_;
};

struct SkinCase {
  const char* name;
  std::map<QString, Pic> resources;
  QString prefix, caption;
  bool found;
  QSize size;
  QRgb hover, on, off;  // expected fill colours; 0 = no picture
};

// Joins the directory set-up of SkinTest with the table's parameter, so each row starts with an
// empty resource directory.
class SkinTable : public SkinTest, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(SkinTable, LoadsStatesSizeAndCopies) {
  const SkinCase& c = GetParam();
  for (const auto& [n, p] : c.resources) Resource(n, p);
  TButtonImage b;
  // A size that no picture in the table has, so the last row can show that a button without
  // pictures keeps it.
  b.resize(10, 10);
  b.SetCaption(c.caption);
  EXPECT_EQ(SkinButton(&b, c.prefix), c.found);
  EXPECT_EQ(b.size(), c.size);
  EXPECT_EQ(ColorOf(b.PictureHover), c.hover);
  EXPECT_EQ(ColorOf(b.PictureOn), c.on);
  EXPECT_EQ(ColorOf(b.PictureOff), c.off);
}

// Names are tried as RES_prefix_caption_state, then without the prefix. In PrefixWinsOverBare,
// RES_X_A_OFF beats RES_A_OFF, so the size is 5x5 and not 6x6; ON takes a copy of OFF, and HOVER
// stays empty because it is never filled from another state.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinTable,
    ::testing::Values(
        SkinCase{"HoverAndOnWithPrefixCopyOnToOff",
                 {{"RES_COLOR_OK_HOVER", {31, 25, 0x111111}}, {"RES_COLOR_OK_ON", {31, 25, 0x222222}}},
                 "COLOR", "OK", true, {31, 25}, 0x111111, 0x222222, 0x222222},
        SkinCase{"FallbackWithoutPrefix",
                 {{"RES_HELP_HOVER", {24, 25, 0x010101}},
                  {"RES_HELP_ON", {24, 25, 0x020202}},
                  {"RES_HELP_OFF", {24, 25, 0x030303}}},
                 "EDITMAIN", "HELP", true, {24, 25}, 0x010101, 0x020202, 0x030303},
        SkinCase{"PrefixWinsOverBare",
                 {{"RES_X_A_OFF", {5, 5, 0x0000AA}}, {"RES_A_OFF", {6, 6, 0x00BB00}}},
                 "X", "A", true, {5, 5}, 0, 0x0000AA, 0x0000AA},
        SkinCase{"HoverAndOffCopyOffToOn",
                 {{"RES_EDITMAIN_X1_HOVER", {16, 16, 0x444444}},
                  {"RES_EDITMAIN_X1_OFF", {16, 16, 0x555555}}},
                 "EDITMAIN", "X1", true, {16, 16}, 0x444444, 0x555555, 0x555555},
        SkinCase{"SizeFollowsOffEvenWhenOnIsTaller",
                 {{"RES_P_T_ON", {72, 54, 0x660000}}, {"RES_P_T_OFF", {72, 53, 0x770000}}},
                 "P", "T", true, {72, 53}, 0, 0x660000, 0x770000},
        SkinCase{"OnlyHoverSizesButCopiesNothing",
                 {{"RES_P_H_HOVER", {9, 8, 0x123456}}}, "P", "H", true, {9, 8}, 0x123456, 0, 0},
        SkinCase{"NothingFoundKeepsSize", {}, "EDITMAIN", "TOOLS", false, {10, 10}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call finds only RES_C_B_ON, so the 12x7 size comes from that picture too.
TEST_F(SkinTest, ReskinReplacesOnlyFoundStates) {
  Resource("RES_A_B_HOVER", {8, 8, 0x0A0A0A});
  Resource("RES_A_B_ON", {8, 8, 0x0B0B0B});
  Resource("RES_A_B_OFF", {8, 8, 0x0C0C0C});
  Resource("RES_C_B_ON", {12, 7, 0x0D0D0D});
  TButtonImage b;
  b.SetCaption("B");
  ASSERT_TRUE(SkinButton(&b, "A"));
  ASSERT_TRUE(SkinButton(&b, "C"));
  // ON came anew, OFF was not found so it takes a copy of ON, HOVER keeps its old picture.
  EXPECT_EQ(ColorOf(b.PictureHover), 0x0A0A0Au);
  EXPECT_EQ(ColorOf(b.PictureOn), 0x0D0D0Du);
  EXPECT_EQ(ColorOf(b.PictureOff), 0x0D0D0Du);
  EXPECT_EQ(b.size(), QSize(12, 7));
}

TEST_F(SkinTest, HintFallsBackToBareCaption) {
  // EDITMAIN_X2 is present but empty and must count as missing, so the hint comes from X2. No
  // pictures are written here: hints do not depend on finding any.
  Lang("EDITMAIN_X2=\nX2=Wyjście\nEDITMAIN_X1=Minimalizuj\n");
  TButtonImage x1, x2, tools;
  x1.SetCaption("X1");
  x2.SetCaption("X2");
  tools.SetCaption("TOOLS");
  SkinButton(&x1, "EDITMAIN");
  SkinButton(&x2, "EDITMAIN");
  EXPECT_FALSE(SkinButton(&tools, "EDITMAIN"));
  EXPECT_EQ(x1.toolTip(), "Minimalizuj");
  EXPECT_EQ(x2.toolTip(), QString::fromUtf8("Wyjście"));
  EXPECT_EQ(tools.toolTip(), QString());
}

TEST_F(SkinTest, MissingLangFileGivesEmptyTexts) {
  OpenLangIni();
  EXPECT_EQ(LangString("Pytanie"), QString());
}

}  // namespace
