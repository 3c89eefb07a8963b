// The edit history headless: sequences of edits with undo and redo interleaved, checked bit for
// bit against a replay of the edits that should be in force; the budget; inscription textures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brush.h"
#include "ElementLight.h"
#include "Elements.h"
#include "History.h"
#include "Modes.h"
#include "Polygon.h"
#include "PrivatePages.h"
#include "TiledLayer.h"
#include "EditSession.h"

namespace {

constexpr int kSide = TTiledLayer::Side;

// Two layers and a small editing state, as a history sees them.
struct TWorld {
  TTiledLayer Paint, Tint;
  TEditState State;
};

void Rect(TTiledLayer& l, int x0, int y0, int x1, int y1, uint32_t v) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::memcpy(l.Pixel(x, y), &v, 4);
}

// One user action, numbered so each draws something of its own. History may be null: the
// replay of the reference world applies the same edit without one.
void Edit(char kind, int n, TWorld& w, THistory* h) {
  if (h) h->Begin();
  const uint32_t v = 0xFF000000u | uint32_t(n * 0x0A1B2Cu);
  switch (kind) {
    case 's':  // a stroke over 3 x 3 tiles of the paint layer
      if (h) h->TouchRect(0, 200 + n, 100, 600 + n, 700);
      Rect(w.Paint, 200 + n, 100, 600 + n, 700, v);
      break;
    case 'e':  // a stroke in the corner tile, its last column and row included
      if (h) h->TouchRect(0, 2000, 2000, kSide, kSide);
      Rect(w.Paint, 2000, 2000, kSide, kSide, v);
      break;
    case 'f':  // a polygon closed over the whole tint layer
      if (h) h->TouchLayer(1);
      w.Tint.Fill(v);
      break;
    case 'm':  // the whole picture mirrored
      if (h) h->AddSelfInverse([&w] { w.Paint.MirrorHorizontally(1500, 1000); });
      w.Paint.MirrorHorizontally(1500, 1000);
      break;
    case 'a': {  // an element added
      TPlacedElement e;
      e.Present = 1;
      e.Texture = uint32_t(100 + n);
      e.Corners.c[0].x = float(n);
      w.State.Elements.push_back(e);
      break;
    }
    case 'g':  // the newest element moved
      if (!w.State.Elements.empty()) w.State.Elements.back().Corners.c[2].y += 3.5f;
      break;
    case 'c':  // a paint colour chosen, the opacity dragged
      w.State.PaintColor.Color = uint32_t(n);
      w.State.PaintOpacity = 0.1f * float(n);
      break;
  }
  if (h) h->Commit();
}

std::unique_ptr<THistory> HistoryOf(TWorld& w, size_t budget = THistory::DefaultBudget) {
  return std::make_unique<THistory>(
      std::vector<TTiledLayer*>{&w.Paint, &w.Tint}, [&w] { return w.State; },
      [&w](const TEditState& s) { w.State = s; }, budget);
}

bool SameLayer(const TTiledLayer& a, const TTiledLayer& b) {
  return std::memcmp(a.Pixels, b.Pixels, size_t(kSide) * TTiledLayer::Stride) == 0;
}

struct TSequence {
  const char* Name;
  const char* Script;  // edits in lower case; U undo, R redo
};

class HistorySequence : public ::testing::TestWithParam<TSequence> {};

