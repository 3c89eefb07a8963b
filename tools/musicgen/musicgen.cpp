// musicgen renders the player's background tracks (and the short test tone) as 16-bit stereo
// WAV files. Everything is synthesised here from a fixed seed, so a run always gives the same
// samples: soft detuned pads, a round bass, a sung-like lead with a ping-pong echo, gentle drums
// and a small room reverb.
//
//   musicgen tracks <out-dir>      writes one WAV per track
//   musicgen fixture <out.wav>     writes a steady two-second chord for the audio tests

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Stereo {
  std::vector<float> l, r;
  explicit Stereo(size_t n) : l(n, 0.f), r(n, 0.f) {}
  size_t size() const { return l.size(); }
};

// Small deterministic generator, so the output never depends on the library's random engines.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed ? seed : 1) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
  int Below(int n) { return int(Next() % uint32_t(n)); }
  double Noise() { return Unit() * 2.0 - 1.0; }

 private:
  uint32_t s_;
};

double MidiHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Pan law that keeps the loudness steady across the field (pan -1 left .. 1 right).
void AddPanned(Stereo& out, size_t i, double v, double pan) {
  if (i >= out.size()) return;
  double a = (pan + 1.0) * kPi / 4.0;
  out.l[i] += float(v * std::cos(a));
  out.r[i] += float(v * std::sin(a));
}

// A band-limited soft saw: few harmonics with a steep roll-off, which sounds warm rather than
// buzzy.
double SoftSaw(double phase, int harmonics) {
  double v = 0;
  for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * kPi * phase * h) / (h * h * 0.6 + 0.4 * h);
  return v * 0.8;
}

// Attack / release envelope of a held note.
double PadEnvelope(double t, double len, double attack, double release) {
  if (t < 0 || t > len + release) return 0;
  double a = std::min(1.0, t / attack);
  double r = t > len ? 1.0 - (t - len) / release : 1.0;
  return a * a * (3 - 2 * a) * r;
}

void Pad(Stereo& out, double start, double len, const std::vector<double>& notes, double gain) {
  const double attack = 0.9, release = 1.4;
  size_t i0 = size_t(start * kRate), n = size_t((len + release) * kRate);
  for (size_t k = 0; k < notes.size(); ++k) {
    double hz = MidiHz(notes[k]);
    double pan = notes.size() > 1 ? -0.6 + 1.2 * double(k) / double(notes.size() - 1) : 0.0;
    for (int voice = 0; voice < 2; ++voice) {
      double detune = voice == 0 ? 0.9975 : 1.0025;
      double vpan = std::clamp(pan + (voice ? 0.25 : -0.25), -1.0, 1.0);
      double phase = 0;  // integrated, so the slow wobble stays a wobble as the note goes on
      for (size_t j = 0; j < n; ++j) {
        double t = double(j) / kRate;
        double wobble = 1.0 + 0.0015 * std::sin(2 * kPi * (0.3 + 0.07 * k) * t + voice);
        phase += hz * detune * wobble / kRate;
        double v = SoftSaw(phase, 5) * PadEnvelope(t, len, attack, release);
        AddPanned(out, i0 + j, v * gain / notes.size(), vpan);
      }
    }
  }
}

void Bass(Stereo& out, double start, double len, double note, double gain) {
  double hz = MidiHz(note);
  size_t i0 = size_t(start * kRate), n = size_t((len + 0.15) * kRate);
  for (size_t j = 0; j < n; ++j) {
    double t = double(j) / kRate;
    double env =
        std::min(1.0, t / 0.01) * std::exp(-t * 1.6) * (t > len ? 1 - (t - len) / 0.15 : 1);
    double v = std::sin(2 * kPi * hz * t) + 0.25 * std::sin(4 * kPi * hz * t);
    AddPanned(out, i0 + j, v * env * gain, 0.0);
  }
}

