#pragma once

// The tool modes and the categories of placed elements.

#include <QString>
#include <cstdint>

// The modes, in the order of the mode buttons.
enum class TMode : uint8_t {
  Photo,
  Selection,
  Paint,
  Tint,
  Stickers,
  Inscriptions,
  Rims,
  Covers,
  Finish,
};
inline constexpr int kModeCount = 9;

// The mode keys: the tool panel's skins and hints are named after them.
inline constexpr char kModePhoto[] = "ZDJECIE";
inline constexpr char kModeSelection[] = "ZAZNACZANIE";
inline constexpr char kModePaint[] = "LAKIEROWANIE";
inline constexpr char kModeTint[] = "PRZYCIEMNIANIE";
inline constexpr char kModeStickers[] = "NAKLEJKI";
inline constexpr char kModeInscriptions[] = "NAPISY";
inline constexpr char kModeRims[] = "FELGI";
inline constexpr char kModeCovers[] = "BREWKI";
inline constexpr char kModeFinish[] = "KONIEC";

// The mode keys in the order of TMode and of the mode buttons.
inline const char* const kModeKeys[kModeCount] = {
    kModePhoto,        kModeSelection, kModePaint,  kModeTint,  kModeStickers,
    kModeInscriptions, kModeRims,      kModeCovers, kModeFinish};

inline const char* ModeKey(TMode mode) { return kModeKeys[static_cast<int>(mode)]; }
// The mode a key names; false for anything else.
bool ModeOf(const QString& key, TMode& mode);

// What a placed element is; ElementCategory is CategoryNone outside the element modes.
enum TElementCategory : int32_t {
  CategoryNone = -1,
  CategoryRims = 0,
  CategoryStickers = 1,
  CategoryCovers = 2,
  CategoryInscriptions = 3,
};

// What entering a mode sets besides the tool panel.
struct TModeState {
  bool NeedsPhoto = true;  // without a photo the tool panel stays as it was
  enum TLayer : uint8_t { KeepLayer, Selection, PaintArea, Tint } PolygonTarget = KeepLayer;
  enum TColor : uint8_t { KeepColor, PaintColor, TintColor } ColorTarget = KeepColor;
  int8_t PolygonAlphaOnly = -1;  // -1: left as it is
  int32_t Category = CategoryNone;
};
const TModeState& ModeState(TMode mode);