TEST_P(HistorySequence, RestoresExactlyWhatTheEditsInForceMake) {
  TWorld world;
  auto history = HistoryOf(world);
  std::vector<std::pair<char, int>> done, undone;
  int n = 0;
  for (const char* p = GetParam().Script; *p; ++p) {
    if (*p == 'U') {
      EXPECT_EQ(history->Undo(), !done.empty());
      if (!done.empty()) undone.push_back(done.back()), done.pop_back();
    } else if (*p == 'R') {
      EXPECT_EQ(history->Redo(), !undone.empty());
      if (!undone.empty()) done.push_back(undone.back()), undone.pop_back();
    } else {
      Edit(*p, ++n, world, history.get());
      done.push_back({*p, n});
      undone.clear();
      EXPECT_FALSE(history->CanRedo()) << "a new edit clears redo";
    }
    TWorld expected;
    for (auto [kind, k] : done) Edit(kind, k, expected, nullptr);
    const std::string at = std::string(GetParam().Script, p + 1);
    ASSERT_TRUE(SameLayer(world.Paint, expected.Paint)) << "paint after " << at;
    ASSERT_TRUE(SameLayer(world.Tint, expected.Tint)) << "tint after " << at;
    ASSERT_TRUE(world.State == expected.State) << "state after " << at;
    EXPECT_EQ(history->Steps(), done.size() + undone.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, HistorySequence,
    ::testing::Values(TSequence{"StrokesOverlapping", "sssUURsURR"},
                      TSequence{"UndoPastTheStartAndRedoPastTheEnd", "sUUURRR"},
                      TSequence{"WholeLayerAndStrokes", "fsfUUsUR"},
                      TSequence{"EdgeTileAndMirror", "esmUUeURR"},
                      TSequence{"ElementsAndColours", "agcaUUUgRRR"},
                      TSequence{"NewEditDropsRedo", "sfaUUcRUR"},
                      TSequence{"MirrorAfterStrokeOnBothLayers", "sfmsUUUURRRR"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(History, AnEditThatChangesNothingIsNoStep) {
  TWorld world;
  auto history = HistoryOf(world);
  history->Begin();
  history->TouchLayer(0);
  history->TouchRect(1, 0, 0, 300, 300);
  EXPECT_FALSE(history->Commit());
  EXPECT_EQ(history->Steps(), 0u);
  EXPECT_EQ(history->Bytes(), 0u);
}

TEST(History, NestedBeginsMakeOneStep) {
  TWorld world;
  auto history = HistoryOf(world);
  history->Begin();
  Edit('s', 1, world, history.get());  // joins the open step
  EXPECT_FALSE(history->CanUndo());    // nothing to undo while a step is open
  Edit('c', 2, world, history.get());
  EXPECT_TRUE(history->Commit());
  EXPECT_EQ(history->Steps(), 1u);
  history->Undo();
  TWorld fresh;
  EXPECT_TRUE(SameLayer(world.Paint, fresh.Paint));
  EXPECT_TRUE(world.State == fresh.State);
}

TEST(History, AStrokeHoldsOnlyTheTilesItChanged) {
  TWorld world;
  auto history = HistoryOf(world);
  world.Paint.Fill(0x11223344);  // the before-copies are single colours: they cost next to nothing
  Edit('s', 1, world, history.get());  // x 201..600, y 100..699: 3 columns by 3 rows of tiles
  EXPECT_LT(history->Bytes(), size_t(64) * 1024);
  // After undo the step holds the stroke's pixels: of its 9 tiles the middle one is painted
  // all over (one colour, next to nothing), the other 8 in part (a full copy each).
  history->Undo();
  EXPECT_GE(history->Bytes(), size_t(8) * 256 * 256 * 4);
  EXPECT_LT(history->Bytes(), size_t(8) * 256 * 256 * 4 + 64 * 1024);
}

// A step handed over whole (as a journal brings it back) undoes and redoes exactly as the same
// edit made through Begin and Commit; a tile known to have been one colour is taken at its word.
TEST(History, AStepHandedOverWholeUndoesLikeTheEditItRecords) {
  TWorld made, given;
  made.Paint.Fill(0x55667788);
  given.Paint.Fill(0x55667788);
  auto madeHistory = HistoryOf(made);
  auto givenHistory = HistoryOf(given);
  // What each kept step changed, as it left it: the tiles of one colour as that colour.
  std::vector<std::vector<THistoryTile>> recorded;
  madeHistory->SetObserver([&](const THistoryChange& c) {
    if (c.Event != THistoryEvent::Step) return;
    auto& tiles = recorded.emplace_back();
    for (auto [layer, index] : c.Tiles) {
      TTiledLayer& l = layer == 0 ? made.Paint : made.Tint;
      const int x0 = index % 8 * 256, y0 = index / 8 * 256;
      const int w = index % 8 == 7 ? kSide - x0 : 256, h = index / 8 == 7 ? kSide - y0 : 256;
      THistoryTile& t = tiles.emplace_back();
      t.Layer = layer;
      t.Index = index;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t p;
          std::memcpy(&p, l.Pixel(x0 + x, y0 + y), 4);
          t.Pixels.push_back(p);
        }
      t.Uniform = std::all_of(t.Pixels.begin(), t.Pixels.end(), [&](uint32_t p) { return p == t.Pixels[0]; });
      if (t.Uniform) t.Value = t.Pixels[0], t.Pixels.clear();
    }
  });
  // The colours the tiles of the given world are known to hold, as a replay knows them.
  std::map<std::pair<int, int>, uint32_t> known;
  const std::string script = "sfesfeagsf";
  for (size_t i = 0; i < script.size(); ++i) {
    Edit(script[i], int(i) + 1, made, madeHistory.get());
    ASSERT_EQ(recorded.size(), i + 1);
    std::vector<THistoryTileChange> changes;
    for (THistoryTile& t : recorded.back()) {
      THistoryTileChange& c = changes.emplace_back();
      const auto key = std::make_pair(t.Layer, t.Index);
      if (i % 2 && known.count(key)) c.UniformBefore = known[key];  // every other step reads
      if (t.Uniform) known[key] = t.Value; else known.erase(key);
      c.After = std::move(t);
    }
    ASSERT_TRUE(givenHistory->AddStep(std::move(changes), made.State));
    ASSERT_TRUE(SameLayer(given.Paint, made.Paint) && SameLayer(given.Tint, made.Tint)) << i;
    ASSERT_TRUE(given.State == made.State) << i;
  }
  EXPECT_EQ(givenHistory->Steps(), madeHistory->Steps());
  for (const bool undo : {true, false}) {
    for (size_t i = 0; i < script.size(); ++i) {
      ASSERT_TRUE(undo ? madeHistory->Undo() : madeHistory->Redo());
      ASSERT_TRUE(undo ? givenHistory->Undo() : givenHistory->Redo());
      ASSERT_TRUE(SameLayer(given.Paint, made.Paint) && SameLayer(given.Tint, made.Tint))
          << (undo ? "undo " : "redo ") << i;
      ASSERT_TRUE(given.State == made.State) << (undo ? "undo " : "redo ") << i;
    }
  }
  // A tile of the wrong size, or of a layer the history does not hold, is no change; the step
  // is still kept, one for the one its record stood for.
  std::vector<THistoryTileChange> bad(2);
  bad[0].After.Pixels.assign(5, 1);
  bad[1].After.Layer = 2;
  bad[1].After.Uniform = true;
  const size_t steps = givenHistory->Steps();
  EXPECT_TRUE(givenHistory->AddStep(std::move(bad), given.State));
  EXPECT_TRUE(SameLayer(given.Paint, made.Paint));
  EXPECT_EQ(givenHistory->Steps(), steps + 1);
}

// The observer (the journal) is told the colour a step, an undo or a redo left a tile in
// whenever the history knows it, and never a wrong one: it writes that colour without reading
// the tile.
TEST(History, TheColoursToldToTheObserverAreTheTilesOwn) {
  TWorld world;
  world.Paint.Fill(0x55667788);
  auto history = HistoryOf(world);
  std::map<THistoryEvent, int> known;  // tiles told as one colour, by event
  history->SetObserver([&](const THistoryChange& c) {
    if (c.Event != THistoryEvent::Step && c.Event != THistoryEvent::Undone &&
        c.Event != THistoryEvent::Redone)
      return;
    ASSERT_EQ(c.Colors.size(), c.Tiles.size());
    for (size_t i = 0; i < c.Tiles.size(); ++i) {
      if (!c.Colors[i]) continue;
      const auto [layer, index] = c.Tiles[i];
      TTiledLayer& l = layer == 0 ? world.Paint : world.Tint;
      const int x0 = index % 8 * 256, y0 = index / 8 * 256;
      const int w = index % 8 == 7 ? kSide - x0 : 256, h = index / 8 == 7 ? kSide - y0 : 256;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t p;
          std::memcpy(&p, l.Pixel(x0 + x, y0 + y), 4);
          ASSERT_EQ(p, *c.Colors[i]) << "layer " << layer << " tile " << index;
        }
      ++known[c.Event];
    }
  });
  const std::string script = "sfesmfsf";
  for (size_t i = 0; i < script.size(); ++i) Edit(script[i], int(i) + 1, world, history.get());
  while (history->Undo()) {
  }
  while (history->Redo()) {
  }
  // The whole-layer fills are told whole (64 tiles each), and a stroke's middle tile.
  EXPECT_GE(known[THistoryEvent::Step], 3 * 64 + 1);
  EXPECT_GE(known[THistoryEvent::Undone], 3 * 64);
  EXPECT_GE(known[THistoryEvent::Redone], 3 * 64);
}

// An edit that says it changed tiles alike is taken at its word for tiles of one colour: their
// new colour is read from one pixel, a tile it left as it was is no change, and a tile touched
// again afterwards is read whole.
TEST(History, TilesChangedAlikeAreReadByOnePixel) {
  TWorld world;
  world.Tint.Fill(0x10203040u);
  auto history = HistoryOf(world);
  std::vector<int> all(64);
  for (int i = 0; i < 64; ++i) all[size_t(i)] = i;
  std::vector<std::pair<int, int>> told;
  std::vector<std::optional<uint32_t>> colors;
  history->SetObserver([&](const THistoryChange& c) {
    if (c.Event == THistoryEvent::Step) told = c.Tiles, colors = c.Colors;
  });
  // Every tile but the first changes to one new colour; the first is left as it was.
  history->Begin();
  history->TouchLayer(1);
  Rect(world.Tint, 256, 0, kSide, kSide, 0x50607080u);
  Rect(world.Tint, 0, 256, 256, kSide, 0x50607080u);
  history->NoteChangedAlike(1, all);
  // Tile 9 is touched again and painted in part: its note is forgotten.
  history->TouchRect(1, 300, 300, 310, 310);
  Rect(world.Tint, 300, 300, 310, 310, 0xFFFFFFFFu);
  ASSERT_TRUE(history->Commit());
  ASSERT_EQ(told.size(), 63u);
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_NE(told[i].second, 0);
    if (told[i].second == 9)
      EXPECT_FALSE(colors[i].has_value());
    else
      EXPECT_EQ(colors[i], std::optional<uint32_t>(0x50607080u)) << told[i].second;
  }
  const auto at = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, world.Tint.Pixel(x, y), 4);
    return p;
  };
  history->Undo();
  TWorld before;
  before.Tint.Fill(0x10203040u);
  EXPECT_TRUE(SameLayer(world.Tint, before.Tint));
  history->Redo();
  EXPECT_EQ(at(0, 0), 0x10203040u);
  EXPECT_EQ(at(299, 299), 0x50607080u);
  EXPECT_EQ(at(305, 305), 0xFFFFFFFFu);
  EXPECT_EQ(at(kSide - 1, kSide - 1), 0x50607080u);
}

