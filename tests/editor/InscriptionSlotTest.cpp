// The inscription mode's slot 2 opens the inscription editor as a picker; its OK appends an
// inscription and gives the editor back.

#include <QTest>

#include "EditorFixture.h"
#include "InscriptionEditor.h"
#include "EditingState.h"

using InscriptionSlotTest = EditorTest;

TEST_F(InscriptionSlotTest, SlotTwoOpensTheInscriptionEditorAndOkAppendsAnInscription) {
  SwitchMode(QStringLiteral("NAPISY"));
  ASSERT_EQ(ElementCategory, 3);
  const int before = LastElementIndex;
  PointerAction = ActionMove;

  Click(Slot(2));
  EXPECT_TRUE(InscriptionEditor->isVisible());
  EXPECT_FALSE(E().isEnabled());
  EXPECT_FALSE(Slot(2)->ButtonState()) << "slot 2 never stays latched";
  EXPECT_EQ(PointerAction, ActionNone);

  InscriptionEditor->TextEdit->setText(QStringLiteral("Wyścigówka 77"));
  InscriptionEditor->FontList->setCurrentIndex(InscriptionEditor->FontList->count() - 1);
  Click(InscriptionEditor->OkButton);
  EXPECT_FALSE(InscriptionEditor->isVisible());
  EXPECT_TRUE(E().isEnabled());
  ASSERT_EQ(LastElementIndex, before + 1);
  const TPlacedElement& e = Elements[size_t(LastElementIndex)];
  EXPECT_EQ(e.Category, 3);
  EXPECT_NE(e.Texture, 0u);

  // A second click opens it again; CANCEL places nothing.
  Click(Slot(2));
  EXPECT_TRUE(InscriptionEditor->isVisible());
  Click(InscriptionEditor->CancelButton);
  EXPECT_FALSE(InscriptionEditor->isVisible());
  EXPECT_TRUE(E().isEnabled());
  EXPECT_EQ(LastElementIndex, before + 1);
}
