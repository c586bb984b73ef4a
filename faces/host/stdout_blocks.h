// Redirected standard output as the real-time machines pass it on: in blocks, since a write per
// character would be a system call per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace faces {

class StdoutBlocks {
 public:
  void Put(uint8_t byte) {
    buffer_.push_back(static_cast<char>(byte));
    if (buffer_.size() >= kBlock) Flush();
  }
  // Writes out what is held. Output that finds nowhere to go is lost, as on a full disk.
  void Flush();

 private:
  static constexpr size_t kBlock = 4096;
  std::string buffer_;
};

}  // namespace faces