TEST(History, TheBudgetDropsTheOldestStepsFirst) {
  TWorld world;
  // Each step below holds one non-uniform tile once undone, a few hundred bytes before.
  auto history = HistoryOf(world, 600);
  for (int n = 1; n <= 5; ++n) {
    history->Begin();
    history->TouchRect(0, 256 * n, 0, 256 * n + 1, 1);
    Rect(world.Paint, 256 * n, 0, 256 * n + 1, 1, 0xFF0000FFu);
    history->Commit();
  }
  EXPECT_LE(history->Bytes(), 600u);
  const size_t kept = history->Steps();
  EXPECT_GE(kept, 1u);
  EXPECT_LT(kept, 5u);
  while (history->Undo()) {
  }
  // The dropped (oldest) strokes stay on the layer; the kept (newest) are undone.
  for (int n = 1; n <= 5; ++n) {
    const bool painted = world.Paint.Pixel(256 * n, 0)[0] == 0xFF;
    EXPECT_EQ(painted, n <= int(5 - kept)) << "stroke " << n;
  }
  // The newest step stays even when it alone is over the budget.
  history->SetBudget(1);
  Edit('f', 9, world, history.get());
  EXPECT_EQ(history->Steps(), 1u);
  EXPECT_TRUE(history->Undo());
}

