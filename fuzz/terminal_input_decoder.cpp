// The terminal input decoder on any bytes, split into reads at any points and with time passing
// between them, in each of the terminal's keyboard modes (the first byte).
//
// What must hold whatever arrives: every key is a key word (never a modifier or a break); a pasted
// key is a character, ENTER or Tab, never a control or editing key; once the reads stop and the
// timeouts have passed nothing is left waiting; and the keys do not depend on where the reads were
// split when no time passes between them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "faces/terminal/input.h"
#include "pc/keys.h"

namespace {

using faces::DecodedKey;
using faces::InputDecoder;

void Check(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& k : keys) {
    if (k.event.kind != pc::KeyEvent::Kind::Key) std::abort();
    if (!k.pasted) continue;
    const auto ch = static_cast<uint8_t>(k.event.word & 0xFF);
    const bool ok =
        k.event.word == pc::key::kEnter || k.event.word == pc::key::kTab || (ch >= 0x20 && ch != 0x7F);
    if (!ok) std::abort();
  }
}

// Lets every timeout run out.
void Settle(InputDecoder& decoder, uint64_t& now, std::vector<DecodedKey>& out) {
  for (int i = 0; i < 4 && decoder.Deadline() != 0; ++i) {
    now = std::max(now, decoder.Deadline());
    decoder.Expire(now, out);
  }
  if (decoder.Deadline() != 0) std::abort();
}

// The terminal's keyboard mode from a byte: kitty's (ESC and Alt keys are sequences), xterm's
// modifyOtherKeys (Alt keys are), or the plain one; with an ESC delay of 0, the default or 1 s, or
// one that fits itself to the link (as without ESCDELAY).
void SetMode(InputDecoder& decoder, uint8_t mode) {
  decoder.SetEscIsSequence(mode & 1);
  decoder.SetAltIsSequence(mode & 2);
  static constexpr uint64_t kDelays[] = {0, InputDecoder::kDefaultEscDelay, pc::ClocksFromMs(1000)};
  const size_t delay = (mode >> 2) & 3;
  if (delay < std::size(kDelays)) decoder.SetEscDelay(kDelays[delay]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  // Timed reads: each read is a control byte (length in the low 6 bits, pause before it in the top
  // two: none, 1 ms, past the default ESC delay, past the sequence timeout) and then its bytes.
  {
    static constexpr uint64_t kPauses[] = {0, pc::ClocksFromMs(1), pc::ClocksFromMs(150),
                                           pc::ClocksFromMs(400)};
    InputDecoder decoder;
    SetMode(decoder, mode);
    std::vector<DecodedKey> out;
    uint64_t now = 1000;
    size_t i = 0;
    while (i < size) {
      const uint8_t control = data[i++];
      now += kPauses[control >> 6];
      if (decoder.Deadline() != 0 && decoder.Deadline() <= now) decoder.Expire(now, out);
      const size_t length = std::min<size_t>(control & 0x3F, size - i);
      decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + i), length), now, out);
      i += length;
    }
    Settle(decoder, now, out);
    Check(out);
  }

  // The same bytes at one moment, whole and one at a time.
  {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    InputDecoder whole, single;
    SetMode(whole, mode);
    SetMode(single, mode);
    std::vector<DecodedKey> a, b;
    uint64_t nowA = 1000, nowB = 1000;
    whole.Feed(bytes, nowA, a);
    for (size_t i = 0; i < size; ++i) single.Feed(bytes.substr(i, 1), nowB, b);
    Settle(whole, nowA, a);
    Settle(single, nowB, b);
    Check(a);
    if (a != b) std::abort();
  }
  return 0;
}
