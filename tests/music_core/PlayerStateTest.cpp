// The player's logic against fake sounds: which entry plays when, and what the timer, the
// buttons and the knob do.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "PlayerState.h"

namespace {

// Stands in for a real sound and records what the player does to it. The test sets ended to play
// the part of a track that ran out, which leaves playing true; so a track that ended can be told
// from one the player stopped.
class TFakeStream : public TOutputStream {
 public:
  void Play() override { playing = true; }
  void Stop() override { playing = false; }
  void Reset() override { ++resets; }
  bool IsPlaying() const override { return playing && !ended; }
  void SetVolume(float v) override { volume = v; }
  float GetVolume() const override { return volume; }
  long GetPosition() const override { return 0; }

  bool playing = false, ended = false;
  int resets = 0;
  // No volume the tests set is negative, so -1 shows that SetVolume was not called.
  float volume = -1;
};

// Paths name their behaviour: "missing..." does not exist, "bad..." exists but does not decode,
// anything else plays until the test ends it.
class TFakeOpener : public TSoundOpener {
 public:
  bool FileExists(const QString& path) const override {
    // Logged here and not in OpenSound, so that missing and undecodable entries show up in the
    // order they were tried.
    attempts << path;
    return !path.startsWith("missing");
  }
  OutputStreamPtr OpenSound(const QString& path) override {
    // last keeps the previous stream when an entry does not decode.
    if (path.startsWith("bad")) return nullptr;
    // Shared with the player: a test can still inspect a sound after the player has let go of it.
    last = std::make_shared<TFakeStream>();
    return last;
  }
  // Mutable because FileExists is const but has to log.
  mutable QStringList attempts;
  std::shared_ptr<TFakeStream> last;
};

struct MusicPlayerLogic : ::testing::Test {
  TFakeOpener sounds;
  // Must be declared after sounds, which it is constructed from.
  TPlayerState player{sounds};
  // The cast holds because TFakeOpener creates nothing but TFakeStream; without a sound the result
  // is null.
  TFakeStream* Current() { return static_cast<TFakeStream*>(player.CurrentSound().get()); }
  void EndCurrent() {
    if (Current()) Current()->ended = true;
  }
};

TEST_F(MusicPlayerLogic, NextStartsAtTheFirstEntryAndWraps) {
  struct Case {
    QStringList playlist;
    std::vector<QString> labels;  // after each press of next
  };
  const Case cases[] = {
      {{"a", "b", "c"}, {"1", "2", "3", "1", "2"}},
      {{"only"}, {"1", "1", "1"}},
  };
  for (const Case& c : cases) {
    // A fresh opener and player for each case, so that neither attempts nor position carry over
    // from the last one.
    TFakeOpener opener;
    TPlayerState p(opener);
    p.SetPlaylist(c.playlist);
    ASSERT_EQ(p.TrackIndex(), -1);
    // Holding the old sound keeps its memory from being reused, so a new sound cannot have the
    // same address by chance.
    std::shared_ptr<TFakeStream> previous;
    for (size_t i = 0; i < c.labels.size(); ++i) {
      p.Next();
      SCOPED_TRACE(c.playlist.join(",").toStdString() + " press " + std::to_string(i));
      EXPECT_EQ(p.TrackLabel(), c.labels[i]);
      EXPECT_EQ(p.TrackIndex(), c.labels[i].toInt() - 1);
      // Every press opens the entry afresh (so one entry restarts) and stops the one before.
      ASSERT_TRUE(opener.last);
      EXPECT_NE(opener.last, previous);
      EXPECT_TRUE(opener.last->playing);
      if (previous) {
        EXPECT_FALSE(previous->playing);
      }
      previous = opener.last;
    }
  }
}

TEST_F(MusicPlayerLogic, ControlsWithoutSoundDoNothing) {
  player.Next();  // empty playlist
  player.Play();
  player.Stop();
  player.Pause();
  player.TimerTick();
  EXPECT_EQ(player.TrackIndex(), -1);
  // Stop and Pause without a sound must not count as the user's stop, which would keep the timer
  // quiet later.
  EXPECT_FALSE(player.StoppedByUser());
  EXPECT_EQ(player.TrackLabel(), "");
  EXPECT_TRUE(sounds.attempts.isEmpty());
}

// Start-up plays entry 0; before each tick the current track ends. An entry that is missing or
// does not decode is skipped one tick later; a list where nothing plays is tried once round.
TEST_F(MusicPlayerLogic, TimerMovesOnAndSkipsEntriesThatDoNotPlay) {
  // index is the entry tried last, label the number of the last one that played. For "nothing
  // plays", start-up tries "bad" and the first tick "missing"; the other five ticks try nothing,
  // so the index stays 1 and the label empty.
  struct Case {
    const char* name;
    QStringList playlist;
    int ticks;
    QStringList attempts;
    QString label;
    int index;
  };
  const Case cases[] = {
      {"plays through and wraps", {"a", "b"}, 3, {"a", "b", "a", "b"}, "2", 1},
      {"missing entry", {"a", "missing", "b"}, 2, {"a", "missing", "b"}, "3", 2},
      {"undecodable entry", {"a", "bad", "b"}, 2, {"a", "bad", "b"}, "3", 2},
      {"first entry missing", {"missing", "a"}, 1, {"missing", "a"}, "2", 1},
      {"first entry undecodable", {"bad", "a"}, 1, {"bad", "a"}, "2", 1},
      {"nothing plays", {"bad", "missing"}, 6, {"bad", "missing"}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeOpener opener;
    TPlayerState p(opener);
    p.SetPlaylist(c.playlist);
    p.StartFirstTrack();
    for (int t = 0; t < c.ticks; ++t) {
      // After a failed entry this is still the older, already ended stream, or null if nothing has
      // opened yet.
      if (opener.last) opener.last->ended = true;
      p.TimerTick();
    }
    EXPECT_EQ(opener.attempts, c.attempts);
    EXPECT_EQ(p.TrackLabel(), c.label);
    EXPECT_EQ(p.TrackIndex(), c.index);
  }
}

TEST_F(MusicPlayerLogic, AFailedEntryKeepsTheDisplayedNumber) {
  player.SetPlaylist({"a", "missing", "b"});
  player.StartFirstTrack();
  EndCurrent();
  player.TimerTick();
  // The index has moved to the failed entry, so the next tick can go on from there, while number
  // and hint still describe "a".
  EXPECT_EQ(player.TrackIndex(), 1);
  EXPECT_EQ(player.TrackLabel(), "1");
  EXPECT_EQ(player.TrackHint(), "a");
}

TEST_F(MusicPlayerLogic, PauseAndStopKeepTheTimerQuietUntilPlay) {
  struct Case {
    const char* name;
    void (TPlayerState::*action)();
    int resets;
  };
  // Stop also rewinds the sound with one Reset; Pause leaves its position alone.
  const Case cases[] = {{"pause", &TPlayerState::Pause, 0}, {"stop", &TPlayerState::Stop, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeOpener opener;
    TPlayerState p(opener);
    p.SetPlaylist({"a", "b"});
    p.StartFirstTrack();
    auto first = opener.last;
    (p.*c.action)();
    EXPECT_TRUE(p.StoppedByUser());
    EXPECT_FALSE(first->playing);
    EXPECT_EQ(first->resets, c.resets);
    // The sound is not playing now, just as after its end; StoppedByUser is what keeps these ticks
    // from opening "b".
    for (int t = 0; t < 3; ++t) p.TimerTick();
    EXPECT_EQ(opener.attempts, QStringList{"a"});

    p.Play();  // resumes the same sound; the timer moves on once it ends
    EXPECT_FALSE(p.StoppedByUser());
    EXPECT_TRUE(first->playing);
    // A tick while the sound plays must change nothing.
    p.TimerTick();
    EXPECT_EQ(opener.attempts, QStringList{"a"});
    first->ended = true;
    p.TimerTick();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(opener.attempts, (QStringList{"a", "b"}));
  }
}

TEST_F(MusicPlayerLogic, OpenReplacesThePlaylistAndStartsItsFirstFile) {
  player.SetPlaylist({"a", "b", "c"});
  player.StartFirstTrack();
  // Two steps on to index 2, so that both an unchanged index and a return to 0 can be seen below.
  player.Next();
  player.Next();
  player.SetVolume(0.4f);
  auto old = sounds.last;

  player.OpenFiles({});  // cancelled dialog
  EXPECT_EQ(player.Playlist(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(player.TrackIndex(), 2);

  player.OpenFiles({"x", "y"});
  EXPECT_EQ(player.Playlist(), (QStringList{"x", "y"}));
  EXPECT_EQ(player.TrackIndex(), 0);
  EXPECT_EQ(player.TrackLabel(), "1");
  EXPECT_EQ(player.TrackHint(), "x");
  EXPECT_FALSE(old->playing);
  ASSERT_NE(sounds.last, old);
  EXPECT_TRUE(sounds.last->playing);
  // The new stream began at -1, so the player itself must have passed the remembered volume on.
  EXPECT_FLOAT_EQ(sounds.last->volume, 0.4f);
}

TEST_F(MusicPlayerLogic, KnobVolumeReachesTheCurrentAndTheNextSound) {
  player.SetVolume(0.25f);  // no sound yet: only remembered
  player.SetPlaylist({"a", "b"});
  player.StartFirstTrack();
  EXPECT_FLOAT_EQ(Current()->volume, 0.25f);
  player.SetVolume(0.75f);
  EXPECT_FLOAT_EQ(Current()->volume, 0.75f);
  player.Next();
  EXPECT_FLOAT_EQ(Current()->volume, 0.75f);
}

TEST_F(MusicPlayerLogic, ShutdownStopsAndSilencesTheTimer) {
  player.SetPlaylist({"a", "b"});
  player.StartFirstTrack();
  player.StopForShutdown();
  // The sound is stopped but still held after the shutdown call, otherwise Current() would be null
  // here.
  EXPECT_FALSE(Current()->playing);
  EXPECT_TRUE(player.StoppedByUser());
  // An ended track would normally make the next tick open "b".
  EndCurrent();
  player.TimerTick();
  EXPECT_EQ(sounds.attempts, QStringList{"a"});
}

TEST(MusicVolumeSlider, KnobFollowsThePointerWithinTheTrack) {
  const int width = 130;  // the main window's track
  // The offset is x - 15, held to 0..65 at this width: 50 gives 35, and 81 would give 66 but stays
  // at 65.
  const std::pair<int, int> xToOffset[] = {{-40, 0}, {0, 0},   {15, 0},  {16, 1},
                                           {50, 35}, {80, 65}, {81, 65}, {400, 65}};
  for (auto [x, k] : xToOffset) EXPECT_EQ(volume_slider::KnobOffsetForX(x, width), k) << x;
  EXPECT_FLOAT_EQ(volume_slider::VolumeForOffset(0, width), 0.0f);
  // The volume is the share of the travel: 13 / 65 = 0.2.
  EXPECT_FLOAT_EQ(volume_slider::VolumeForOffset(13, width), 0.2f);
  EXPECT_FLOAT_EQ(volume_slider::VolumeForOffset(65, width), 1.0f);
  // A track too narrow for any travel must not divide by zero or leave the range.
  EXPECT_EQ(volume_slider::KnobOffsetForX(30, 40), 0);
  EXPECT_FLOAT_EQ(volume_slider::VolumeForOffset(0, 40), 1.0f);
}

TEST(MusicFolder, ListsMp3FilesOfAnyCaseInNameOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The files stay empty, so the listing goes by name alone. "mp3" has no dot before it and
  // "song.mp3.bak" ends differently, so both are left out.
  for (const char* name : {"b.MP3", "a.mp3", "C.Mp3", "notes.txt", "song.mp3.bak", "mp3", ".h.mp3"})
    QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir("folder.mp3");
  // Case is ignored in the order too: by character code "C.Mp3" would come before "a.mp3". The
  // hidden file is listed, the directory is not.
  const QStringList expected = {dir.filePath(".h.mp3"), dir.filePath("a.mp3"),
                                dir.filePath("b.MP3"), dir.filePath("C.Mp3")};
  EXPECT_EQ(TPlayerState::ListMusicFolder(dir.path()), expected);
  EXPECT_TRUE(TPlayerState::ListMusicFolder(dir.filePath("absent")).isEmpty());
}

}  // namespace