// The lead: a rounded triangle with a late, light vibrato, so long notes sing.
void Lead(Stereo& out, double start, double len, double note, double gain, double pan) {
  double hz = MidiHz(note);
  size_t i0 = size_t(start * kRate), n = size_t((len + 0.35) * kRate);
  double phase = 0;
  for (size_t j = 0; j < n; ++j) {
    double t = double(j) / kRate;
    double vib =
        1.0 + 0.004 * std::min(1.0, std::max(0.0, t - 0.25) * 2) * std::sin(2 * kPi * 5.2 * t);
    phase += hz * vib / kRate;
    double p = phase - std::floor(phase);
    double tri = 1.0 - 4.0 * std::abs(p - 0.5);
    double v = 0.7 * tri + 0.3 * std::sin(2 * kPi * p);
    double env = std::min(1.0, t / 0.03) * (0.75 + 0.25 * std::exp(-t * 4)) *
                 (t > len ? std::max(0.0, 1 - (t - len) / 0.35) : 1.0);
    AddPanned(out, i0 + j, v * env * gain, pan);
  }
}

void Kick(Stereo& out, double start, double gain) {
  size_t i0 = size_t(start * kRate), n = size_t(0.35 * kRate);
  double phase = 0;
  for (size_t j = 0; j < n; ++j) {
    double t = double(j) / kRate;
    phase += (48 + 70 * std::exp(-t * 30)) / kRate;
    AddPanned(out, i0 + j, std::sin(2 * kPi * phase) * std::exp(-t * 11) * gain, 0.0);
  }
}

// Noise through a one-pole high-pass: hats and shakers.
void Tick(Stereo& out, Rng& rng, double start, double decay, double gain, double pan) {
  size_t i0 = size_t(start * kRate), n = size_t(decay * 6 * kRate);
  double prev = 0, hp = 0;
  for (size_t j = 0; j < n; ++j) {
    double t = double(j) / kRate;
    double x = rng.Noise();
    hp = 0.6 * (hp + x - prev);
    prev = x;
    AddPanned(out, i0 + j, hp * std::exp(-t / decay) * gain, pan);
  }
}

// A soft rim: short filtered noise with a faint body tone.
void Rim(Stereo& out, Rng& rng, double start, double gain) {
  size_t i0 = size_t(start * kRate), n = size_t(0.2 * kRate);
  double lp = 0;
  for (size_t j = 0; j < n; ++j) {
    double t = double(j) / kRate;
    lp += 0.35 * (rng.Noise() - lp);
    double v = lp * std::exp(-t * 28) + 0.4 * std::sin(2 * kPi * 330 * t) * std::exp(-t * 40);
    AddPanned(out, i0 + j, v * gain, 0.15);
  }
}

// Schroeder-style room: parallel damped combs, then allpasses, slightly different per side.
void Reverb(const Stereo& in, Stereo& out, double mix) {
  const std::array<int, 4> combs = {1557, 1617, 1491, 1422};
  const std::array<int, 2> alls = {225, 556};
  for (int side = 0; side < 2; ++side) {
    const std::vector<float>& x = side ? in.r : in.l;
    std::vector<float>& y = side ? out.r : out.l;
    std::vector<double> wet(x.size(), 0.0);
    for (int c : combs) {
      int len = c + side * 23;
      std::vector<double> buf(len, 0.0);
      double store = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        double o = buf[i % len];
        store = o * 0.7 + store * 0.3;
        buf[i % len] = x[i] + store * 0.82;
        wet[i] += o;
      }
    }
    for (int a : alls) {
      int len = a + side * 11;
      std::vector<double> buf(len, 0.0);
      for (size_t i = 0; i < x.size(); ++i) {
        double b = buf[i % len];
        double o = -wet[i] + b;
        buf[i % len] = wet[i] + b * 0.5;
        wet[i] = o;
      }
    }
    for (size_t i = 0; i < x.size(); ++i) y[i] += float(wet[i] * mix / combs.size());
  }
}

// Ping-pong echo on the lead.
void Echo(const Stereo& in, Stereo& out, double delay, double feedback, double mix) {
  size_t d = size_t(delay * kRate);
  std::vector<float> dl(in.size(), 0.f), dr(in.size(), 0.f);
  for (size_t i = d; i < in.size(); ++i) {
    dl[i] = float(in.r[i - d] * 0.3 + in.l[i - d] * 0.2 + dr[i - d] * feedback);
    dr[i] = float(in.l[i - d] * 0.3 + dl[i - d] * feedback);
  }
  for (size_t i = 0; i < in.size(); ++i) {
    out.l[i] += in.l[i] + float(dl[i] * mix);
    out.r[i] += in.r[i] + float(dr[i] * mix);
  }
}