// An element's light map is kept by the steps that hold the element: they count it, once.
TEST(History, StepsCountTheLightMapsTheyKeep) {
  TWorld world;
  auto history = HistoryOf(world);
  Edit('a', 1, world, history.get());
  auto moved = [&] {
    const size_t before = history->Bytes();
    Edit('g', 2, world, history.get());
    return history->Bytes() - before;
  };
  const size_t unlit = moved();
  auto light = std::make_shared<TElementLight>();
  light->Map.assign(size_t(kLightMapSide) * kLightMapSide * 4, 128);
  world.State.Elements.back().Light = light;
  const size_t lit = moved();
  EXPECT_GE(lit - unlit, light->Map.size());
  EXPECT_LT(lit - unlit, 2 * light->Map.size()) << "before and after share it";
}

TEST(History, ModifiedFollowsTheSavedPoint) {
  TWorld world;
  auto history = HistoryOf(world);
  EXPECT_FALSE(history->Modified());
  Edit('s', 1, world, history.get());
  EXPECT_TRUE(history->Modified());
  history->Undo();
  EXPECT_FALSE(history->Modified());
  history->Redo();
  history->MarkSaved();
  EXPECT_FALSE(history->Modified());
  history->Undo();
  EXPECT_TRUE(history->Modified());
  Edit('c', 2, world, history.get());  // the saved step can no longer come back
  EXPECT_TRUE(history->Modified());
  history->Clear();
  EXPECT_FALSE(history->Modified());
}

