// The PC speaker (timer channel 2 and the speaker gate). Tones take their time;
// the host plays them silently unless a front end offers audio.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

struct Tone {
  int hz = 0;  // 0 is silence
  int ms = 0;
};

class Speaker {
 public:
  // Sounds hz for ms milliseconds (0 Hz = silence), then turns the speaker off.
  void tone(int hz, int ms);
  void silence(int ms) { tone(0, ms); }
  // Tests read what was played.
  void start_recording() { recording_ = true; recorded_.clear(); }
  const std::vector<Tone>& recorded() const { return recorded_; }
  // A front end with audio plays the tone while the program waits.
  void set_player(std::function<void(const Tone&)> p) { player_ = std::move(p); }

 private:
  bool recording_ = false;
  std::vector<Tone> recorded_;
  std::function<void(const Tone&)> player_;
};

Speaker& speaker();

}  // namespace pc