struct Song {
  const char* file;
  uint32_t seed;
  double bpm;
  int root;                                // MIDI note of the key's tonic (around C3)
  std::vector<std::array<int, 4>> chords;  // per bar, semitones over the root
  std::vector<int> scale;                  // melody notes, semitones over the root
  int bars;
};

// Melody for one bar: steps through the scale, leaning on chord tones at the strong beats.
struct Note {
  double beat, len;
  int degree;
};

std::vector<Note> MotifFor(Rng& rng, int startDegree, int scaleSize) {
  static const std::vector<std::vector<std::pair<double, double>>> rhythms = {
      {{0, 1.5}, {1.5, 0.5}, {2, 2}},
      {{0, 1}, {1, 1}, {2, 1.5}, {3.5, 0.5}},
      {{0, 2}, {2.5, 0.5}, {3, 1}},
      {{0.5, 0.5}, {1, 1}, {2, 0.5}, {2.5, 1.5}},
  };
  const auto& r = rhythms[rng.Below(int(rhythms.size()))];
  std::vector<Note> notes;
  int d = startDegree;
  for (auto [beat, len] : r) {
    notes.push_back({beat, len, d});
    int step = rng.Below(5) - 2;  // -2..2: mostly small steps
    if (step == 0) step = rng.Below(2) ? 1 : -1;
    d = std::clamp(d + step, 0, scaleSize - 1);
  }
  return notes;
}

Stereo RenderSong(const Song& s) {
  const double beat = 60.0 / s.bpm, bar = 4 * beat;
  const double length = s.bars * bar + 3.0;
  const size_t n = size_t(length * kRate);
  Stereo dry(n), lead(n), mix(n);
  Rng rng(s.seed);

  // Two motifs (A and B) reused with small variations give the tune a shape to follow.
  std::vector<std::vector<Note>> motifs;
  for (int m = 0; m < 4; ++m)
    motifs.push_back(MotifFor(rng, 3 + rng.Below(4), int(s.scale.size())));

  for (int b = 0; b < s.bars; ++b) {
    double t0 = b * bar;
    const auto& ch = s.chords[b % s.chords.size()];
    std::vector<double> pad;
    for (int c : ch) pad.push_back(s.root + c);
    Pad(dry, t0, bar, pad, 0.16);

    bool intro = b < 2, outro = b >= s.bars - 2;
    // Bass: root on 1, fifth or root on the "and" of 2, root on 3.
    if (!intro || b == 1) {
      Bass(dry, t0, beat * 1.4, s.root - 12 + ch[0], 0.30);
      Bass(dry, t0 + 1.5 * beat, beat * 0.4, s.root - 12 + ch[0] + (b % 2 ? 7 : 12), 0.18);
      Bass(dry, t0 + 2 * beat, beat * 1.8, s.root - 12 + ch[0], 0.26);
    }
    if (!intro && !outro) {
      for (int q = 0; q < 4; ++q) {
        if (q % 2 == 0) Kick(dry, t0 + q * beat, 0.42);
        if (q % 2 == 1) Rim(dry, rng, t0 + q * beat, 0.10);
        for (int e = 0; e < 2; ++e) {
          double swing = e ? 0.58 : 0.0;  // a lazy swing on the off-beats
          Tick(dry, rng, t0 + (q + swing) * beat, e ? 0.018 : 0.03, e ? 0.035 : 0.05, 0.35);
        }
      }
    }
    // Lead: bars 2..(bars-2), phrases of four bars A A' B A.
    if (b >= 2 && b < s.bars - 1) {
      int phraseBar = (b - 2) % 4;
      const auto& motif = motifs[phraseBar == 2 ? 1 : (phraseBar == 3 ? 2 : 0)];
      for (size_t k = 0; k < motif.size(); ++k) {
        Note nt = motif[k];
        if (phraseBar == 1 && k + 1 == motif.size()) nt.degree = std::max(0, nt.degree - 2);
        if (b == s.bars - 2 && k + 1 == motif.size()) nt = {nt.beat, 3.0, 0};  // settle home
        int semis = s.scale[nt.degree];
        // Nudge a clashing note onto the nearest chord tone on the strong beats.
        if (nt.beat == 0 || nt.beat == 2) {
          int best = semis, bestDist = 99;
          for (int c : ch)
            for (int o : {-12, 0, 12}) {
              int cand = c + o;
              if (std::abs(cand - semis) < bestDist && cand >= 0 && cand <= 24) {
                best = cand;
                bestDist = std::abs(cand - semis);
              }
            }
          semis = best;
        }
        Lead(lead, t0 + nt.beat * beat, nt.len * beat * 0.92, s.root + 12 + semis, 0.17,
             -0.1 + 0.2 * rng.Unit());
      }
    }
  }
  Echo(lead, dry, beat * 0.75, 0.35, 0.5);
  Reverb(dry, mix, 0.9);
  for (size_t i = 0; i < n; ++i) {
    mix.l[i] += dry.l[i];
    mix.r[i] += dry.r[i];
  }
  // Fade in and out, then normalise to leave headroom for the encoder.
  double peak = 1e-9;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double g = std::min(1.0, t / 1.0) * std::min(1.0, (length - t) / 3.0);
    mix.l[i] = float(mix.l[i] * g);
    mix.r[i] = float(mix.r[i] * g);
    peak = std::max({peak, double(std::abs(mix.l[i])), double(std::abs(mix.r[i]))});
  }
  for (size_t i = 0; i < n; ++i) {
    mix.l[i] = float(mix.l[i] * 0.8 / peak);
    mix.r[i] = float(mix.r[i] * 0.8 / peak);
  }
  return mix;
}