// Inscriptions own their textures: one is freed only when neither the picture nor any step can
// show it again, and only once.
std::vector<uint32_t> released;
struct TRecordedTextures : TElementTextures {
  void Release(TPlacedElement& e) override { released.push_back(e.Texture); }
  QStringList Restore() override { return {}; }
} recordedTextures;

TEST(History, AnInscriptionTextureLivesWhileAStepCanBringItBack) {
  TEditSession session;
  for (auto* l : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
    *l = std::make_unique<TTiledLayer>();
  ClearElements(session);
  session.StartHistory();
  session.ElementTextures = &recordedTextures;
  released.clear();

  TPlacedElement inscription;
  inscription.Present = 1;
  inscription.Category = CategoryInscriptions;
  inscription.Texture = 42;
  HistoryBegin(session);
  AppendElement(session) = inscription;
  HistoryCommit(session);
  HistoryBegin(session);
  DeleteElement(session, 0);
  HistoryCommit(session);
  EXPECT_TRUE(released.empty()) << "undo can bring it back";
  session.History->Undo();
  ASSERT_EQ(session.LastElementIndex, 0);
  EXPECT_EQ(session.Elements[0].Texture, 42u);
  session.History->Undo();  // before the inscription was added
  EXPECT_EQ(session.LastElementIndex, -1);
  EXPECT_TRUE(released.empty()) << "redo can bring it back";
  HistoryBegin(session);
  session.PaintColor.Color = 5;
  HistoryCommit(session);  // drops both redo steps
  EXPECT_EQ(released, std::vector<uint32_t>{42});

  // On the picture when the history is cleared: it stays.
  HistoryBegin(session);
  inscription.Texture = 43;
  AppendElement(session) = inscription;
  HistoryCommit(session);
  session.History->Clear();
  EXPECT_EQ(released, std::vector<uint32_t>{42});
  ClearElements(session);  // a new photo: no step holds it any more
  EXPECT_EQ(released, (std::vector<uint32_t>{42, 43}));

  session.ElementTextures = nullptr;
  session.History.reset();
}

// Steps recovered from a journal hold their inscriptions without textures; the editor remakes
// the live ones. A remade texture that an undo or redo leaves behind belongs to no step and goes.
TEST(History, ATextureRemadeForARecoveredStepGoesWhenUndoLeavesIt) {
  TEditSession session;
  for (auto* l : {&session.PhotoLayer, &session.SelectionLayer, &session.TintLayer, &session.PaintAreaLayer, &session.PaintLayer})
    *l = std::make_unique<TTiledLayer>();
  ClearElements(session);
  session.StartHistory();
  session.ElementTextures = &recordedTextures;
  released.clear();

  TEditState recovered = CaptureEditState(session);
  TPlacedElement& inscription = recovered.Elements.emplace_back();
  inscription.Present = 1;
  inscription.Category = CategoryInscriptions;
  ASSERT_TRUE(session.History->AddStep({}, recovered));  // placed
  inscription.Corners.c[0].x = 30;
  ASSERT_TRUE(session.History->AddStep({}, recovered));  // moved
  session.Elements[0].Texture = 7;  // remade for the picture
  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_EQ(released, std::vector<uint32_t>{7});
  session.Elements[0].Texture = 8;
  ASSERT_TRUE(HistoryRedo(session));
  EXPECT_EQ(released, (std::vector<uint32_t>{7, 8}));

  // A texture a step holds stays for redo to bring back.
  session.Elements[0].Texture = 9;
  HistoryBegin(session);
  session.Elements[0].Corners.c[0].x = 60;
  HistoryCommit(session);
  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_EQ(session.Elements[0].Texture, 9u);
  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_EQ(session.Elements[0].Texture, 0u);
  EXPECT_EQ(released, (std::vector<uint32_t>{7, 8})) << "redo can bring 9 back";

  session.ElementTextures = nullptr;
  session.History.reset();
}

}  // namespace

