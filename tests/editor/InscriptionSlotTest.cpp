// The inscription mode's slot 2 opens the inscription editor as a picker; its OK appends an
// inscription and gives the editor back.

#include <QTest>

#include "EditorFixture.h"
#include "InscriptionEditor.h"
#include "EditSession.h"

using InscriptionSlotTest = EditorTest;

TEST_F(InscriptionSlotTest, SlotTwoOpensTheInscriptionEditorAndOkAppendsAnInscription) {
  SwitchMode(QStringLiteral("NAPISY"));
  ASSERT_EQ(session.ElementCategory, 3);
  const int before = session.LastElementIndex;
  session.PointerAction = ActionMove;

  Click(Slot(2));
  EXPECT_TRUE(Program().InscriptionEditor->isVisible());
  EXPECT_FALSE(E().isEnabled());
  EXPECT_FALSE(Slot(2)->ButtonState()) << "slot 2 never stays latched";
  EXPECT_EQ(session.PointerAction, ActionNone);

  Program().InscriptionEditor->TextEdit->setText(QStringLiteral("Wyścigówka 77"));
  Program().InscriptionEditor->FontList->setCurrentIndex(Program().InscriptionEditor->FontList->count() - 1);
  Click(Program().InscriptionEditor->OkButton);
  EXPECT_FALSE(Program().InscriptionEditor->isVisible());
  EXPECT_TRUE(E().isEnabled());
  ASSERT_EQ(session.LastElementIndex, before + 1);
  const TPlacedElement& e = session.Elements[size_t(session.LastElementIndex)];
  EXPECT_EQ(e.Category, 3);
  EXPECT_NE(e.Texture, 0u);

  // A second click opens it again; CANCEL places nothing.
  Click(Slot(2));
  EXPECT_TRUE(Program().InscriptionEditor->isVisible());
  Click(Program().InscriptionEditor->CancelButton);
  EXPECT_FALSE(Program().InscriptionEditor->isVisible());
  EXPECT_TRUE(E().isEnabled());
  EXPECT_EQ(session.LastElementIndex, before + 1);
}
