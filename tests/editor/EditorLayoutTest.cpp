// The window's layout table: the constructor indexes what it makes by part, so every part must
// come once and in its order; a part placed off the window or a slider's knob outside its
// slider would be invisible or unreachable.
#include <gtest/gtest.h>

#include <QRect>

#include "EditorLayout.h"

TEST(EditorLayout, PlacesEveryPartOnceInItsOrderOnTheWindow) {
  const std::vector<TEditorPartPlace> layout = EditorLayout();
  ASSERT_EQ(static_cast<int>(layout.size()), kEditorPartCount);
  const QRect window(0, 0, 1024, 768);
  for (int i = 0; i < kEditorPartCount; ++i) {
    const TEditorPartPlace& place = layout[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<int>(place.Part), i);
    EXPECT_FALSE(place.Rect.isEmpty());
    if (place.Part == TEditorPart::CodeWordEdit) {
      EXPECT_FALSE(window.intersects(place.Rect));  // out of sight, it only keeps the focus
    } else {
      EXPECT_TRUE(window.contains(place.Rect));
    }
    if (place.Kind == TEditorPartKind::BrushSlider) {
      EXPECT_TRUE(QRect(QPoint(0, 0), place.Rect.size()).contains(place.Knob));
    }
    const bool imageButton =
        place.Kind == TEditorPartKind::Button || place.Kind == TEditorPartKind::Switch ||
        place.Kind == TEditorPartKind::FramedButton || place.Kind == TEditorPartKind::FramedSwitch;
    if (imageButton) {
      EXPECT_STRNE(place.Skin, "");  // the skin is found by this name
    }
  }
  // The last tool slot ends the slots: the zoom tool follows it.
  EXPECT_EQ(static_cast<int>(ToolSlotPart(kToolSlotCount)) + 1,
            static_cast<int>(TEditorPart::ZoomToolButton));
}