// A steady chord (C, E, G) of two seconds: its level stays constant so tests can measure it.
Stereo RenderFixture() {
  const size_t n = size_t(2.0 * kRate);
  Stereo out(n);
  const double hz[] = {261.63, 329.63, 392.0};
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / kRate;
    double env = std::min({1.0, t / 0.02, (2.0 - t) / 0.02});
    double v = 0;
    for (double f : hz) v += std::sin(2 * kPi * f * t);
    out.l[i] = out.r[i] = float(v / 3 * 0.5 * env);
  }
  return out;
}

bool WriteWav(const std::string& path, const Stereo& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  uint32_t data = uint32_t(s.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  // Triangular dither keeps the quiet tails of the pads from turning grainy.
  Rng rng(7);
  for (size_t i = 0; i < s.size(); ++i) {
    for (float v : {s.l[i], s.r[i]}) {
      double x = v * 32767.0 + (rng.Unit() - rng.Unit());
      u16(uint16_t(int16_t(std::clamp(std::lround(x), -32768L, 32767L))));
    }
  }
  return std::fclose(f) == 0;
}

const std::vector<Song>& Songs() {
  static const std::vector<Song> songs = {
      // Morning: F major, I V vi IV, walking pace.
      {"01_poranek",
       11,
       92,
       53,
       {{0, 4, 7, 11}, {7, 11, 14, 17}, {9, 12, 16, 19}, {5, 9, 12, 16}},
       {0, 2, 4, 7, 9, 12, 14, 16, 19, 21},
       16},
      // On the road: A minor, vi IV I V, a little slower.
      {"02_droga",
       23,
       84,
       57,
       {{0, 3, 7, 10}, {-4, 0, 3, 7}, {3, 7, 10, 14}, {-2, 2, 5, 10}},
       {0, 3, 5, 7, 10, 12, 15, 17, 19, 22},
       16},
      // Evening: D major seventh chords swaying between I and IV.
      {"03_wieczor",
       37,
       76,
       50,
       {{0, 4, 7, 11}, {5, 9, 12, 16}, {0, 4, 7, 14}, {5, 9, 14, 16}},
       {0, 2, 4, 7, 9, 11, 12, 14, 16, 19},
       12},
  };
  return songs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "tracks") == 0) {
    for (const Song& s : Songs()) {
      std::string path = std::string(argv[2]) + "/" + s.file + ".wav";
      if (!WriteWav(path, RenderSong(s))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "fixture") == 0)
    return WriteWav(argv[2], RenderFixture()) ? 0 : 1;
  std::fprintf(stderr, "usage: musicgen tracks <dir> | musicgen fixture <file.wav>\n");
  return 2;
}
