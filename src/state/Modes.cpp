/*
 * Finds a mode by its key and gives the settings that go with a mode, both through constant tables
 * indexed by the TMode value.
 */
#include "Modes.h"

bool ModeOf(const QString& key, TMode& mode) {
  for (int i = 0; i < kModeCount; ++i) {
    if (key == QLatin1String(kModeKeys[i])) {
      // The index is the mode because kModeKeys follows TMode's order; without a match mode keeps
      // its old value.
      mode = static_cast<TMode>(i);
      return true;
    }
  }
  return false;
}

const TModeState& ModeState(TMode mode) {
  using S = TModeState;
  // Picked by position: rows must keep TMode's order.
  static const TModeState kStates[kModeCount] = {
      /* Photo */ {false, S::KeepLayer, S::KeepColor, -1, CategoryNone},
      /* Selection */ {true, S::Selection, S::KeepColor, 0, CategoryNone},
      /* Paint */ {true, S::PaintArea, S::PaintColor, 0, CategoryNone},
      /* Tint */ {true, S::Tint, S::TintColor, 1, CategoryNone},
      /* Stickers */ {true, S::KeepLayer, S::KeepColor, -1, CategoryStickers},
      /* Inscriptions */ {true, S::KeepLayer, S::KeepColor, -1, CategoryInscriptions},
      /* Rims */ {true, S::KeepLayer, S::KeepColor, -1, CategoryRims},
      /* Covers */ {true, S::KeepLayer, S::KeepColor, -1, CategoryCovers},
      /* Finish */ {true, S::KeepLayer, S::KeepColor, -1, CategoryNone},
  };
  return kStates[static_cast<int>(mode)];
}