namespace {

bool LayerIs(const TTiledLayer& layer, const std::vector<uint8_t>& pixels) {
  return std::memcmp(layer.Pixels, pixels.data(), pixels.size()) == 0;
}

}  // namespace

// Tiles of one colour cost nothing: the before-copies of an empty layer hold no pixels whatever
// the edit (a fill, a dab, a polygon, one over another), and undoing back to the empty layer
// leaves its pixels reading zero with no memory behind them; redo and undo read back exactly.
TEST(History, EmptyTilesHoldNoPixelsBeforeAndAfterUndo) {
  TTiledLayer photo, area;
  photo.Fill(0xFF808080u);
  TBrush brush;
  brush.Width = brush.Height = 128;
  brush.Data.assign(128 * 128, 0);
  GenerateBrush(brush, 40, 10);
  const auto fill = [](TWorld& w, THistory& h) {
    h.TouchLayer(0);
    w.Paint.Fill(0xFF3060C0u);
  };
  const auto dab = [&](TWorld& w, THistory& h) {
    // Across the corner of four tiles.
    h.TouchRect(0, 490, 240, 490 + brush.Width, 240 + brush.Height);
    PaintDab({w.Paint, photo, area, false}, brush, 490, 240, 0x2040C0u);
  };
  const auto polygon = [](TWorld& w, THistory& h) {
    h.TouchLayer(0);
    TPolygonState s;
    uint8_t action = ActionNone;
    StartPolygon(s, false, action);
    for (TPolygonPoint p : {TPolygonPoint{1500, 1200}, TPolygonPoint{2048, 1300},
                            TPolygonPoint{2048, 2048}, TPolygonPoint{1400, 1900}}) {
      SetMovingPoint(s, p);
      AddPolygonCorner(s);
    }
    ClosePolygon(s, w.Paint, 2048, 2048, false);
  };
  using TOperation = std::function<void(TWorld&, THistory&)>;
  struct Case {
    const char* name;
    std::vector<TOperation> steps;
  } cases[] = {{"fill", {fill}},
               {"dab", {dab}},
               {"polygon", {polygon}},
               {"dab over a fill", {fill, dab}},
               {"polygon over a dab", {dab, polygon}}};
  const std::vector<uint8_t> empty(size_t(kSide) * TTiledLayer::Stride, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto world = std::make_unique<TWorld>();
    auto history = HistoryOf(*world);
    std::vector<std::vector<uint8_t>> after;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      history->Begin();
      c.steps[i](*world, *history);
      ASSERT_TRUE(history->Commit());
      if (i == 0) {
        EXPECT_LT(history->Bytes(), size_t(64) * 1024) << "copies of empty tiles";
      }
      after.emplace_back(world->Paint.Pixels, world->Paint.Pixels + empty.size());
    }
    for (size_t i = c.steps.size(); i-- > 0;) {
      ASSERT_TRUE(history->Undo());
      if (i > 0) {
        EXPECT_TRUE(LayerIs(world->Paint, after[i - 1]));
      }
    }
    EXPECT_EQ(PrivatePages(world->Paint.Pixels, empty.size()), 0u);
    EXPECT_TRUE(LayerIs(world->Paint, empty));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      ASSERT_TRUE(history->Redo());
      EXPECT_TRUE(LayerIs(world->Paint, after[i]));
    }
  }
}
